/*
 * Parses a raw message into a MailRelu in two ways. relire_gmime walks a GMime message tree in
 * process. relire_python writes the bytes to a temporary file, runs relire_mail.py on it and turns
 * the JSON it prints into the same structure. The anonymous helpers turn GMime address lists, part
 * contents and headers into standard strings, freeing each GMime buffer or stream they allocate.
 * Only the direct children of a multipart body become parts; a single-part body gives its type and
 * an empty part list.
 */
#include "relecture_mail.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include <gmime/gmime.h>
#include <nlohmann/json.hpp>

#include "lib/texte/base64.hpp"

#ifndef VELQUIN_PYTHON_MAIL
#define VELQUIN_PYTHON_MAIL "/usr/bin/python3"
#endif

namespace velquin::test::mail {

namespace {

// GMime returns null for absent values; they become empty strings, so callers never have to handle
// null.
std::string chaine(const char* s) { return s ? s : ""; }

// Keeps only mailbox entries, so a group address is skipped together with the members it holds. A
// null list yields an empty vector.
std::vector<Adresse> liste(InternetAddressList* l) {
    std::vector<Adresse> out;
    if (!l) return out;
    for (int i = 0; i < internet_address_list_length(l); ++i) {
        InternetAddress* a = internet_address_list_get_address(l, i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(a)) continue;
        out.emplace_back(chaine(internet_address_get_name(a)),
                         chaine(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))));
    }
    return out;
}

// The data wrapper writes the content through its transfer decoding, so a base64 part yields its
// decoded octets. A part with no content gives an empty string.
std::string contenu(GMimePart* partie) {
    GMimeDataWrapper* d = g_mime_part_get_content(partie);
    if (!d) return {};
    GMimeStream* flux = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(d, flux);
    // The byte array belongs to the memory stream, so its bytes are copied into the string before
    // the stream is released.
    GByteArray* t = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(flux));
    std::string out(reinterpret_cast<const char*>(t->data), t->len);
    g_object_unref(flux);
    return out;
}

// Returns nullopt only when the header is absent; a present but empty header gives an empty
// string. Unfolding joins continuation lines, so a multi-line References header compares as one
// line.
std::optional<std::string> entete(GMimeObject* o, const char* nom) {
    const char* v = g_mime_object_get_header(o, nom);
    if (!v) return std::nullopt;
    char* deplie = g_mime_utils_header_unfold(v);
    std::string out = deplie;
    g_free(deplie);
    // The value as the reader gives it, without the space after the colon.
    while (!out.empty() && (out.front() == ' ' || out.front() == '\t')) out.erase(0, 1);
    return out;
}

}  // namespace

// Throws std::runtime_error when GMime builds no message. Header names are collected in stored
// order, with duplicates kept.
MailRelu relire_gmime(const std::string& octets) {
    // call_once keeps GMime initialisation to a single run even when several threads read messages
    // at the same moment.
    static std::once_flag init;
    std::call_once(init, [] { g_mime_init(); });
    GMimeStream* flux = g_mime_stream_mem_new_with_buffer(octets.data(), octets.size());
    GMimeParser* p = g_mime_parser_new_with_stream(flux);
    GMimeMessage* m = g_mime_parser_construct_message(p, nullptr);
    g_object_unref(p);
    g_object_unref(flux);
    if (!m) throw std::runtime_error("GMime found no message");
    MailRelu r;
    GMimeHeaderList* hl = g_mime_object_get_header_list(GMIME_OBJECT(m));
    for (int i = 0; i < g_mime_header_list_get_count(hl); ++i)
        r.entetes.push_back(chaine(g_mime_header_get_name(g_mime_header_list_get_header_at(hl, i))));
    r.from = liste(g_mime_message_get_from(m));
    r.to = liste(g_mime_message_get_to(m));
    r.cc = liste(g_mime_message_get_cc(m));
    r.sujet = chaine(g_mime_message_get_subject(m));
    r.in_reply_to = entete(GMIME_OBJECT(m), "In-Reply-To");
    r.references = entete(GMIME_OBJECT(m), "References");
    GMimeObject* corps = g_mime_message_get_mime_part(m);
    GMimeContentType* ct = g_mime_object_get_content_type(corps);
    char* type_corps = g_mime_content_type_get_mime_type(ct);
    r.type = chaine(type_corps);
    g_free(type_corps);
    // A nested multipart fails GMIME_IS_PART. It therefore appears as one PartieRelue with only
    // its type: no name, no encoding and no content.
    if (GMIME_IS_MULTIPART(corps)) {
        auto* mp = GMIME_MULTIPART(corps);
        for (int i = 0; i < g_mime_multipart_get_count(mp); ++i) {
            GMimeObject* o = g_mime_multipart_get_part(mp, i);
            PartieRelue pr;
            char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(o));
            pr.type = type;
            g_free(type);
            if (GMIME_IS_PART(o)) {
                auto* part = GMIME_PART(o);
                if (const char* n = g_mime_part_get_filename(part)) pr.nom = n;
                // value_or leaves transfert empty when the part declares no
                // Content-Transfer-Encoding.
                pr.transfert = entete(o, "Content-Transfer-Encoding").value_or("");
                pr.octets = contenu(part);
            }
            r.parties.push_back(std::move(pr));
        }
    }
    g_object_unref(m);
    return r;
}

