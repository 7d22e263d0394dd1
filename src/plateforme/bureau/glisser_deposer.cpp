// Files dragged onto the window reach the page as events:
// "velquin://drag-enter" {paths, position}, "velquin://drag-over" {position},
// "velquin://drag-drop" {paths, position}, "velquin://drag-leave" null.

#include <memory>

#include "lib/fichiers/chemins.hpp"
#include "plateforme/base/tenu.hpp"
#include "plateforme/bureau/bureau.hpp"
#include "lib/pont/commande.hpp"

namespace velquin::bureau {

namespace {

struct Glisser {
    Bureau* bureau;
    bool dedans = false;
    bool depot = false;
    int x = 0, y = 0;
    guint depart = 0;  // pending leave
};

JsonOrdonne position(const Glisser& g) { return JsonOrdonne{{"x", g.x}, {"y", g.y}}; }

// A drag that starts inside the program (the page's own HTML5 drags) is
// left to the web view.
bool interne(GdkDragContext* ctx) { return gtk_drag_get_source_widget(ctx) != nullptr; }

void emettre(Glisser& g, const char* nom, const JsonOrdonne& charge) {
    g.bureau->emettre(nom, json_compact(charge));
}

void demander_donnees(GtkWidget* w, GdkDragContext* ctx, guint temps) {
    gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), temps);
}

// The pointer is over the window again: a pending leave no longer applies.
void suivre(Glisser& g, gint x, gint y) {
    if (g.depart != 0) {
        g_source_remove(g.depart);
        g.depart = 0;
    }
    g.x = x, g.y = y;
}

gboolean mouvement(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint temps, gpointer p) {
    if (interne(ctx)) return FALSE;
    auto& g = *static_cast<Glisser*>(p);
    suivre(g, x, y);
    if (!g.dedans) {
        g.dedans = true;
        demander_donnees(w, ctx, temps);
    } else {
        emettre(g, "velquin://drag-over", JsonOrdonne{{"position", position(g)}});
    }
    gdk_drag_status(ctx, GDK_ACTION_COPY, temps);
    return TRUE;
}

gboolean depot(GtkWidget* w, GdkDragContext* ctx, gint x, gint y, guint temps, gpointer p) {
    if (interne(ctx)) return FALSE;
    auto& g = *static_cast<Glisser*>(p);
    suivre(g, x, y);
    g.depot = true;
    demander_donnees(w, ctx, temps);
    return TRUE;
}

void donnees(GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* sel, guint, guint temps, gpointer p) {
    if (interne(ctx)) return;
    auto& g = *static_cast<Glisser*>(p);
    // The data was asked for here; the web view's own handler must not see it.
    g_signal_stop_emission_by_name(w, "drag-data-received");
    JsonOrdonne chemins = JsonOrdonne::array();
    plateforme::Tenu<gchar*, &g_strfreev> uris(gtk_selection_data_get_uris(sel));
    if (uris)
        for (gchar** u = uris.get(); *u != nullptr; ++u)
            if (plateforme::TexteG f(g_filename_from_uri(*u, nullptr, nullptr)); f)
                chemins.push_back(texte_chemin(f.get()));
    if (g.depot) {
        emettre(g, "velquin://drag-drop", JsonOrdonne{{"paths", chemins}, {"position", position(g)}});
        gtk_drag_finish(ctx, TRUE, FALSE, temps);
        g.depot = false;
        g.dedans = false;
    } else {
        emettre(g, "velquin://drag-enter", JsonOrdonne{{"paths", chemins}, {"position", position(g)}});
    }
}

void sortie(GtkWidget* w, GdkDragContext* ctx, guint, gpointer p) {
    if (interne(ctx)) return;
    auto& g = *static_cast<Glisser*>(p);
    // The web view never saw this drag enter; it must not see it leave.
    g_signal_stop_emission_by_name(w, "drag-leave");
    // GTK sends leave before drop too: report it only if no drop follows.
    if (g.depart != 0) g_source_remove(g.depart);
    g.depart = g_timeout_add(50, [](gpointer q) -> gboolean {
        auto& g = *static_cast<Glisser*>(q);
        g.depart = 0;
        if (!g.depot && g.dedans) {
            g.dedans = false;
            emettre(g, "velquin://drag-leave", nullptr);
        }
        return G_SOURCE_REMOVE;
    }, p);
}

}  // namespace

void brancher_glisser_deposer(Bureau& bureau, Fenetre& fenetre) {
    auto* g = new Glisser{&bureau};
    GtkWidget* w = GTK_WIDGET(fenetre.vue);
    g_object_set_data_full(G_OBJECT(w), "velquin-glisser", g, [](gpointer p) { delete static_cast<Glisser*>(p); });
    g_signal_connect(w, "drag-motion", G_CALLBACK(mouvement), g);
    g_signal_connect(w, "drag-drop", G_CALLBACK(depot), g);
    g_signal_connect(w, "drag-data-received", G_CALLBACK(donnees), g);
    g_signal_connect(w, "drag-leave", G_CALLBACK(sortie), g);
}

}  // namespace velquin::bureau
