// The outgoing message, read back by GMime and by Python's email package.

#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "lib/texte/base64.hpp"
#include "mail/envoi/adresses.hpp"
#include "mail/envoi/encodage.hpp"
#include "mail/envoi/envoi.hpp"
#include "mail/envoi/message.hpp"
#include "relecture_mail.hpp"

namespace velquin::mail {
namespace {

using test::mail::Adresse;
using test::mail::MailRelu;

// n bytes from OpenSSL's generator, so attachments hold arbitrary byte values.
std::string aleatoire(std::size_t n) {
    std::string s(n, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(n));
    return s;
}

// PieceJointe carries base64 text, so the raw bytes are encoded here and decoded again when
// compared.
PieceJointe piece(std::string nom, std::string type, const std::string& octets) {
    return {std::move(nom), std::move(type), base64_encoder(std::string_view(octets))};
}

// A fixed time: Monday 14 December 2026, 09:05:07 UTC.
const auto kDate = std::chrono::system_clock::time_point(std::chrono::seconds(1797239107));

// Every byte ASCII, CRLF line ends only, no line over 998 characters.
void verifier_forme(const std::string& m) {
    std::size_t ligne = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(m[i]);
        ASSERT_LT(c, 0x80) << "byte " << i;
        // A CR must be followed by an LF. The pair is skipped and the count starts again for the
        // next line.
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < m.size() && m[i + 1] == '\n') << "bare CR at " << i;
            ++i;
            ligne = 0;
            continue;
        }
        ASSERT_NE(c, '\n') << "bare LF at " << i;
        // The count leaves out the CRLF, so a line of 998 characters plus CRLF passes and 999
        // fails.
        ASSERT_LE(++ligne, 998u) << "line too long at " << i;
    }
    // The last line must be ended by a CRLF as well.
    ASSERT_TRUE(m.ends_with("\r\n"));
}

// The body part reads back as the request text with its line ends turned into CRLF.
std::string attendu_texte(const std::string& t) { return fins_de_ligne_crlf(t); }

// email and nom_compte are the account given to construire_message. The later fields are what both
// readers must report, with entetes being the header names in order.
struct Cas {
    std::string nom;
    Envoi envoi;
    std::string email = "moi@exemple.test";
    std::string nom_compte = "Marie Durand";
    // Expectations
    Adresse from;
    std::vector<Adresse> to, cc;
    std::optional<std::string> in_reply_to, references;
    std::vector<std::string> entetes;
};

// A message from the default account to a@exemple.test alone.
Cas vers_a(std::string nom, std::vector<std::string> entetes) {
    Cas c;
    c.nom = std::move(nom);
    c.envoi.a = {"a@exemple.test"};
    c.from = {"Marie Durand", "moi@exemple.test"};
    c.to = {{"", "a@exemple.test"}};
    c.entetes = std::move(entetes);
    return c;
}

