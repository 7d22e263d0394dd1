/*
 * Parses message bytes with GMime through an in-memory stream, and offers small helpers that read
 * streams and headers back. Both parse entry points initialise GMime once, build a memory stream
 * over the bytes and parse it with a persistent stream. The stream is returned beside the message
 * so that it outlives the parts that refer into it. etendue_flux maps a part's stream back to the
 * byte range it spans in that buffer.
 */
#include "mail/mime/gmime.hpp"

#include <algorithm>
#include <mutex>

#include "lib/texte/utf8.hpp"

namespace velquin::mail::mime {

void initialiser_gmime() {
    static std::once_flag fait;
    std::call_once(fait, [] { g_mime_init(); });
}

namespace {

// Parts keep pointing into the stream (persistent stream): their contents
// are not copied again.
Objet<GMimeMessage> analyser_flux(GMimeStream* flux) {
    Objet<GMimeParser> analyseur(g_mime_parser_new_with_stream(flux));
    g_mime_parser_set_format(analyseur.get(), GMIME_FORMAT_MESSAGE);
    // With persistence on, parts keep bounded views of this stream instead of copies, which is why
    // MessageGMime holds on to the stream.
    g_mime_parser_set_persist_stream(analyseur.get(), TRUE);
    return Objet<GMimeMessage>(g_mime_parser_construct_message(analyseur.get(), nullptr));
}

}  // namespace

MessageGMime analyser_message(std::string_view octets) {
    initialiser_gmime();
    Objet<GMimeStream> flux(g_mime_stream_mem_new_with_buffer(octets.data(), octets.size()));
    auto message = analyser_flux(flux.get());
    return {std::move(flux), std::move(message)};
}

MessageGMime analyser_message_libere(std::string octets) {
    initialiser_gmime();
    Objet<GMimeStream> flux(g_mime_stream_mem_new_with_buffer(octets.data(), octets.size()));
    // The caller's string is released before parsing starts, so only the stream's copy of the
    // message remains while GMime works.
    std::string().swap(octets);
    auto message = analyser_flux(flux.get());
    return {std::move(flux), std::move(message)};
}

std::optional<std::string_view> etendue_flux(GMimeStream* flux) {
    if (!flux || !GMIME_IS_STREAM_MEM(flux)) return std::nullopt;
    GByteArray* tableau = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(flux));
    if (!tableau) return std::nullopt;
    const gint64 longueur = tableau->len;
    gint64 debut = std::clamp<gint64>(flux->bound_start, 0, longueur);
    // A negative bound_end means an unbounded stream, which is read to the buffer's end. Clamping
    // keeps debut <= fin <= length: for example, start 10 and end 5 give an empty view at 10.
    gint64 fin = flux->bound_end < 0 ? longueur : std::clamp<gint64>(flux->bound_end, debut, longueur);
    return std::string_view(reinterpret_cast<const char*>(tableau->data) + debut, static_cast<std::size_t>(fin - debut));
}

GMimeHeader* dernier_entete(GMimeObject* objet, const char* nom) {
    GMimeHeaderList* liste = g_mime_object_get_header_list(objet);
    if (!liste) return nullptr;
    // The walk goes from the end, so when a header is repeated the last occurrence wins.
    for (int i = g_mime_header_list_get_count(liste) - 1; i >= 0; --i) {
        GMimeHeader* e = g_mime_header_list_get_header_at(liste, i);
        const char* n = g_mime_header_get_name(e);
        if (n && g_ascii_strcasecmp(n, nom) == 0) return e;
    }
    return nullptr;
}

std::string texte_utf8(const char* s) {
    if (!s) return {};
    return utf8_remplacer(s);
}

std::string contenu_flux(GMimeStreamMem* flux) {
    GByteArray* tableau = g_mime_stream_mem_get_byte_array(flux);
    if (!tableau || tableau->len == 0) return {};
    return std::string(reinterpret_cast<const char*>(tableau->data), tableau->len);
}

}  // namespace velquin::mail::mime
