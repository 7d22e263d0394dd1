// The core operations the page may call: application identity, events,
// window queries and path resolution.

#include <glib.h>

#include "lib/fichiers/chemins.hpp"
#include "plateforme/bureau/greffons/reponses.hpp"
#include "lib/pont/application_locale.hpp"

namespace velquin::bureau {

namespace {

Greffon application() {
    Greffon g;
    g.operations["plugin:app|name"] = [](AppelGreffon& a) { repondre_json(a, a.bureau.configuration().nom_produit); };
    g.operations["plugin:app|version"] = [](AppelGreffon& a) { repondre_json(a, a.bureau.configuration().version_texte); };
    g.operations["plugin:app|identifier"] = [](AppelGreffon& a) {
        repondre_json(a, a.bureau.configuration().identifiant);
    };
    return g;
}

Greffon evenements() {
    Greffon g;
    g.operations["plugin:event|emit"] = [](AppelGreffon& a) {
        std::string nom = plateforme::texte_champ(a.arguments, "event");
        if (nom.empty()) return repondre_erreur(a, "Nom d'événement manquant");
        auto it = a.arguments.find("payload");
        std::string charge = it == a.arguments.end() ? "null" : json_compact(*it);
        a.bureau.emettre(std::move(nom), std::move(charge));
        repondre_json(a, nullptr);
    };
    // Listeners live in the page; these only confirm.
    g.operations["plugin:event|listen"] = [](AppelGreffon& a) { repondre_json(a, nullptr); };
    g.operations["plugin:event|unlisten"] = [](AppelGreffon& a) { repondre_json(a, nullptr); };
    return g;
}

Greffon fenetre() {
    Greffon g;
    g.operations["plugin:window|title"] = [](AppelGreffon& a) {
        const char* t = gtk_window_get_title(GTK_WINDOW(a.fenetre.fenetre));
        repondre_json(a, t != nullptr ? t : "");
    };
    g.operations["plugin:window|inner_size"] = [](AppelGreffon& a) {
        GtkAllocation r;
        gtk_widget_get_allocation(GTK_WIDGET(a.fenetre.vue), &r);
        repondre_json(a, JsonOrdonne{{"width", r.width}, {"height", r.height}});
    };
    g.operations["plugin:window|is_maximized"] = [](AppelGreffon& a) {
        repondre_json(a, static_cast<bool>(gtk_window_is_maximized(GTK_WINDOW(a.fenetre.fenetre))));
    };
    g.operations["plugin:window|toggle_maximize"] = [](AppelGreffon& a) {
        GtkWindow* w = GTK_WINDOW(a.fenetre.fenetre);
        if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
        else gtk_window_maximize(w);
        repondre_json(a, nullptr);
    };
    return g;
}

Greffon chemins() {
    Greffon g;
    g.operations["plugin:path|resolve_directory"] = [](AppelGreffon& a) {
        std::string d = plateforme::texte_champ(a.arguments, "directory");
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
        if (r.empty()) return repondre_erreur(a, "Dossier inconnu : " + d);
        repondre_json(a, texte_chemin(r));
    };
    g.operations["plugin:path|join"] = [](AppelGreffon& a) {
        auto it = a.arguments.find("paths");
        if (it == a.arguments.end() || !it->is_array()) return repondre_erreur(a, "Chemins manquants");
        std::filesystem::path p;
        for (const auto& e : *it)
            if (e.is_string()) p /= e.get<std::string>();
        repondre_json(a, texte_chemin(p));
    };
    return g;
}

}  // namespace

std::vector<Greffon> greffons_coeur() { return {application(), evenements(), fenetre(), chemins()}; }

}  // namespace velquin::bureau
