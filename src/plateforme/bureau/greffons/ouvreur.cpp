// "opener": a URL or a file of the scope in its default application, and
// an item shown in the file browser. Lists and scope are checked first.

#include <gio/gio.h>

#include "plateforme/base/permissions.hpp"
#include "plateforme/bureau/constructeur.hpp"
#include "plateforme/bureau/greffons/reponses.hpp"

namespace velquin::bureau {

namespace {

Resultat<Rien> lancer_uri(const std::string& uri) {
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
        std::string t = err != nullptr ? err->message : "échec";
        if (err != nullptr) g_error_free(err);
        return erreur("Ouverture impossible : " + t);
    }
    return Rien{};
}

std::string uri_fichier(const std::filesystem::path& p) {
    gchar* u = g_filename_to_uri(p.c_str(), nullptr, nullptr);
    std::string r = u != nullptr ? u : "";
    g_free(u);
    return r;
}

void repondre_resultat(AppelGreffon& a, const Resultat<Rien>& r) {
    if (r) repondre_json(a, nullptr);
    else repondre_erreur(a, r.texte_erreur());
}

}  // namespace

Greffon greffon_ouvreur() {
    Greffon g;
    g.operations["plugin:opener|open_url"] = [](AppelGreffon& a) {
        std::string url = plateforme::texte_champ(a.arguments, "url");
        if (!plateforme::url_ouvrable(a.bureau.configuration().autorisations, a.fenetre.libelle, url))
            return repondre_erreur(a, "Adresse non autorisée : " + url);
        repondre_resultat(a, lancer_uri(url));
    };
    g.operations["plugin:opener|open_path"] = [](AppelGreffon& a) {
        std::filesystem::path p = plateforme::texte_champ(a.arguments, "path");
        std::error_code ec;
        auto reel = std::filesystem::canonical(p, ec);
        if (ec || !plateforme::chemin_reel_ouvrable(a.bureau.configuration().autorisations, a.fenetre.libelle, reel))
            return repondre_erreur(a, "Chemin non autorisé : " + p.string());
        repondre_resultat(a, lancer_uri(uri_fichier(reel)));
    };
    g.operations["plugin:opener|reveal_item_in_dir"] = [](AppelGreffon& a) {
        std::filesystem::path p = plateforme::texte_champ(a.arguments, "path");
        std::error_code ec;
        if (p.empty() || !std::filesystem::exists(p, ec)) return repondre_erreur(a, "Élément introuvable : " + p.string());
        std::string uri = uri_fichier(std::filesystem::absolute(p, ec));
        // The file manager's ShowItems, else the folder that holds the item.
        GError* err = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
        bool montre = false;
        if (bus != nullptr) {
            const gchar* uris[] = {uri.c_str(), nullptr};
            GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                      "org.freedesktop.FileManager1", "ShowItems",
                                                      g_variant_new("(^ass)", uris, ""), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (r != nullptr) {
                montre = true;
                g_variant_unref(r);
            }
            g_object_unref(bus);
        }
        if (err != nullptr) g_error_free(err);
        if (montre) return repondre_json(a, nullptr);
        repondre_resultat(a, lancer_uri(uri_fichier(std::filesystem::absolute(p, ec).parent_path())));
    };
    return g;
}

}  // namespace velquin::bureau
