/*
 * Runs the desktop application on GTK and WebKitGTK. The constructor merges the command table with
 * the plugins' operations and sets up the event queue. construire initialises GTK, the web
 * context, its schemes and plugins, then the configured window, and boucle_evenements runs the GTK
 * main loop. Events pushed from any thread go into the queue, and each batch becomes one script
 * evaluated in every window.
 */
#include "plateforme/bureau/bureau.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "plateforme/base/application_locale.hpp"
#include "plateforme/base/fil_principal.hpp"
#include "lib/pont/commande.hpp"
#include "plateforme/base/permissions.hpp"
#include "plateforme/base/tenu.hpp"

namespace velquin::bureau {

namespace {

// The commands, then every plugin's operations.
std::vector<Commande> lignes(const TableCommandes& commandes, const std::vector<Greffon>& greffons) {
    // Commands come first, then each plugin's operations in plugin order.
    std::vector<Commande> r(commandes.commandes().begin(), commandes.commandes().end());
    for (const auto& g : greffons) r.insert(r.end(), g.operations.begin(), g.operations.end());
    return r;
}

}  // namespace

// The payload is serialised to compact JSON here, while emettre_json takes text that is already
// serialised.
void ApplicationBureau::emettre(std::string_view evenement, const JsonOrdonne& charge) {
    file_.pousser(std::string(evenement), json_compact(charge));
}

void ApplicationBureau::emettre_json(std::string_view evenement, std::string charge_json) {
    file_.pousser(std::string(evenement), std::move(charge_json));
}

std::filesystem::path ApplicationBureau::dossier_donnees() const { return dossier_donnees_application(); }
std::filesystem::path ApplicationBureau::dossier_ressources() const { return dossier_ressources_application(); }

// Members are initialised in declaration order. greffons_ and table_ come before services_, so
// table_ is built from the plugins already moved in and from the caller's table while the
// parameter services is still intact. evenements_ precedes application_, which keeps a reference
// to it.
Bureau::Bureau(plateforme::Configuration configuration, std::vector<Greffon> greffons, Services services,
               std::vector<std::string> arguments, bool automatisation)
    : configuration_(std::move(configuration)),
      greffons_(std::move(greffons)),
      table_(lignes(*services.table, greffons_)),
      services_(std::move(services)),
      arguments_(std::move(arguments)),
      automatisation_(automatisation),
      evenements_([this](const std::deque<plateforme::Evenement>& lot) {
          // Each batch becomes one script, evaluated in every window with no callback, so its
          // results and errors are dropped.
          std::string script = plateforme::script_distribution(lot);
          for (const auto& f : fenetres_)
              webkit_web_view_evaluate_javascript(f->vue, script.data(), static_cast<gssize>(script.size()), nullptr,
                                                  nullptr, nullptr, nullptr, nullptr);
      }),
      application_(std::make_shared<ApplicationBureau>(*this, evenements_)) {
    // From here calls are answered from the merged table, not from the table passed in.
    services_.table = &table_;
    // Every call reaching the table comes from a window showing the local content.
    services_.permis = [this](std::string_view fenetre, std::span<const std::string_view> requises) {
        return plateforme::appel_permis(configuration_.autorisations, fenetre, true, requises);
    };
    // Sync calls whose bodies are still arriving come back to the window's thread.
    services_.file_synchrone = std::make_shared<FileSynchrone>(plateforme::sur_fil_principal);
    // With an error code, a failed read leaves programme_ empty instead of throwing.
    std::error_code ec;
    programme_ = std::filesystem::read_symlink("/proc/self/exe", ec);
}

Bureau::~Bureau() = default;

void Bureau::emettre(std::string nom, std::string charge_json) { evenements_.pousser(std::move(nom), std::move(charge_json)); }

// Linear search; null when no window shows this view.
Fenetre* Bureau::fenetre_de(WebKitWebView* vue) {
    for (auto& f : fenetres_)
        if (f->vue == vue) return f.get();
    return nullptr;
}

// The first window with this label wins; null if none has it.
Fenetre* Bureau::fenetre_nommee(std::string_view libelle) {
    for (auto& f : fenetres_)
        if (f->libelle == libelle) return f.get();
    return nullptr;
}

namespace {

// The icon's pixels are built in: no image loader runs (nor the content
// type guess that reads the shared MIME database).
void definir_icone() {
    const auto icone = icone_fenetre();
    // The pixels are borrowed, not copied, since no destroy function is given; with alpha and 8
    // bits per sample, each pixel takes four bytes.
    plateforme::ObjetG<GdkPixbuf> image(gdk_pixbuf_new_from_data(icone.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                                  icone.largeur, icone.hauteur, icone.pas, nullptr,
                                                                  nullptr));
    if (image) gtk_window_set_default_icon(image.get());
}

// With VELQUIN_TRACE_DEMARRAGE set, the time of the first frame painted
// after the entry page loaded goes to the standard error stream
// (milliseconds since 1970; benchmarks).
void tracer_premiere_peinture(WebKitWebView* vue, WebKitLoadEvent evenement, gpointer) {
    if (evenement != WEBKIT_LOAD_FINISHED) return;
    // The handler disconnects itself at the first finished load, so only one time is ever printed.
    g_signal_handlers_disconnect_by_func(vue, reinterpret_cast<gpointer>(tracer_premiere_peinture), nullptr);
    // The promise resolves in the callback of a second animation frame, after one frame has been
    // produced, with the time in milliseconds since the epoch.
    const char* corps =
        "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame("
        "() => r(performance.timeOrigin + performance.now()))));";
    webkit_web_view_call_async_javascript_function(
        vue, corps, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer) {
            plateforme::ObjetG<JSCValue> v(
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, nullptr));
            // No error is asked for, so a failed call prints nothing.
            if (v) std::fprintf(stderr, "velquin: premiere peinture %.0f\n", jsc_value_to_double(v.get()));
        },
        nullptr);
}

}  // namespace

