// "opener": a URL or a file of the scope in its default application, and
// an item shown in the file browser. Lists and scope are checked first.

#include <gio/gio.h>

#include "plateforme/base/permissions.hpp"
#include "plateforme/base/tenu.hpp"
#include "plateforme/bureau/greffons/greffon.hpp"
#include "plateforme/bureau/greffons/greffons.hpp"

namespace velquin::bureau {

namespace {

// On failure, the error carries the GError message, or "échec" when no GError was set.
Resultat<Rien> lancer_uri(const std::string& uri) {
    plateforme::ErreurG err;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, err.adresse()))
        return erreur("Ouverture impossible : " + std::string(err ? err->message : "échec"));
    return Rien{};
}

// Returns an empty string when GLib cannot convert the path.
std::string uri_fichier(const std::filesystem::path& p) {
    plateforme::TexteG u(g_filename_to_uri(p.c_str(), nullptr, nullptr));
    return u ? std::string(u.get()) : std::string();
}

// A missing URL becomes "" and goes through the same list check as any other before it is
// launched.
Resultat<Rien> ouvrir_url(const Contexte& ctx, std::optional<std::string> adresse) {
    std::string url = adresse.value_or("");
    if (!plateforme::url_ouvrable(bureau_de(ctx).configuration().autorisations, ctx.fenetre, url))
        return erreur("Adresse non autorisée : " + url);
    return lancer_uri(url);
}

Resultat<Rien> ouvrir_chemin(const Contexte& ctx, std::optional<std::string> chemin) {
    std::filesystem::path p = chemin.value_or("");
    std::error_code ec;
    // canonical resolves links and "..", and fails for a path that does not exist. The scope check
    // therefore sees the real target, and a missing file is refused.
    auto reel = std::filesystem::canonical(p, ec);
    if (ec || !plateforme::chemin_reel_ouvrable(bureau_de(ctx).configuration().autorisations, ctx.fenetre, reel))
        return erreur("Chemin non autorisé : " + p.string());
    return lancer_uri(uri_fichier(reel));
}

// The file manager's ShowItems, else the folder that holds the item.
Resultat<Rien> montrer_element(std::optional<std::string> chemin) {
    // A missing or empty path is refused. The path is made absolute, not canonical.
    std::filesystem::path p = chemin.value_or("");
    std::error_code ec;
    if (p.empty() || !std::filesystem::exists(p, ec)) return erreur("Élément introuvable : " + p.string());
    const auto absolu = std::filesystem::absolute(p, ec);
    std::string uri = uri_fichier(absolu);
    // The fallback below, which opens the parent folder, is used when there is no session bus or
    // when ShowItems fails or takes longer than 5000 ms.
    plateforme::ObjetG<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (bus) {
        // ShowItems takes a null-terminated URI array and an empty startup id.
        const gchar* uris[] = {uri.c_str(), nullptr};
        plateforme::VariantG r(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
        if (r) return Rien{};
    }
    return lancer_uri(uri_fichier(absolu.parent_path()));
}

}  // namespace

Greffon greffon_ouvreur() {
    Greffon g;
    g.operations = {
        {.nom = "plugin:opener|open_url", .mode = Mode::fenetre,
         .operation = operation(&ouvrir_url, arg::texte_optionnel("url")),
         .permissions = {"opener:default", "opener:allow-open-url"}},
        {.nom = "plugin:opener|open_path", .mode = Mode::fenetre,
         .operation = operation(&ouvrir_chemin, arg::texte_optionnel("path")),
         .permissions = {"opener:allow-open-path"}},
        {.nom = "plugin:opener|reveal_item_in_dir", .mode = Mode::fenetre,
         .operation = operation(&montrer_element, arg::texte_optionnel("path")),
         .permissions = {"opener:default"}},
    };
    return g;
}

}  // namespace velquin::bureau