// The script's standard output must be one JSON object. Empty or malformed output makes
// json::parse throw, whatever the script's exit status.
MailRelu relire_python(const std::string& octets) {
    char modele[] = "/tmp/velquin-relire-XXXXXX";
    // mkstemp creates the file under a unique name; its descriptor is closed at once and the path
    // is reopened through ofstream for the binary write.
    int fd = ::mkstemp(modele);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    std::filesystem::path fichier(modele);
    std::ofstream(fichier, std::ios::binary) << octets;
    std::string commande = std::string(VELQUIN_PYTHON_MAIL) + " " VELQUIN_DOSSIER_MAIL "/relire_mail.py " + fichier.string();
    std::string sortie;
    if (FILE* f = ::popen(commande.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) sortie.append(buf, n);
        ::pclose(f);
    }
    std::filesystem::remove(fichier);
    auto j = nlohmann::json::parse(sortie);
    MailRelu r;
    r.entetes = j["entetes"].get<std::vector<std::string>>();
    // Each pair links a MailRelu list to its JSON key. A null key leaves the list empty; otherwise
    // each element is a two-item array of display name and address.
    for (auto [champ, cle] : {std::pair{&r.from, "from"}, {&r.to, "to"}, {&r.cc, "cc"}})
        if (!j[cle].is_null())
            for (const auto& a : j[cle]) champ->emplace_back(a[0].get<std::string>(), a[1].get<std::string>());
    if (!j["subject"].is_null()) r.sujet = j["subject"].get<std::string>();
    if (!j["in_reply_to"].is_null()) r.in_reply_to = j["in_reply_to"].get<std::string>();
    if (!j["references"].is_null()) r.references = j["references"].get<std::string>();
    r.type = j["type"].get<std::string>();
    r.defauts = j["defauts"].get<std::vector<std::string>>();
    for (const auto& p : j["parties"]) {
        PartieRelue pr;
        pr.type = p["type"].get<std::string>();
        if (!p["nom"].is_null()) pr.nom = p["nom"].get<std::string>();
        if (!p["transfert"].is_null()) pr.transfert = p["transfert"].get<std::string>();
        // Part contents travel base64-encoded in the JSON; a failed decode leaves octets empty
        // instead of throwing.
        auto o = base64_decoder(p["octets"].get<std::string>());
        if (o) pr.octets.assign(o->begin(), o->end());
        // Per-part defects are appended after the top-level ones, so defauts holds every defect in
        // one sequence.
        for (const auto& d : p["defauts"]) r.defauts.push_back(d.get<std::string>());
        r.parties.push_back(std::move(pr));
    }
    return r;
}

}  // namespace velquin::test::mail
