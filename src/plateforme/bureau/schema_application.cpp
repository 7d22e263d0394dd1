// The application's own scheme: the embedded interface files, and the
// page's calls under /__ipc__/, handed to the IPC transport.

#include <optional>
#include <vector>

#include "plateforme/base/fichiers_embarques.hpp"
#include "plateforme/bureau/bureau.hpp"
#include "plateforme/bureau/reponse_schema.hpp"
#include "plateforme/bureau/transport_ipc.hpp"

namespace velquin::bureau {

namespace {

constexpr std::string_view kPrefixeIpc = "/__ipc__/";

// The scheme's state: the application, and each interface file's bytes
// once decompressed, by position in the table. Requests arrive on the main
// thread only.
struct SchemaApplication {
    Bureau& bureau;
    std::vector<std::optional<Octets>> decompresses;
};

void servir_fichier(SchemaApplication& s, WebKitURISchemeRequest* req, std::string_view chemin) {
    auto table = s.bureau.configuration().fichiers;
    const auto* f = plateforme::chercher_fichier(table, chemin);
    if (f == nullptr) {
        terminer_requete(req, 404, "text/plain", std::string("Introuvable"));
        return;
    }
    auto& octets = s.decompresses[static_cast<std::size_t>(f - table.data())];
    if (!octets) octets = plateforme::decompresser(*f);
    if (!octets) {
        terminer_requete(req, 500, "text/plain", std::string("Fichier embarqué illisible"));
        return;
    }
    terminer_requete(req, 200, plateforme::type_contenu(f->chemin), *octets);
}

void requete(WebKitURISchemeRequest* req, gpointer donnees) {
    auto& s = *static_cast<SchemaApplication*>(donnees);
    const char* p = webkit_uri_scheme_request_get_path(req);
    std::string_view chemin = p != nullptr ? p : "";
    if (chemin.starts_with(kPrefixeIpc)) traiter_ipc(s.bureau, req, chemin.substr(kPrefixeIpc.size()));
    else servir_fichier(s, req, chemin);
}

}  // namespace

void enregistrer_schema_application(Bureau& bureau) {
    auto* etat = new SchemaApplication{bureau, std::vector<std::optional<Octets>>(bureau.configuration().fichiers.size())};
    webkit_web_context_register_uri_scheme(bureau.contexte_web(), "velquin", requete, etat,
                                           [](gpointer p) { delete static_cast<SchemaApplication*>(p); });
}

}  // namespace velquin::bureau
