// The local-file scheme: asset://localhost/<absolute path, percent-escaped>,
// served only below the base folder once links and ".." are resolved.

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "lib/systeme/ouverture.hpp"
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

// Most bytes copied into memory for one partial range: 32 << 20 is 33554432 bytes.
constexpr goffset kMaxPlage = 32 << 20;

// Resolves the URI's path against the configured file scope, then serves the file. Status 206 with
// Content-Range when the Range header yields a range whose start could be sought to, otherwise 200
// with the whole file streamed from its descriptor.
void requete(WebKitURISchemeRequest* req, gpointer donnees) {
    Bureau& b = *static_cast<Bureau*>(donnees);
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    auto fichier = plateforme::resoudre_fichier_local(chemin_de_uri(uri != nullptr ? uri : ""),
                                                      b.configuration().portee_fichiers);
    if (!fichier) {
        // Only the "introuvable" refusal becomes 404; every other refusal reason is answered 403.
        int statut = fichier.refus == plateforme::RefusFichierLocal::introuvable ? 404 : 403;
        terminer_requete(req, statut, "text/plain; charset=utf-8", fichier.texte_erreur());
        return;
    }
    // Opened without blocking and judged on the descriptor: a FIFO put in
    // the folder cannot hold the window's thread.
    auto ouvert = ouvrir_fichier_ordinaire(*fichier, O_RDONLY);
    struct stat st {};
    // A failed open and a failed fstat both answer 404; only an open refused because the path is
    // not a regular file gets the specific message.
    if (!ouvert || ::fstat(ouvert->get(), &st) != 0) {
        bool special = !ouvert && ouvert.nature_erreur() == NatureErreur::pas_fichier_ordinaire;
        terminer_requete(req, 404, "text/plain; charset=utf-8",
                         std::string(special ? kPasFichierOrdinaire : "Fichier introuvable"));
    } else {
        int fd = ouvert->get();
        goffset taille = st.st_size;
        SoupMessageHeaders* demande = webkit_uri_scheme_request_get_http_headers(req);
        const char* range = demande != nullptr ? soup_message_headers_get_one(demande, "Range") : nullptr;
        // An absent Range header, or a request with no headers, reaches lire_plage as an empty
        // string.
        auto p = plateforme::lire_plage(range != nullptr ? range : "", taille);
        // Stays the whole size when no range is honoured.
        goffset longueur = taille;
        SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(h, "Accept-Ranges", "bytes");
        GInputStream* corps = nullptr;
        // When the seek does not land exactly on the range's start, the range is dropped and the
        // answer is a plain 200.
        if (p && ::lseek(fd, p->debut, SEEK_SET) == p->debut) {
            // A range that stops before the end is read into memory, at most
            // kMaxPlage bytes of it; Content-Range says what was sent.
            if (p->fin < taille - 1) {
                // Example: bytes=0-99999999 on a 200 MB file clamps fin to 33554431, so 33554432
                // bytes are read.
                p->fin = std::min(p->fin, p->debut + kMaxPlage - 1);
                auto voulu = static_cast<std::size_t>(p->fin - p->debut + 1);
                auto* octets = static_cast<guchar*>(g_malloc(voulu));
                std::size_t lus = 0;
                while (lus < voulu) {
                    ssize_t n = ::read(fd, octets + lus, voulu - lus);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    lus += static_cast<std::size_t>(n);
                }
                // fin follows the bytes actually read, so a short read shrinks both Content-Range
                // and the announced length.
                p->fin = p->debut + static_cast<goffset>(lus) - 1;
                // The memory stream owns the buffer and frees it with g_free.
                corps = g_memory_input_stream_new_from_data(octets, static_cast<gssize>(lus), g_free);
            }
            longueur = p->fin - p->debut + 1;
            std::string etendue = "bytes " + std::to_string(p->debut) + "-" + std::to_string(p->fin) + "/" +
                                  std::to_string(taille);
            soup_message_headers_append(h, "Content-Range", etendue.c_str());
        } else {
            p.reset();
        }
        // A range that reaches the last byte is not copied. The descriptor, already positioned at
        // debut, is handed to a stream that closes it, and longueur bounds what is read.
        if (corps == nullptr) corps = g_unix_input_stream_new(ouvert->liberer(), TRUE);
        WebKitURISchemeResponse* rep = webkit_uri_scheme_response_new(corps, longueur);
        // The local reference to the stream is dropped once the response has been built from it.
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
    }
}

}  // namespace

// The Bureau is passed as user data with no destroy function, so it must outlive the web context's
// use of this scheme.
void enregistrer_schema_fichiers(Bureau& bureau) {
    webkit_web_context_register_uri_scheme(bureau.contexte_web(), "asset", requete, &bureau, nullptr);
}

}  // namespace velquin::bureau
