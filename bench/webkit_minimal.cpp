// The floor of the window benchmarks: a minimal GTK + WebKitGTK program with
// a window of the program's size that loads one page from its own scheme and
// answers calls over it, with none of the program's layers. bench_fenetre.py
// runs it beside the program, in the same harness.
//   webkit_minimal                 start-up: prints the first paint time
//   webkit_minimal --automation    the same page, driven by WebKitWebDriver;
//                                  the page's window.velquin.invoke(nom, args)
//                                  posts to the scheme as the program's does
//                                  (bench_fenetre.py, and livraisons in
//                                  bench_page.py); window.mini.invoke posts
//                                  calls as JSON text and window.mini.ecouter
//                                  gets events delivered by evaluate_javascript
//                                  (bench_page.py)
// Calls: "maintenant" answers the time; "lire_fichier" answers the file
// `args.chemin` read and base64-encoded; "sauvegarde_ajouter" reads a raw
// body to its end and answers its size; "livraisons" answers the bytes loaded by
// "reponse_charger" from memory, "livraisons_flux" the same bytes through a
// socket written by a thread. With WEBKIT_MINIMAL_TRACE set, the
// time from each call's arrival to its answer goes to the standard error
// stream.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Horloge = std::chrono::steady_clock;

bool automatisation = false;
WebKitWebView* vue = nullptr;

const char* kPage = R"(<!doctype html><meta charset="utf-8"><title>minimal</title><body>minimal<script>
// The program page's invoke: raw bodies as a typed array with the same
// headers, JSON as text.
window.velquin = {
  async invoke(nom, args, options) {
    const entetes = new Headers((options && options.headers) || {});
    let corps;
    if (ArrayBuffer.isView(args)) {
      corps = args;
      entetes.set('Velquin-Charge', 'brute');
      entetes.set('Velquin-Taille', String(args.byteLength));
    } else {
      corps = nom === 'lire_fichier' || nom === 'reponse_charger' ? args.chemin : JSON.stringify(args === undefined ? {} : args);
      entetes.set('Velquin-Charge', 'json');
    }
    const r = await fetch('mini://localhost/ipc/' + encodeURIComponent(nom), {method: 'POST', body: corps, headers: entetes});
    const t = await r.text();
    if (!r.ok) throw t;
    return t === '' ? null : JSON.parse(t);
  },
};
// What bench_page.py drives: the same calls as the program's page, posted
// as JSON text, and one listener of the events.
let ecouteur = null;
window.mini = {
  invoke: async (nom, args) => {
    const r = await fetch('mini://localhost/ipc/' + nom, {method: 'POST', body: JSON.stringify(args === undefined ? {} : args)});
    return JSON.parse(await r.text());
  },
  ecouter: (f) => { ecouteur = f; },
};
window.__mini_recevoir = (lot) => { for (const e of lot) ecouteur && ecouteur(e); };
document.body.dataset.pret = '1';
</script>)";

// The events floor: the lines of a file read from a `cat` child's pipe in
// 8 KiB pieces on a thread of their own, each as {"run","ligne"}, handed to
// the page in one script per main-loop turn.
struct Evenements {
    std::mutex verrou;
    std::string lot;  // the elements of the pending array, comma-separated
    bool planifie = false;
};
Evenements evenements;

void ajouter_chaine(std::string& s, std::string_view t) {
    s += '"';
    std::size_t debut = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        s.append(t.data() + debut, i - debut);
        char u[8];
        if (c == '"' || c == '\\') std::snprintf(u, sizeof u, "\\%c", c);
        else std::snprintf(u, sizeof u, "\\u%04x", c);
        s += u;
        debut = i + 1;
    }
    s.append(t.data() + debut, t.size() - debut);
    s += '"';
}