std::vector<Cas> cas() {
    // The header order for a plain message. reponse puts In-Reply-To and References between To and
    // MIME-Version.
    const std::vector<std::string> base = {"From", "Subject", "To", "MIME-Version", "Date", "Content-Type"};
    const std::vector<std::string> reponse = {"From",       "Subject",      "To",   "In-Reply-To",
                                              "References", "MIME-Version", "Date", "Content-Type"};
    std::vector<Cas> v;
    {
        Cas c;
        c.nom = "entree_blanche";
        c.envoi.a = {"  \t", " a@exemple.test ", "\u3000"};
        c.envoi.objet = "Bonjour";
        c.envoi.texte = "Une ligne.\nDeux lignes.\n";
        c.from = {"Marie Durand", "moi@exemple.test"};
        c.to = {{"", "a@exemple.test"}};
        c.entetes = base;
        v.push_back(c);
    }
    {
        Cas c;
        c.nom = "virgules_et_accents";
        // An account name with a comma must reach the readers as one name, not two addresses.
        c.nom_compte = "Durand, Marie";
        c.envoi.a = {"\"Dupont, Jean\" <j@exemple.test>", "Zoé Müller <z@exemple.test>"};
        // A duplicated Cc address is kept twice, in the headers and in the envelope.
        c.envoi.cc = {"Ève <e@exemple.test>", "a@exemple.test", "a@exemple.test"};
        // The long non-ASCII subject must be encoded and folded, yet read back equal to the
        // original.
        c.envoi.objet = "Réunion de l'équipe — ordre du jour ✓ et une suite assez longue pour être pliée";
        c.envoi.texte = "Bonjour à tous,\nvoici l'ordre du jour : café, thé, crème brûlée.\n";
        c.from = {"Durand, Marie", "moi@exemple.test"};
        c.to = {{"Dupont, Jean", "j@exemple.test"}, {"Zoé Müller", "z@exemple.test"}};
        c.cc = {{"Ève", "e@exemple.test"}, {"", "a@exemple.test"}, {"", "a@exemple.test"}};
        c.entetes = {"From", "Subject", "To", "Cc", "MIME-Version", "Date", "Content-Type"};
        v.push_back(c);
    }
    // Replies: the request's repond_a and references, then the In-Reply-To and
    // References headers expected (none: the message is not a reply).
    struct CasReponse {
        const char* nom;
        std::optional<std::string> repond_a, references, in_reply_to, references_attendues;
    };
    // A bracketed id is used as it is, and a bare id is wrapped in brackets. References is the
    // given list followed by the reply id. An empty repond_a gives neither header, even when
    // references are given.
    for (const CasReponse& r : std::initializer_list<CasReponse>{
             {"reponse_entre_crochets", "<id1@exemple.test>", std::nullopt, "<id1@exemple.test>",
              "<id1@exemple.test>"},
             {"reponse_avec_references", "id2@exemple.test", "<r1@exemple.test> <r2@exemple.test>",
              "<id2@exemple.test>", "<r1@exemple.test> <r2@exemple.test> <id2@exemple.test>"},
             {"reponse_vide", "", "<r1@exemple.test>", std::nullopt, std::nullopt},
             {"reponse_espace_avant_crochet", " <id3@exemple.test>", std::nullopt, "< <id3@exemple.test>",
              "< <id3@exemple.test>"},
         }) {
        // The reply headers are expected only when an In-Reply-To is.
        Cas c = vers_a(r.nom, r.in_reply_to ? reponse : base);
        c.envoi.repond_a = r.repond_a;
        c.envoi.references = r.references;
        c.in_reply_to = r.in_reply_to;
        c.references = r.references_attendues;
        v.push_back(c);
    }
    {
        Cas c;
        c.nom = "nom_de_compte_vide";
        c.nom_compte = "";
        c.envoi.cc = {"a@exemple.test"};
        // With an empty account name, both readers report the address itself as the From name.
        c.from = {"moi@exemple.test", "moi@exemple.test"};
        c.cc = {{"", "a@exemple.test"}};
        // With no To entries there is no To header; the Cc alone carries the recipient.
        c.entetes = {"From", "Subject", "Cc", "MIME-Version", "Date", "Content-Type"};
        v.push_back(c);
    }
    {
        Cas c;
        c.nom = "longues_listes";
        // Thirty named recipients and a 90-character name with quotes force To and From to fold
        // over several lines.
        c.nom_compte = std::string(90, 'N') + " Brûlé \"dit le Grand\"";
        for (int i = 0; i < 30; ++i) {
            c.envoi.a.push_back("Destinataire Numéro " + std::to_string(i) + " <d" + std::to_string(i) + "@exemple.test>");
            c.to.push_back({"Destinataire Numéro " + std::to_string(i), "d" + std::to_string(i) + "@exemple.test"});
        }
        // Spaces at both ends, a tab and text shaped like an encoded word must all come back
        // unchanged in the subject.
        c.envoi.objet = "  Prix =?utf-8?q?x?= et\tfin  ";
        c.envoi.repond_a = "<a@x>";
        c.envoi.references = std::string("<r1@exemple.test>\r\n<r2@exemple.test> ") + std::string(300, 'r');
        c.from = {c.nom_compte, "moi@exemple.test"};
        c.in_reply_to = "<a@x>";
        // Each of the CR and LF between the first two ids becomes a space, hence the two spaces.
        // The reply id is then added at the end.
        c.references = "<r1@exemple.test>  <r2@exemple.test> " + std::string(300, 'r') + " <a@x>";
        c.entetes = reponse;
        v.push_back(c);
    }
    {
        Cas c = vers_a("pieces_jointes", base);
        // A 300-character word, longer than any header line may be, must still read back whole.
        c.envoi.objet = std::string(300, 'x') + " " + std::string(40, 'y');
        // A 200-character line, a tab, trailing spaces and a final bare CR with no newline all
        // test how the body is normalised.
        c.envoi.texte = std::string(200, 'L') + "\n\tcolonne  \nfin sans saut\r";
        // The cases cover a long accented name, a quote and backslash in a name, a type with a
        // quoted parameter, an empty type and an invalid type, and an empty name with empty
        // content.
        c.envoi.pieces = {
            piece("facture été 2026.pdf", "application/pdf", "%PDF-1.4\n" + aleatoire(3000)),
            piece(std::string(130, 'n') + "\"\\.txt", "text/plain; charset=\"us-ascii\"", "a,b\r\nc,d\r\n"),
            piece("Relevé de compte détaillé du trimestre pour l'expert-comptable — 2026.csv", "text/csv",
                  "date;montant\n2026-01-01;12,50\n"),
            piece("vide.bin", "", std::string("\x00\x01\x02", 3)),
            piece("mal.bin", "texte", "abc"),
            piece("", "application/octet-stream", ""),
        };
        v.push_back(c);
    }
    return v;
}

