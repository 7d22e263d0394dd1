// Test helper: a user's pointer and keyboard through XTest.
//   source_glisser <x> <y> <file>...     drags the files onto that point
//   source_glisser touche <x> <y> <key>  moves the pointer there, presses the key
//   source_glisser souris <x1> <y1> <x2> <y2>  drags with the main button from one point to the other

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Glisse {
    Display* x;
    int depart_x = 1600, depart_y = 200;
    int cible_x, cible_y;
    int etape = 0;
    std::vector<std::string> uris;
};

constexpr int kEtapes = 40;

gboolean avancer(gpointer p) {
    auto& g = *static_cast<Glisse*>(p);
    if (g.etape == 0) {
        XTestFakeMotionEvent(g.x, -1, g.depart_x, g.depart_y, 0);
        XTestFakeButtonEvent(g.x, 1, True, 0);
    } else if (g.etape <= kEtapes) {
        int px = g.depart_x + (g.cible_x - g.depart_x) * g.etape / kEtapes;
        int py = g.depart_y + (g.cible_y - g.depart_y) * g.etape / kEtapes;
        XTestFakeMotionEvent(g.x, -1, px, py, 0);
    } else if (g.etape == kEtapes + 5) {
        XTestFakeButtonEvent(g.x, 1, False, 0);
    } else if (g.etape == kEtapes + 40) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    XFlush(g.x);
    ++g.etape;
    return G_SOURCE_CONTINUE;
}

void donnees(GtkWidget*, GdkDragContext*, GtkSelectionData* sel, guint, guint, gpointer p) {
    auto& g = *static_cast<Glisse*>(p);
    std::vector<gchar*> liste;
    for (auto& u : g.uris) liste.push_back(u.data());
    liste.push_back(nullptr);
    gtk_selection_data_set_uris(sel, liste.data());
}

}  // namespace

int touche(int argc, char** argv) {
    if (argc != 5) return 2;
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return 1;
    XTestFakeMotionEvent(x, -1, std::atoi(argv[2]), std::atoi(argv[3]), 0);
    XSync(x, False);
    g_usleep(300 * 1000);
    // Focus the window under the pointer, as a window manager would.
    Window racine, enfant;
    int rx, ry, wx, wy;
    unsigned masque;
    XQueryPointer(x, DefaultRootWindow(x), &racine, &enfant, &rx, &ry, &wx, &wy, &masque);
    if (enfant != None) XSetInputFocus(x, enfant, RevertToPointerRoot, CurrentTime);
    XSync(x, False);
    g_usleep(200 * 1000);
    KeyCode code = XKeysymToKeycode(x, XStringToKeysym(argv[4]));
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 20);
    XSync(x, False);
    XCloseDisplay(x);
    return 0;
}

int souris(int argc, char** argv) {
    if (argc != 6) return 2;
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return 1;
    int x1 = std::atoi(argv[2]), y1 = std::atoi(argv[3]), x2 = std::atoi(argv[4]), y2 = std::atoi(argv[5]);
    XTestFakeMotionEvent(x, -1, x1, y1, 0);
    XSync(x, False);
    g_usleep(200 * 1000);
    XTestFakeButtonEvent(x, 1, True, 0);
    XSync(x, False);
    for (int i = 1; i <= kEtapes; ++i) {
        g_usleep(25 * 1000);
        XTestFakeMotionEvent(x, -1, x1 + (x2 - x1) * i / kEtapes, y1 + (y2 - y1) * i / kEtapes, 0);
        XSync(x, False);
    }
    g_usleep(200 * 1000);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    g_usleep(300 * 1000);
    XCloseDisplay(x);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "touche") return touche(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "souris") return souris(argc, argv);
    gtk_init(&argc, &argv);
    if (argc < 4) return 2;
    Glisse g;
    g.x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    g.cible_x = std::atoi(argv[1]);
    g.cible_y = std::atoi(argv[2]);
    for (int i = 3; i < argc; ++i) {
        gchar* u = g_filename_to_uri(argv[i], nullptr, nullptr);
        g.uris.emplace_back(u);
        g_free(u);
    }
    GtkWidget* w = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(w), g.depart_x - 100, g.depart_y - 100);
    gtk_window_set_default_size(GTK_WINDOW(w), 200, 200);
    GtkWidget* boite = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(w), boite);
    GtkTargetEntry cible{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(boite, GDK_BUTTON1_MASK, &cible, 1, GDK_ACTION_COPY);
    g_signal_connect(boite, "drag-data-get", G_CALLBACK(donnees), &g);
    gtk_widget_show_all(w);
    g_timeout_add(500, [](gpointer p) -> gboolean {
        g_timeout_add(25, avancer, p);
        return G_SOURCE_REMOVE;
    }, &g);
    gtk_main();
    return 0;
}