gboolean vider_evenements(gpointer) {
    std::string script;
    {
        std::lock_guard l(evenements.verrou);
        script = "__mini_recevoir([" + evenements.lot + "]);";
        evenements.lot.clear();
        evenements.planifie = false;
    }
    webkit_web_view_evaluate_javascript(vue, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    return G_SOURCE_REMOVE;
}

void pousser(std::string_view ligne) {
    // The same payload as the program's: a run id of 36 characters.
    std::string e = "{\"run\":\"6f1c2a9e-0b7d-4c1e-9a51-3d2f0e8b7c44\",\"ligne\":";
    ajouter_chaine(e, ligne);
    e += '}';
    std::lock_guard l(evenements.verrou);
    if (!evenements.lot.empty()) evenements.lot += ',';
    evenements.lot += e;
    if (!evenements.planifie) {
        evenements.planifie = true;
        g_idle_add(vider_evenements, nullptr);
    }
}

void lire_lignes(std::string fichier) {
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tube[1], 1);
    const char* argv[] = {"cat", fichier.c_str(), nullptr};
    pid_t pid = 0;
    posix_spawnp(&pid, "cat", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(tube[1]);
    std::string reste;
    char tampon[8192];
    ssize_t n;
    while ((n = ::read(tube[0], tampon, sizeof tampon)) > 0) {
        reste.append(tampon, static_cast<std::size_t>(n));
        std::size_t debut = 0, fin;
        while ((fin = reste.find('\n', debut)) != std::string::npos) {
            pousser(std::string_view(reste).substr(debut, fin - debut));
            debut = fin + 1;
        }
        reste.erase(0, debut);
    }
    if (!reste.empty()) pousser(reste);
    ::close(tube[0]);
    ::waitpid(pid, nullptr, 0);
}

void repondre(WebKitURISchemeRequest* req, std::string corps, const char* type) {
    auto* garde = new std::string(std::move(corps));
    GBytes* octets = g_bytes_new_with_free_func(garde->data(), garde->size(),
                                                [](gpointer p) { delete static_cast<std::string*>(p); }, garde);
    GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
    WebKitURISchemeResponse* rep = webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(octets)));
    webkit_uri_scheme_response_set_content_type(rep, type);
    webkit_uri_scheme_request_finish_with_response(req, rep);
    g_object_unref(rep);
    g_object_unref(flux);
    g_bytes_unref(octets);
}

std::string corps(WebKitURISchemeRequest* req) {
    std::string s;
    GInputStream* flux = webkit_uri_scheme_request_get_http_body(req);
    if (flux == nullptr) return s;
    char tampon[65536];
    gssize n;
    while ((n = g_input_stream_read(flux, tampon, sizeof tampon, nullptr, nullptr)) > 0) s.append(tampon, n);
    g_object_unref(flux);
    return s;
}

// A raw body read to its end as the program reads one: asynchronous reads
// of up to 1 MiB from the window's main loop (into one buffer, dropped);
// the answer, the number of bytes read, goes once the stream ends.
struct LectureBrute {
    WebKitURISchemeRequest* requete;
    GInputStream* flux;
    std::string tampon = std::string(std::size_t{1} << 20, '\0');
    Horloge::time_point arrivee;
    std::size_t total = 0;
};

void brut_lu(GObject* source, GAsyncResult* resultat, gpointer donnees) {
    auto* l = static_cast<LectureBrute*>(donnees);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), resultat, nullptr);
    if (n > 0) {
        l->total += static_cast<std::size_t>(n);
        g_input_stream_read_async(l->flux, l->tampon.data(), l->tampon.size(), G_PRIORITY_DEFAULT, nullptr, brut_lu,
                                  l);
        return;
    }
    repondre(l->requete, std::to_string(l->total), "application/json");
    if (std::getenv("WEBKIT_MINIMAL_TRACE") != nullptr)
        std::fprintf(stderr, "mini: ipc brut reponse %.0f us\n",
                     std::chrono::duration<double, std::micro>(Horloge::now() - l->arrivee).count());
    g_object_unref(l->flux);
    g_object_unref(l->requete);
    delete l;
}

// The answer `livraisons` gives: bytes captured from the program once,
// loaded by "reponse_charger" (its body is the file's path).
std::string reponse_captee;

