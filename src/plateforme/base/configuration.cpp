/*
 * Builds the configuration value the platform reads at start-up: window geometry and flags, the
 * embedded interface files and their script hashes, the local-file scope, the updater settings and
 * one permission grant for the main window. The updater endpoint, key and local-http switch come
 * from environment variables through variable() and fall back to built-in values when those are
 * unset or empty. One scope list is used twice: as the local-file scheme's scope and as the paths
 * the opener may open.
 */
#include "plateforme/base/configuration.hpp"

#include <cstdlib>

#include "plateforme/base/application_locale.hpp"

namespace velquin::plateforme {

namespace {

// Settings: the hosted service's host and the release signing key.
constexpr const char* kHoteService = "pelmora.supabase.co";
constexpr const char* kCheminManifeste = "/storage/v1/object/public/mises-a-jour/latest.json";
// Placeholder key (all zero, verifies nothing) until the release key is set.
constexpr const char* kClePublique =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDAwMDAwMDAwMDAwMDAwMApSV1FBQUFBQUFBQUFBQUFBQUFBQUFB"
    "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQQ==";

// A variable that is set but empty counts as unset, so the default is used; for example an empty
// VELQUIN_MAJ_POINT still yields the built-in endpoint.
std::string variable(const char* nom, std::string defaut) {
    const char* v = std::getenv(nom);
    // The default is taken by value and moved out, so callers may pass temporaries or string
    // literals.
    return v != nullptr && *v != '\0' ? std::string(v) : std::move(defaut);
}

}  // namespace

// A new vector is built on each call; configuration_application feeds it to the main window's
// grant as the patterns opener:allow-open-url allows, keeping this order.
std::vector<std::string> urls_ouvrables() {
    return {
        "https://claude.ai/*",         "https://*.claude.ai/*",         "https://claude.com/*",
        "https://*.claude.com/*",      "https://*.anthropic.com/*",     "https://www.facebook.com/*",
        "https://developers.facebook.com/*", "https://*.myshopify.com/*", "https://admin.shopify.com/*",
        "mailto:*",                    "https://www.python.org/*",      "https://www.tiktok.com/*",
        "https://developers.tiktok.com/*", "https://instagram.com/*",   "https://www.instagram.com/*",
        "https://*",                   "sms:*",
    };
}

Configuration configuration_application() {
    // Copied into both portee_fichiers and chemins_ouvrables, so the scheme's file scope and the
    // opener's paths stay identical.
    const std::vector<std::string> portee = {"$DOCUMENT/Pelmora/**", "$HOME/Documents/Pelmora/**"};
    // Designated initializers must follow the member declaration order of Configuration and its
    // nested structs, so reordering a struct's fields means reordering here. The optional from
    // lire_version is dereferenced unchecked, so VELQUIN_VERSION must be text it accepts.
    // http_local_permis is true only when VELQUIN_MAJ_HTTP_LOCAL is exactly "1"; unset gives ""
    // and so false.
    Configuration c{
        .nom_produit = "Velquin",
        .version_texte = VELQUIN_VERSION,
        .version = *lire_version(VELQUIN_VERSION),
        .identifiant = kIdentifiant,
        .fenetre =
            {
                .libelle = "main",
                .contenu = "index.html",
                .titre = "Velquin",
                .largeur = 1320,
                .hauteur = 860,
                .largeur_min = 1040,
                .hauteur_min = 680,
                .centree = false,
                .fond = {8, 9, 11, 255},
                .redimensionnable = true,
                .decoree = true,
                .focalisee = true,
                .visible = true,
                .glisser_deposer = true,
                .raccourcis_zoom = false,
            },
        .fichiers = fichiers_interface(),
        .hachages_scripts = hachages_scripts(),
        .portee_fichiers = portee,
        .mise_a_jour =
            {
                .points = {variable("VELQUIN_MAJ_POINT", std::string("https://") + kHoteService + kCheminManifeste)},
                .cle_publique = variable("VELQUIN_MAJ_CLE", kClePublique),
                .mode_installation = "passive",
                .http_local_permis = variable("VELQUIN_MAJ_HTTP_LOCAL", "") == "1",
            },
        .autorisations =
            {
                Autorisation{
                    .fenetre = "main",
                    .contenu_local_seulement = true,
                    .permissions =
                        {"core:app:default", "core:event:default", "core:image:default", "core:menu:default",
                         "core:path:default", "core:resources:default", "core:tray:default", "core:webview:default",
                         "core:window:default", "dialog:default", "notification:default", "opener:default",
                         "opener:allow-open-url", "opener:allow-open-path", "process:allow-restart",
                         "updater:default"},
                    .urls_ouvrables = urls_ouvrables(),
                    .chemins_ouvrables = portee,
                },
            },
    };
    return c;
}

}  // namespace velquin::plateforme