void comparer(const Cas& c, const MailRelu& r, const std::string& lecteur, const std::string& octets) {
    SCOPED_TRACE(c.nom + " read by " + lecteur);
    // GMime keeps the top-level Content-Type with the body, not in the header list.
    auto entetes = c.entetes;
    if (lecteur == "GMime") entetes.pop_back();
    EXPECT_EQ(r.entetes, entetes);
    EXPECT_EQ(r.from, std::vector<Adresse>{c.from});
    EXPECT_EQ(r.to, c.to);
    EXPECT_EQ(r.cc, c.cc);
    EXPECT_EQ(r.sujet, c.envoi.objet);
    EXPECT_EQ(r.in_reply_to, c.in_reply_to);
    EXPECT_EQ(r.references, c.references);
    EXPECT_EQ(r.type, "multipart/mixed");
    // Any defect a reader reports fails the case, and the first 3000 bytes of the message are
    // printed to help.
    EXPECT_TRUE(r.defauts.empty()) << testing::PrintToString(r.defauts) << "\n" << octets.substr(0, 3000);
    // One text part comes first, then one part for each attachment in request order.
    ASSERT_EQ(r.parties.size(), 1 + c.envoi.pieces.size());
    EXPECT_EQ(r.parties[0].type, "text/plain");
    EXPECT_FALSE(r.parties[0].nom);
    EXPECT_EQ(r.parties[0].octets, attendu_texte(c.envoi.texte));
    for (std::size_t i = 0; i < c.envoi.pieces.size(); ++i) {
        const auto& p = c.envoi.pieces[i];
        const auto& lu = r.parties[i + 1];
        auto brut = base64_decoder(p.base64);
        // An empty name must come back as present and empty, since an absent one would compare as
        // "(none)".
        EXPECT_EQ(lu.nom.value_or("(none)"), p.nom) << i;
        EXPECT_EQ(lu.octets, std::string(brut->begin(), brut->end())) << i;
        auto type = type_media(p.type_mime);
        // The expected type is type_media's result without parameters. When type_media rejects the
        // given text, it is application/octet-stream.
        EXPECT_EQ(lu.type, type ? type->substr(0, type->find(';')) : "application/octet-stream") << i;
    }
}