void schema(WebKitURISchemeRequest* req, gpointer) {
    auto arrivee = Horloge::now();
    std::string chemin = webkit_uri_scheme_request_get_path(req);
    if (chemin == "/ipc/sauvegarde_ajouter") {
        GInputStream* flux = webkit_uri_scheme_request_get_http_body(req);
        if (flux == nullptr) {
            repondre(req, "null", "application/json");
            return;
        }
        auto* l = new LectureBrute{static_cast<WebKitURISchemeRequest*>(g_object_ref(req)), flux};
        l->arrivee = arrivee;
        g_input_stream_read_async(flux, l->tampon.data(), l->tampon.size(), G_PRIORITY_DEFAULT, nullptr, brut_lu, l);
        return;
    }
    if (chemin == "/ipc/reponse_charger") {
        gchar* contenu = nullptr;
        gsize n = 0;
        if (g_file_get_contents(corps(req).c_str(), &contenu, &n, nullptr)) {
            reponse_captee.assign(contenu, n);
            g_free(contenu);
        }
        repondre(req, std::to_string(reponse_captee.size()), "application/json");
    } else if (chemin == "/ipc/livraisons") {
        corps(req);
        // Served from memory as it is, no copy.
        GBytes* octets = g_bytes_new_static(reponse_captee.data(), reponse_captee.size());
        GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
        WebKitURISchemeResponse* rep = webkit_uri_scheme_response_new(flux, static_cast<gint64>(reponse_captee.size()));
        webkit_uri_scheme_response_set_content_type(rep, "application/json");
        webkit_uri_scheme_request_finish_with_response(req, rep);
        g_object_unref(rep);
        g_object_unref(flux);
        g_bytes_unref(octets);
    } else if (chemin == "/ipc/livraisons_flux") {
        // The same bytes through a socket that a thread writes, as a stream
        // of unknown length.
        corps(req);
        int paire[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paire) != 0) {
            repondre(req, reponse_captee, "application/json");
            return;
        }
        GInputStream* flux = g_unix_input_stream_new(paire[0], TRUE);
        WebKitURISchemeResponse* rep = webkit_uri_scheme_response_new(flux, -1);
        webkit_uri_scheme_response_set_content_type(rep, "application/json");
        webkit_uri_scheme_request_finish_with_response(req, rep);
        g_object_unref(rep);
        g_object_unref(flux);
        std::thread([fd = paire[1]] {
            std::string_view reste = reponse_captee;
            while (!reste.empty()) {
                ssize_t n = ::send(fd, reste.data(), std::min<std::size_t>(reste.size(), 65536), MSG_NOSIGNAL);
                if (n <= 0) break;
                reste.remove_prefix(static_cast<std::size_t>(n));
            }
            ::close(fd);
        }).detach();
    } else if (chemin == "/ipc/maintenant") {
        corps(req);
        repondre(req, std::to_string(std::time(nullptr)), "application/json");
    } else if (chemin == "/ipc/lire_fichier") {
        gchar* contenu = nullptr;
        gsize n = 0;
        std::string reponse = "null";
        if (g_file_get_contents(corps(req).c_str(), &contenu, &n, nullptr)) {
            gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(contenu), n);
            reponse = std::string("\"") + b64 + "\"";
            g_free(b64);
            g_free(contenu);
        }
        repondre(req, std::move(reponse), "application/json");
    } else if (chemin == "/ipc/journal") {
        corps(req);
        repondre(req, "null", "application/json");
    } else if (chemin == "/ipc/evenements") {
        // {"fichier":"<path>"}: the path as written by JSON.stringify, plain ASCII.
        std::string c = corps(req);
        auto debut = c.find(":\"") + 2;
        std::thread(lire_lignes, c.substr(debut, c.rfind('"') - debut)).detach();
        repondre(req, "null", "application/json");
    } else {
        repondre(req, kPage, "text/html");
    }
    if (std::getenv("WEBKIT_MINIMAL_TRACE") != nullptr)
        std::fprintf(stderr, "mini: ipc %s reponse %.0f us\n", chemin.c_str(),
                     std::chrono::duration<double, std::micro>(Horloge::now() - arrivee).count());
}

void charge(WebKitWebView* vue, WebKitLoadEvent evenement, gpointer) {
    if (evenement != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(vue, reinterpret_cast<gpointer>(charge), nullptr);
    const char* js =
        "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame("
        "() => r(performance.timeOrigin + performance.now()))));";
    webkit_web_view_call_async_javascript_function(
        vue, js, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer) {
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
            if (v == nullptr) return;
            std::fprintf(stderr, "mini: premiere peinture %.0f\n", jsc_value_to_double(v));
            g_object_unref(v);
        },
        nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) automatisation = true;
    WebKitWebContext* contexte = webkit_web_context_get_default();
    WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte);
    webkit_security_manager_register_uri_scheme_as_secure(securite, "mini");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, "mini");
    webkit_web_context_register_uri_scheme(contexte, "mini", schema, nullptr, nullptr);
    if (automatisation) {
        webkit_web_context_set_automation_allowed(contexte, TRUE);
        g_signal_connect(contexte, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return vue; }),
                                              nullptr);
                         }),
                         nullptr);
    }

    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1320, 860);
    vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte, "is-controlled-by-automation",
                                       automatisation ? TRUE : FALSE, nullptr));
    gtk_container_add(GTK_CONTAINER(fenetre), GTK_WIDGET(vue));
    g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(vue, "load-changed", G_CALLBACK(charge), nullptr);
    webkit_web_view_load_uri(vue, "mini://localhost/");
    gtk_widget_show_all(fenetre);
    gtk_main();
    return 0;
}