Resultat<Rien> Bureau::construire() {
    // The program and application names are set before GTK is initialised.
    g_set_prgname(configuration_.identifiant.c_str());
    g_set_application_name(configuration_.nom_produit.c_str());
    plateforme::ErreurG err;
    // No command-line arguments reach GTK; when it fails without a GError, the fixed message is
    // used.
    if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, err.adresse()))
        return erreur(err ? err->message : "cannot open display");
    auto donnees = dossier_donnees_application() / "webkit";
    auto cache = dossier_donnees_application() / "webkit-cache";
    plateforme::ObjetG<WebKitWebsiteDataManager> gestion(webkit_website_data_manager_new(
        "base-data-directory", donnees.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    contexte_ = webkit_web_context_new_with_website_data_manager(gestion.get());
    webkit_web_context_set_cache_model(contexte_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte_);
    // Both schemes are marked secure and CORS-enabled before their handlers are registered.
    for (const char* schema : {"velquin", "asset"}) {
        webkit_security_manager_register_uri_scheme_as_secure(securite, schema);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, schema);
    }
    enregistrer_schema_application(*this);
    enregistrer_schema_fichiers(*this);
    // Plugin initialisers run in order after the schemes and before any window exists; window
    // hooks come later through preparer_fenetre.
    for (auto& g : greffons_)
        if (g.initialiser) g.initialiser(*this);
    if (automatisation_) brancher_automatisation(*this);
    definir_icone();
    // Once GTK has started, construire always succeeds.
    creer_fenetre();
    return Rien{};
}

Fenetre& Bureau::creer_fenetre() {
    const auto& cf = configuration_.fenetre;
    auto f = std::make_unique<Fenetre>();
    f->libelle = cf.libelle;

    plateforme::ObjetG<WebKitUserContentManager> contenu(webkit_user_content_manager_new());
    // The page script goes into the top frame at document start, before any script of the page
    // itself.
    auto script = script_page();
    std::string source(script);
    plateforme::Tenu<WebKitUserScript, &webkit_user_script_unref> us(webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
        nullptr));
    webkit_user_content_manager_add_script(contenu.get(), us.get());

    plateforme::ObjetG<WebKitSettings> reglages(webkit_settings_new());
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(reglages.get(), TRUE);
#endif
    webkit_settings_set_enable_back_forward_navigation_gestures(reglages.get(), FALSE);
    f->vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_, "user-content-manager",
                                          contenu.get(), "settings", reglages.get(), "is-controlled-by-automation",
                                          automatisation_ ? TRUE : FALSE, nullptr));
    // Channels go from 0–255 to 0–1: a red of 255 becomes 1.0, and 51 becomes 0.2.
    GdkRGBA fond{cf.fond.rouge / 255.0, cf.fond.vert / 255.0, cf.fond.bleu / 255.0, cf.fond.alpha / 255.0};
    webkit_web_view_set_background_color(f->vue, &fond);

    f->fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(f->fenetre);
    gtk_window_set_title(w, cf.titre.c_str());
    gtk_window_set_default_size(w, cf.largeur, cf.hauteur);
    GdkGeometry geo{};
    geo.min_width = cf.largeur_min;
    geo.min_height = cf.hauteur_min;
    gtk_window_set_geometry_hints(w, nullptr, &geo, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(w, cf.redimensionnable);
    gtk_window_set_decorated(w, cf.decoree);
    gtk_window_set_position(w, cf.centree ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);

    plateforme::ObjetG<GtkCssProvider> css(gtk_css_provider_new());
    char regle[96];
    // The window gets the web view's background colour, e.g. red, green and blue of 30 give
    // "#1E1E1E"; the alpha is not used.
    std::snprintf(regle, sizeof regle, "window { background-color: #%02X%02X%02X; }", cf.fond.rouge, cf.fond.vert,
                  cf.fond.bleu);
    gtk_css_provider_load_from_data(css.get(), regle, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(f->fenetre), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    gtk_container_add(GTK_CONTAINER(f->fenetre), GTK_WIDGET(f->vue));
    // Destroying any window made here quits the main loop.
    g_signal_connect(f->fenetre, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

    // The reference stays valid after the move: the Fenetre lives on the heap, and growing
    // fenetres_ moves only its pointer.
    Fenetre& ref = *f;
    fenetres_.push_back(std::move(f));
    // Plugin hooks run once the window is in fenetres_, so fenetre_de and fenetre_principale find
    // it, and before the first page load.
    for (auto& g : greffons_)
        if (g.preparer_fenetre) g.preparer_fenetre(*this, ref);
    if (cf.glisser_deposer) brancher_glisser_deposer(*this, ref);
    if (std::getenv("VELQUIN_TRACE_DEMARRAGE") != nullptr)
        g_signal_connect(ref.vue, "load-changed", G_CALLBACK(tracer_premiere_peinture), nullptr);

    std::string adresse = std::string(kOrigine) + "/";
    if (cf.contenu != "index.html") adresse += cf.contenu;
    webkit_web_view_load_uri(ref.vue, adresse.c_str());
    if (cf.visible) gtk_widget_show_all(ref.fenetre);
    if (cf.focalisee) {
        gtk_window_present(w);
        gtk_widget_grab_focus(GTK_WIDGET(ref.vue));
    }
    return ref;
}

int Bureau::boucle_evenements() {
    // Blocks until gtk_main_quit; the status is always 0.
    gtk_main();
    return 0;
}

}  // namespace velquin::bureau