TEST(MessageEnvoi, ReadsBackTheSameInGmimeAndPython) {
    for (const auto& c : cas()) {
        auto m = construire_message(c.envoi, c.email, c.nom_compte, kDate);
        ASSERT_TRUE(m) << c.nom << ": " << m.texte_erreur();
        verifier_forme(m->octets);
        std::vector<std::string> attendus;
        for (const auto& e : c.envoi.a)
            if (e.find_first_not_of(" \t") != std::string::npos && e != "\u3000") attendus.push_back(c.to[attendus.size()].second);
        for (const auto& a : c.cc) attendus.push_back(a.second);
        EXPECT_EQ(m->expediteur, c.email);
        // The envelope lists the To addresses, then every Cc address, duplicates included.
        EXPECT_EQ(m->destinataires, attendus) << c.nom;
        comparer(c, test::mail::relire_gmime(m->octets), "GMime", m->octets);
        comparer(c, test::mail::relire_python(m->octets), "Python", m->octets);
    }
}

TEST(MessageEnvoi, LaysOutHeadersAndPartsInOrder) {
    Envoi e;
    e.a = {"a@exemple.test"};
    e.objet = "Objet";
    e.texte = "Texte";
    e.pieces = {piece("été.txt", "text/plain", "caf\xc3\xa9")};
    auto m = construire_message(e, "moi@exemple.test", "Élodie", kDate);
    ASSERT_TRUE(m);
    const std::string& o = m->octets;
    // The boundary starts right after the 10 characters of `boundary="`.
    auto debut = o.find("boundary=\"") + 10;
    std::string frontiere = o.substr(debut, o.find('"', debut) - debut);
    // The boundary must be 40 alphanumeric characters.
    ASSERT_EQ(frontiere.size(), 40u);
    for (char c : frontiere) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
    // The non-ASCII From name becomes a base64 encoded-word. The body, which had no final newline,
    // gets a CRLF before the boundary. The non-ASCII file name takes the RFC 2231 extended form,
    // and the non-ASCII text attachment is sent as base64.
    std::string attendu =
        "From: =?utf-8?b?w4lsb2RpZQ==?= <moi@exemple.test>\r\n"
        "Subject: Objet\r\n"
        "To: a@exemple.test\r\n"
        "MIME-Version: 1.0\r\n"
        "Date: Mon, 14 Dec 2026 09:05:07 +0000\r\n"
        "Content-Type: multipart/mixed;\r\n boundary=\"" + frontiere + "\"\r\n"
        "\r\n"
        "--" + frontiere + "\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "\r\n"
        "Texte\r\n"
        "--" + frontiere + "\r\n"
        "Content-Disposition: attachment;\r\n filename*0*=utf-8''%C3%A9t%C3%A9.txt\r\n"
        "Content-Type: text/plain\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "Y2Fmw6k=\r\n"
        "--" + frontiere + "--\r\n";
    EXPECT_EQ(o, attendu);
    auto autre = construire_message(e, "moi@exemple.test", "Élodie", kDate);
    EXPECT_NE(autre->octets.find("boundary=\""), std::string::npos);
    // The inputs and date are the same, so the bytes can differ only because each message gets a
    // new boundary.
    EXPECT_NE(autre->octets, o) << "a fresh boundary for each message";
}

