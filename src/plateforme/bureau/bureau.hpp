#pragma once
// The running desktop application: configuration, command services, the
// window with its web view, plugins, and the event queue to the pages.
// Every member is touched on the main thread, except `emettre`.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "plateforme/base/coffre_secret.hpp"
#include "plateforme/base/configuration.hpp"
#include "plateforme/base/evenements.hpp"
#include "lib/pont/appel.hpp"
#include "lib/pont/commande.hpp"
#include "lib/pont/gestionnaire.hpp"

namespace velquin::bureau {

class Bureau;

struct Fenetre {
    std::string libelle;
    GtkWidget* fenetre = nullptr;
    WebKitWebView* vue = nullptr;
};

// A plugin: its operations ("plugin:name|op" rows of the table of page
// calls) and its hooks into the web context and the window.
struct Greffon {
    std::vector<Commande> operations;
    std::function<void(Bureau&)> initialiser;  // after the web context exists
    std::function<void(Bureau&, Fenetre&)> preparer_fenetre;
};

// The application as commands see it.
class ApplicationBureau : public Application {
public:
    ApplicationBureau(Bureau& bureau, plateforme::FileEvenements& file) : bureau_(bureau), file_(file) {}
    void emettre(std::string_view evenement, const JsonOrdonne& charge) override;
    void emettre_json(std::string_view evenement, std::string charge_json) override;
    std::filesystem::path dossier_donnees() const override;
    std::filesystem::path dossier_ressources() const override;
    Coffre& coffre() override { return coffre_; }
    Bureau& bureau() const { return bureau_; }

private:
    Bureau& bureau_;
    plateforme::FileEvenements& file_;
    plateforme::CoffreSecret coffre_;
};

class Bureau {
public:
    // `services.table` holds the commands; the plugins' operations join
    // them in the table this application answers from.
    Bureau(plateforme::Configuration configuration, std::vector<Greffon> greffons, Services services,
           std::vector<std::string> arguments, bool automatisation);
    ~Bureau();

    // Creates the web context, the schemes and the configured window.
    // Fails with a description when the display cannot be opened.
    Resultat<Rien> construire();

    // Runs the event loop until the program is quit; the exit status.
    int boucle_evenements();

    // Sends an event to every window, from any thread.
    void emettre(std::string nom, std::string charge_json);

    Fenetre* fenetre_de(WebKitWebView* vue);
    Fenetre* fenetre_nommee(std::string_view libelle);
    Fenetre* fenetre_principale() { return fenetres_.empty() ? nullptr : fenetres_.front().get(); }

    const plateforme::Configuration& configuration() const { return configuration_; }
    const Services& services() const { return services_; }
    std::shared_ptr<ApplicationBureau> application() const { return application_; }
    WebKitWebContext* contexte_web() const { return contexte_; }
    const std::filesystem::path& programme() const { return programme_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    bool automatisation() const { return automatisation_; }

private:
    Fenetre& creer_fenetre();

    plateforme::Configuration configuration_;
    std::vector<Greffon> greffons_;
    TableCommandes table_;
    Services services_;
    std::vector<std::string> arguments_;
    bool automatisation_;
    std::filesystem::path programme_;
    plateforme::FileEvenements evenements_;
    std::shared_ptr<ApplicationBureau> application_;
    WebKitWebContext* contexte_ = nullptr;
    std::vector<std::unique_ptr<Fenetre>> fenetres_;
};

// Schemes of the web context: the application's own (interface files and
// calls) and the local-file one.
void enregistrer_schema_application(Bureau& bureau);
void enregistrer_schema_fichiers(Bureau& bureau);

// Files dropped on the window reach the page as drag-and-drop events.
void brancher_glisser_deposer(Bureau& bureau, Fenetre& fenetre);

// WebDriver sessions: WebKit's automation on the main web view.
void brancher_automatisation(Bureau& bureau);

// The injected page script.
std::string_view script_page();

// The window's default icon (32 x 32), decoded at build time: 8-bit RGBA
// rows `pas` bytes apart.
struct IconeFenetre {
    int largeur;
    int hauteur;
    int pas;
    std::span<const std::uint8_t> pixels;
};
IconeFenetre icone_fenetre();

// The origin of the embedded content.
inline constexpr std::string_view kOrigine = "velquin://localhost";

}  // namespace velquin::bureau
