// "opener": a URL or a file of the scope in its default application, and
// an item shown in the file browser. Lists and scope are checked first.

#include <gio/gio.h>

#include "plateforme/base/permissions.hpp"
#include "plateforme/bureau/greffons/greffon.hpp"
#include "plateforme/bureau/greffons/greffons.hpp"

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

Resultat<Rien> ouvrir_url(const Contexte& ctx, std::optional<std::string> adresse) {
    std::string url = adresse.value_or("");
    if (!plateforme::url_ouvrable(bureau_de(ctx).configuration().autorisations, ctx.fenetre, url))
        return erreur("Adresse non autorisée : " + url);
    return lancer_uri(url);
}

Resultat<Rien> ouvrir_chemin(const Contexte& ctx, std::optional<std::string> chemin) {
    std::filesystem::path p = chemin.value_or("");
    std::error_code ec;
    auto reel = std::filesystem::canonical(p, ec);
    if (ec || !plateforme::chemin_reel_ouvrable(bureau_de(ctx).configuration().autorisations, ctx.fenetre, reel))
        return erreur("Chemin non autorisé : " + p.string());
    return lancer_uri(uri_fichier(reel));
}

// The file manager's ShowItems, else the folder that holds the item.
Resultat<Rien> montrer_element(std::optional<std::string> chemin) {
    std::filesystem::path p = chemin.value_or("");
    std::error_code ec;
    if (p.empty() || !std::filesystem::exists(p, ec)) return erreur("Élément introuvable : " + p.string());
    std::string uri = uri_fichier(std::filesystem::absolute(p, ec));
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
    if (montre) return Rien{};
    return lancer_uri(uri_fichier(std::filesystem::absolute(p, ec).parent_path()));
}

}  // namespace

Greffon greffon_ouvreur() {
    Greffon g;
    g.operations = {
        {"plugin:opener|open_url", Mode::sync, operation(&ouvrir_url, arg::texte_optionnel("url")),
         {"opener:default", "opener:allow-open-url"}},
        {"plugin:opener|open_path", Mode::sync, operation(&ouvrir_chemin, arg::texte_optionnel("path")),
         {"opener:allow-open-path"}},
        {"plugin:opener|reveal_item_in_dir", Mode::sync, operation(&montrer_element, arg::texte_optionnel("path")),
         {"opener:default"}},
    };
    return g;
}

}  // namespace velquin::bureau
