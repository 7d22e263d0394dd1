#include "mail/mime/gmime.hpp"

#include <mutex>

#include "lib/texte/utf8.hpp"

namespace velquin::mail::mime {

void initialiser_gmime() {
    static std::once_flag fait;
    std::call_once(fait, [] { g_mime_init(); });
}

Objet<GMimeMessage> analyser_message(std::string_view octets) {
    initialiser_gmime();
    // The memory stream copies the bytes; the parser reads from it.
    Objet<GMimeStream> flux(g_mime_stream_mem_new_with_buffer(octets.data(), octets.size()));
    Objet<GMimeParser> analyseur(g_mime_parser_new_with_stream(flux.get()));
    g_mime_parser_set_format(analyseur.get(), GMIME_FORMAT_MESSAGE);
    return Objet<GMimeMessage>(g_mime_parser_construct_message(analyseur.get(), nullptr));
}

GMimeHeader* dernier_entete(GMimeObject* objet, const char* nom) {
    GMimeHeaderList* liste = g_mime_object_get_header_list(objet);
    if (!liste) return nullptr;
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
