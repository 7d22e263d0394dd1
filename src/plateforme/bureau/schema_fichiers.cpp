// The local-file scheme: asset://localhost/<absolute path, percent-escaped>,
// served only below the base folder once links and ".." are resolved.

#include <gio/gio.h>

#include "plateforme/base/fichiers_embarques.hpp"
#include "plateforme/base/permissions.hpp"
#include "plateforme/bureau/bureau.hpp"
#include "plateforme/bureau/reponse_schema.hpp"

namespace velquin::bureau {

namespace {

std::string chemin_de_uri(std::string_view uri) {
    auto debut = uri.find("://");
    if (debut == std::string_view::npos) return {};
    auto reste = uri.substr(debut + 3);
    auto barre = reste.find('/');
    if (barre == std::string_view::npos) return {};
    reste = reste.substr(barre);
    return std::string(reste.substr(0, reste.find_first_of("?#")));
}

void requete(WebKitURISchemeRequest* req, gpointer donnees) {
    Bureau& b = *static_cast<Bureau*>(donnees);
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    auto fichier = plateforme::resoudre_fichier_local(chemin_de_uri(uri != nullptr ? uri : ""),
                                                      b.configuration().portee_fichiers);
    if (!fichier) {
        int statut = fichier.texte_erreur() == "Fichier introuvable" ? 404 : 403;
        terminer_requete(req, statut, "text/plain; charset=utf-8", fichier.texte_erreur());
        return;
    }
    GFile* f = g_file_new_for_path(fichier->c_str());
    GError* err = nullptr;
    GFileInfo* info = g_file_query_info(f, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, &err);
    GFileInputStream* flux = info != nullptr && g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR
                                 ? g_file_read(f, nullptr, &err)
                                 : nullptr;
    if (flux == nullptr) {
        terminer_requete(req, 404, "text/plain; charset=utf-8", std::string("Fichier introuvable"));
    } else {
        WebKitURISchemeResponse* rep =
            webkit_uri_scheme_response_new(G_INPUT_STREAM(flux), g_file_info_get_size(info));
        std::string type(plateforme::type_contenu(fichier->string()));
        webkit_uri_scheme_response_set_content_type(rep, type.c_str());
        webkit_uri_scheme_response_set_status(rep, 200, nullptr);
        // The embedded content may read these files with fetch as well.
        SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(h, "Access-Control-Allow-Origin", std::string(kOrigine).c_str());
        soup_message_headers_append(h, "Content-Type", type.c_str());
        webkit_uri_scheme_response_set_http_headers(rep, h);
        webkit_uri_scheme_request_finish_with_response(req, rep);
        g_object_unref(rep);
        g_object_unref(flux);
    }
    if (err != nullptr) g_error_free(err);
    if (info != nullptr) g_object_unref(info);
    g_object_unref(f);
}

}  // namespace

void enregistrer_schema_fichiers(Bureau& bureau) {
    webkit_web_context_register_uri_scheme(bureau.contexte_web(), "asset", requete, &bureau, nullptr);
}

}  // namespace velquin::bureau
