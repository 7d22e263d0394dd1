// The local-file scheme: asset://localhost/<absolute path, percent-escaped>,
// served only below the base folder once links and ".." are resolved.

#include <gio/gio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "plateforme/base/fichiers_embarques.hpp"
#include "plateforme/base/plage.hpp"
#include "plateforme/base/portee_fichiers.hpp"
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

constexpr goffset kMaxPlage = 32 << 20;

void requete(WebKitURISchemeRequest* req, gpointer donnees) {
    Bureau& b = *static_cast<Bureau*>(donnees);
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    auto fichier = plateforme::resoudre_fichier_local(chemin_de_uri(uri != nullptr ? uri : ""),
                                                      b.configuration().portee_fichiers);
    if (!fichier) {
        int statut = fichier.refus == plateforme::RefusFichierLocal::introuvable ? 404 : 403;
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
        goffset taille = g_file_info_get_size(info);
        SoupMessageHeaders* demande = webkit_uri_scheme_request_get_http_headers(req);
        const char* range = demande != nullptr ? soup_message_headers_get_one(demande, "Range") : nullptr;
        auto p = plateforme::lire_plage(range != nullptr ? range : "", taille);
        goffset longueur = taille;
        SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(h, "Accept-Ranges", "bytes");
        GInputStream* corps = G_INPUT_STREAM(flux);
        g_object_ref(corps);
        if (p && g_seekable_seek(G_SEEKABLE(flux), p->debut, G_SEEK_SET, nullptr, nullptr)) {
            // A range that stops before the end is read into memory, at most
            // kMaxPlage bytes of it; Content-Range says what was sent.
            if (p->fin < taille - 1) {
                p->fin = std::min(p->fin, p->debut + kMaxPlage - 1);
                auto* octets = static_cast<guchar*>(g_malloc(static_cast<gsize>(p->fin - p->debut + 1)));
                gsize lus = 0;
                g_input_stream_read_all(G_INPUT_STREAM(flux), octets, static_cast<gsize>(p->fin - p->debut + 1), &lus,
                                        nullptr, nullptr);
                p->fin = p->debut + static_cast<goffset>(lus) - 1;
                g_object_unref(corps);
                corps = g_memory_input_stream_new_from_data(octets, static_cast<gssize>(lus), g_free);
            }
            longueur = p->fin - p->debut + 1;
            std::string etendue = "bytes " + std::to_string(p->debut) + "-" + std::to_string(p->fin) + "/" +
                                  std::to_string(taille);
            soup_message_headers_append(h, "Content-Range", etendue.c_str());
        } else {
            p.reset();
        }
        WebKitURISchemeResponse* rep = webkit_uri_scheme_response_new(corps, longueur);
        g_object_unref(corps);
        std::string type(plateforme::type_contenu(fichier->string()));
        webkit_uri_scheme_response_set_content_type(rep, type.c_str());
        webkit_uri_scheme_response_set_status(rep, p ? 206 : 200, nullptr);
        // The embedded content may read these files with fetch as well.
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