TEST(MessageEnvoi, FileNamesFollowRfc2231) {
    struct Cas {
        std::string nom;
        std::string attendu;
    } cas[] = {
        {"rapport.pdf", "Content-Disposition: attachment; filename=\"rapport.pdf\"\r\n"},
        {"a \"b\" \\c", "Content-Disposition: attachment; filename=\"a \\\"b\\\" \\\\c\"\r\n"},
        {std::string(50, 'a'), "Content-Disposition: attachment;\r\n filename*0=\"" + std::string(50, 'a') + "\"\r\n"},
        {std::string(100, 'b'), "Content-Disposition: attachment;\r\n filename*0=\"" + std::string(61, 'b') +
                                    "\";\r\n filename*1=\"" + std::string(39, 'b') + "\"\r\n"},
        {"a b~é.txt", "Content-Disposition: attachment;\r\n filename*0*=utf-8''a%20b%7E%C3%A9.txt\r\n"},
    };
    // Short ASCII names stay as one quoted filename, with quotes and backslashes escaped. Longer
    // names move to numbered continuations. With 100 characters, the first line " filename*0=\""
    // is 13 characters, plus 61 characters, plus `";`, which comes to 76 exactly. Spaces, ~ and
    // non-ASCII force the percent-encoded extended form.
    for (const auto& c : cas) EXPECT_EQ(disposition_piece(c.nom), c.attendu) << c.nom;
    std::string long_accentue;
    for (int i = 0; i < 60; ++i) long_accentue += "é";
    auto d = disposition_piece(long_accentue);
    std::size_t debut = 0;
    while (debut < d.size()) {
        auto fin = d.find("\r\n", debut);
        // The length is measured without the CRLF.
        EXPECT_LE(fin - debut, 76u) << d;
        debut = fin + 2;
    }
    // The second segment starts with a whole %C3%A9, so an encoded byte sequence is never split
    // across segments.
    EXPECT_NE(d.find(" filename*1*=%C3%A9"), std::string::npos) << d;
}

TEST(MessageEnvoi, ChoosesTheTransferEncodingFromTheBytes) {
    struct Cas {
        std::string octets;
        bool piece;
        Transfert attendu;
    } cas[] = {
        {"court\r\nascii\r\n", false, Transfert::sept_bits},
        {"", false, Transfert::sept_bits},
        {std::string(76, 'x'), false, Transfert::sept_bits},
        {std::string(77, 'x'), false, Transfert::quoted_printable},
        {"ligne\nnue", true, Transfert::quoted_printable},
        {"retour\rseul", false, Transfert::quoted_printable},
        {"caf\xc3\xa9 cr\xc3\xa8me", false, Transfert::quoted_printable},
        {"caf\xc3\xa9 cr\xc3\xa8me", true, Transfert::base64},
        {std::string("\x01\x02\x03z", 4), true, Transfert::sept_bits},
        {std::string("\x00\x01\x02z", 4), true, Transfert::base64},
        {"\xc3\xa9\xc3\xa9", false, Transfert::base64},
    };
    // As expected here: a 76-character line stays 7bit and 77 needs quoted-printable. A bare LF or
    // CR needs quoted-printable. Non-ASCII text gives quoted-printable in the body but base64 in
    // an attachment, and a body of nothing but non-ASCII gives base64. Control bytes stay 7bit
    // unless a NUL is present, which gives base64.
    for (const auto& c : cas) EXPECT_EQ(choisir_transfert(c.octets, c.piece), c.attendu) << c.octets;
}

TEST(MessageEnvoi, RefusesBadAddressesAndAttachments) {
    struct Cas {
        std::string nom;
        std::string email = "moi@exemple.test";
        std::vector<std::string> a, cc;
        std::vector<PieceJointe> pieces;
        std::string attendu;
    } cas[] = {
        {.nom = "expediteur sans arobase", .email = "moi", .a = {"a@exemple.test"}, .attendu = "Adresse d'envoi invalide."},
        {.nom = "expediteur avec nom", .email = "Moi <moi@exemple.test>", .a = {"a@exemple.test"},
         .attendu = "Adresse d'envoi invalide."},
        {.nom = "entree non analysable", .a = {"a@exemple.test", "  pas une adresse  "},
         .attendu = "Adresse invalide :   pas une adresse  "},
        {.nom = "virgule sans guillemets", .a = {"Dupont, Jean <j@exemple.test>"},
         .attendu = "Adresse invalide : Dupont, Jean <j@exemple.test>"},
        {.nom = "deux adresses", .cc = {"a@exemple.test, b@exemple.test"},
         .attendu = "Adresse invalide : a@exemple.test, b@exemple.test"},
        {.nom = "injection", .a = {"a@exemple.test\r\nBcc: x@exemple.test"},
         .attendu = "Adresse invalide : a@exemple.test\r\nBcc: x@exemple.test"},
        {.nom = "domaine", .a = {"a@-exemple.test"}, .attendu = "Adresse invalide : a@-exemple.test"},
        {.nom = "aucun destinataire", .a = {" "}, .cc = {""},
         .attendu = "missing destination address, invalid envelope"},
        {.nom = "base64 sans remplissage", .a = {"a@exemple.test"}, .pieces = {{"x", "text/plain", "YWI"}},
         .attendu = base64_decoder("YWI").texte_erreur()},
        {.nom = "le base64 avant l'enveloppe", .pieces = {{"x", "text/plain", "YQ=="}, {"y", "", "*"}},
         .attendu = "Invalid symbol 42, offset 0."},
    };
    // Each case must fail with exactly its text. The refused entry is quoted unchanged, spaces and
    // CRLF included. An attachment's base64 error wins even when the envelope is also bad.
    for (const auto& c : cas) {
        Envoi e;
        e.a = c.a;
        e.cc = c.cc;
        e.pieces = c.pieces;
        auto m = construire_message(e, c.email, "Moi", kDate);
        ASSERT_FALSE(m) << c.nom;
        EXPECT_EQ(m.texte_erreur(), c.attendu) << c.nom;
    }
}

