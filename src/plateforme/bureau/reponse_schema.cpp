/*
 * Completes a WebKit custom-scheme request with a body held in memory. The body is moved onto the
 * heap and wrapped in a GBytes that deletes it on release. It is then served through a memory
 * input stream, with the given status and content type plus fixed headers. Two public overloads,
 * one for text and one for bytes, share a single template.
 */
#include "plateforme/bureau/reponse_schema.hpp"

#include <string>

#include "plateforme/base/tenu.hpp"

namespace velquin::bureau {

namespace {

template <class C>
void terminer(WebKitURISchemeRequest* requete, int statut, std::string_view type, C corps) {
    // The heap copy lives until the GBytes releases it, so the data pointer stays valid for as
    // long as WebKit reads the stream.
    auto* garde = new C(std::move(corps));
    plateforme::OctetsG octets(g_bytes_new_with_free_func(garde->data(), garde->size(),
                                                          [](gpointer p) { delete static_cast<C*>(p); }, garde));
    plateforme::ObjetG<GInputStream> flux(g_memory_input_stream_new_from_bytes(octets.get()));
    plateforme::ObjetG<WebKitURISchemeResponse> rep(
        webkit_uri_scheme_response_new(flux.get(), static_cast<gint64>(g_bytes_get_size(octets.get()))));
    webkit_uri_scheme_response_set_status(rep.get(), static_cast<guint>(statut), nullptr);
    std::string t(type);
    webkit_uri_scheme_response_set_content_type(rep.get(), t.c_str());
    SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(entetes, "Cache-Control", "no-store");
    soup_message_headers_append(entetes, "Content-Type", t.c_str());
    soup_message_headers_append(entetes, "Access-Control-Allow-Origin", "velquin://localhost");
    webkit_uri_scheme_response_set_http_headers(rep.get(), entetes);
    webkit_uri_scheme_request_finish_with_response(requete, rep.get());
}

}  // namespace

void terminer_requete(WebKitURISchemeRequest* requete, int statut, std::string_view type, std::string corps) {
    terminer(requete, statut, type, std::move(corps));
}

void terminer_requete(WebKitURISchemeRequest* requete, int statut, std::string_view type,
                      std::vector<std::uint8_t> corps) {
    terminer(requete, statut, type, std::move(corps));
}

}  // namespace velquin::bureau
