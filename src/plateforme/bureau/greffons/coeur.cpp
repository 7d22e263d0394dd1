// The core operations the page may call: application identity, events,
// window queries and path resolution.

#include <glib.h>

#include "lib/fichiers/chemins.hpp"
#include "plateforme/base/application_locale.hpp"
#include "plateforme/bureau/greffons/greffon.hpp"
#include "plateforme/bureau/greffons/greffons.hpp"

namespace velquin::bureau {

namespace {

// Permission names that the rows below list; every row of each plugin factory in this file carries
// that plugin's single name.
constexpr std::string_view kApp = "core:app:default";
constexpr std::string_view kEvenements = "core:event:default";
constexpr std::string_view kFenetre = "core:window:default";
constexpr std::string_view kChemins = "core:path:default";

// A missing or empty event name is refused before anything is sent. An absent payload is forwarded
// as the text "null"; any other payload is sent as compact JSON text, so {"a": 1} goes out as
// {"a":1}.
Resultat<Rien> emettre(const Contexte& ctx, std::optional<std::string> nom, std::optional<Json> charge) {
    if (!nom || nom->empty()) return erreur("Nom d'événement manquant");
    bureau_de(ctx).emettre(std::move(*nom), charge ? json_compact(*charge) : "null");
    return Rien{};
}

// Maps the page's directory name to a path. A name not in the list, or a missing one (which
// becomes ""), leaves r empty and ends in the error below.
Resultat<std::string> resoudre_dossier(std::optional<std::string> nom) {
    std::string d = nom.value_or("");
    // g_get_user_special_dir returns null when the user has no such directory configured; that
    // becomes "" and then the unknown-directory error.
    auto special = [](GUserDirectory u) -> std::string {
        const char* p = g_get_user_special_dir(u);
        return p != nullptr ? p : "";
    };
    std::string r;
    if (d == "home") r = g_get_home_dir();
    else if (d == "document") r = special(G_USER_DIRECTORY_DOCUMENTS);
    else if (d == "download") r = special(G_USER_DIRECTORY_DOWNLOAD);
    else if (d == "desktop") r = special(G_USER_DIRECTORY_DESKTOP);
    else if (d == "picture") r = special(G_USER_DIRECTORY_PICTURES);
    else if (d == "temp") r = g_get_tmp_dir();
    else if (d == "appData" || d == "appLocalData") r = dossier_donnees_application().string();
    else if (d == "resource") r = dossier_ressources_application().string();
    // An empty result has two causes: the name is unknown, or the platform has no such directory.
    if (r.empty()) return erreur("Dossier inconnu : " + d);
    return texte_chemin(r);
}

// Requires a JSON array. Elements that are not strings are skipped silently. path's /= restarts at
// an absolute element, so ["a", "/b", "c"] gives "/b/c". An empty array yields an empty path.
Resultat<std::string> joindre(std::optional<Json> chemins) {
    if (!chemins || !chemins->is_array()) return erreur("Chemins manquants");
    std::filesystem::path p;
    for (const auto& e : *chemins)
        if (e.is_string()) p /= e.get<std::string>();
    return texte_chemin(p);
}

// Runs `f` on the calling window's GTK window and view.
template <class F>
auto sur_fenetre(F f) {
    // The wrapper returns whatever Resultat type f returns. If the calling window cannot be found,
    // its lookup error is returned as that same type and f is never run.
    return [f](const Contexte& ctx) -> decltype(f(std::declval<Fenetre&>())) {
        auto fenetre = fenetre_de(ctx);
        if (!fenetre) return fenetre.erreur();
        return f(**fenetre);
    };
}

}  // namespace

// These three rows only read fields of the desktop configuration and never touch a window.
Greffon greffon_application() {
    Greffon g;
    g.operations = {
        {.nom = "plugin:app|name", .mode = Mode::fenetre,
         .operation = operation([](const Contexte& c) {
             return Resultat<std::string>(bureau_de(c).configuration().nom_produit);
         }),
         .permissions = {kApp}},
        {.nom = "plugin:app|version", .mode = Mode::fenetre,
         .operation = operation([](const Contexte& c) {
             return Resultat<std::string>(bureau_de(c).configuration().version_texte);
         }),
         .permissions = {kApp}},
        {.nom = "plugin:app|identifier", .mode = Mode::fenetre,
         .operation = operation([](const Contexte& c) {
             return Resultat<std::string>(bureau_de(c).configuration().identifiant);
         }),
         .permissions = {kApp}},
    };
    return g;
}

Greffon greffon_evenements() {
    Greffon g;
    // Listeners live in the page; listen and unlisten only confirm.
    auto confirmer = [] { return Resultat<Rien>(Rien{}); };
    g.operations = {
        {.nom = "plugin:event|emit", .mode = Mode::fenetre,
         .operation = operation(&emettre, arg::texte_optionnel("event"), arg::valeur_optionnelle("payload")),
         .permissions = {kEvenements}},
        {.nom = "plugin:event|listen", .mode = Mode::fenetre,
         .operation = operation(confirmer),
         .permissions = {kEvenements}},
        {.nom = "plugin:event|unlisten", .mode = Mode::fenetre,
         .operation = operation(confirmer),
         .permissions = {kEvenements}},
    };
    return g;
}

Greffon greffon_fenetre() {
    Greffon g;
    g.operations = {
        {.nom = "plugin:window|title", .mode = Mode::fenetre,
         .operation = operation(sur_fenetre([](Fenetre& f) -> Resultat<std::string> {
             // An untitled window gives a null title, which is returned as an empty string.
             const char* t = gtk_window_get_title(GTK_WINDOW(f.fenetre));
             return std::string(t != nullptr ? t : "");
         })),
         .permissions = {kFenetre}},
        {.nom = "plugin:window|inner_size", .mode = Mode::fenetre,
         .operation = operation(sur_fenetre([](Fenetre& f) -> Resultat<JsonOrdonne> {
             // The allocation is taken from the web view widget rather than the toplevel window,
             // so the size reported is that of the content area.
             GtkAllocation r;
             gtk_widget_get_allocation(GTK_WIDGET(f.vue), &r);
             return JsonOrdonne{{"width", r.width}, {"height", r.height}};
         })),
         .permissions = {kFenetre}},
        {.nom = "plugin:window|is_maximized", .mode = Mode::fenetre,
         .operation = operation(sur_fenetre([](Fenetre& f) -> Resultat<bool> {
             return static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(f.fenetre)));
         })),
         .permissions = {kFenetre}},
        {.nom = "plugin:window|toggle_maximize", .mode = Mode::fenetre,
         .operation = operation(sur_fenetre([](Fenetre& f) -> Resultat<Rien> {
             GtkWindow* w = GTK_WINDOW(f.fenetre);
             // Toggles the window on its current state: a maximized window is restored and any
             // other window is maximized.
             if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
             else gtk_window_maximize(w);
             return Rien{};
         })),
         .permissions = {kFenetre}},
    };
    return g;
}

Greffon greffon_chemins() {
    Greffon g;
    g.operations = {
        {.nom = "plugin:path|resolve_directory", .mode = Mode::fenetre,
         .operation = operation(&resoudre_dossier, arg::texte_optionnel("directory")),
         .permissions = {kChemins}},
        {.nom = "plugin:path|join", .mode = Mode::fenetre,
         .operation = operation(&joindre, arg::valeur_optionnelle("paths")),
         .permissions = {kChemins}},
    };
    return g;
}

}  // namespace velquin::bureau