TEST(MessageEnvoi, ReadsMediaTypes) {
    struct Cas {
        const char* texte;
        std::optional<std::string> attendu;
    } cas[] = {
        {"application/pdf", "application/pdf"},
        {" Text/CSV ; Charset=utf-8 ", "text/csv; charset=utf-8"},
        {"text/plain; name=\"a b;c\"; x=1", "text/plain; name=\"a b;c\"; x=1"},
        {"", std::nullopt},
        {"texte", std::nullopt},
        {"text/", std::nullopt},
        {"/plain", std::nullopt},
        {"text/plain;", std::nullopt},
        {"text/plain; charset", std::nullopt},
        {"text/plain; charset=\"ouvert", std::nullopt},
        {"text/plain\r\nBcc: x@y", std::nullopt},
        {"texte/é", std::nullopt},
    };
    // Type and parameter names are lowercased, spaces are trimmed and separators become "; ".
    // Quoted values keep their ";". A missing part, a trailing ";", a bare parameter, an open
    // quote, a CRLF or non-ASCII all give nullopt.
    for (const auto& c : cas) EXPECT_EQ(type_media(c.texte), c.attendu) << c.texte;
}

TEST(MessageEnvoi, CleansMessageIds) {
    // Outer brackets are stripped however many there are, and inner ones stay. A value that starts
    // with a space is left whole.
    EXPECT_EQ(nettoyer_id_message("<<a<b>c>>"), "a<b>c");
    EXPECT_EQ(nettoyer_id_message(" <a> "), " <a> ");
    EXPECT_EQ(nettoyer_id_message("<>"), "");
    EXPECT_EQ(nettoyer_id_message("x"), "x");
}

TEST(MessageEnvoi, TenMebibyteAttachmentReadsBack) {
    Envoi e;
    e.a = {"a@exemple.test"};
    // 10 × 1024 × 1024 = 10 485 760 random bytes, so base64 is needed and the output runs to many
    // lines, each checked by verifier_forme.
    std::string octets = aleatoire(10 * 1024 * 1024);
    e.pieces = {piece("gros.bin", "application/octet-stream", octets)};
    auto m = construire_message(std::move(e), "moi@exemple.test", "", kDate);
    ASSERT_TRUE(m);
    verifier_forme(m->octets);
    for (auto lu : {test::mail::relire_gmime(m->octets), test::mail::relire_python(m->octets)}) {
        ASSERT_EQ(lu.parties.size(), 2u);
        EXPECT_EQ(lu.parties[1].transfert, "base64");
        // == inside EXPECT_TRUE, so that a mismatch does not print both 10 MiB strings.
        EXPECT_TRUE(lu.parties[1].octets == octets);
    }
}

}  // namespace
}  // namespace velquin::mail
