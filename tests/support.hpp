#pragma once
// Shared test fixtures: temporary folders, environment overrides, a headless
// application and a synchronous way to call a command through the bridge.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/table_commandes.hpp"
#include "lib/moteur/etat.hpp"
#include "lib/pont/application.hpp"
#include "lib/pont/coffre.hpp"
#include "lib/pont/gestionnaire.hpp"
#include "lib/pont/runtime.hpp"

namespace velquin::test {

// A fresh folder removed at the end of the test.
class DossierTemporaire {
public:
    DossierTemporaire();
    ~DossierTemporaire();
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;
    const std::filesystem::path& chemin() const { return chemin_; }
    std::filesystem::path operator/(const std::string& s) const { return chemin_ / s; }

private:
    std::filesystem::path chemin_;
};

// Sets (or unsets, with nullopt) an environment variable for one scope.
class Variable {
public:
    Variable(std::string nom, std::optional<std::string> valeur);
    ~Variable();

private:
    std::string nom_;
    std::optional<std::string> ancienne_;
};

struct EvenementRecu {
    std::string nom;
    std::string charge;  // compact JSON
};

// An application without a window: records every emitted event. Its secure
// storage is kept in memory unless a test hands it another.
class ApplicationTest : public Application {
public:
    explicit ApplicationTest(std::filesystem::path donnees = {}, std::filesystem::path ressources = {},
                             std::shared_ptr<Coffre> coffre = nullptr);
    void emettre(std::string_view evenement, const JsonOrdonne& charge) override;
    void emettre_json(std::string_view evenement, std::string charge_json) override;
    std::filesystem::path dossier_donnees() const override { return donnees_; }
    std::filesystem::path dossier_ressources() const override { return ressources_; }
    Coffre& coffre() override { return *coffre_; }

    std::vector<EvenementRecu> evenements() const;
    // Waits until an event of that name has arrived (or the delay ends).
    bool attendre(const std::string& nom, int secondes = 20) const;

private:
    std::filesystem::path donnees_, ressources_;
    std::shared_ptr<Coffre> coffre_;
    mutable std::mutex verrou_;
    mutable std::condition_variable cv_;
    std::vector<EvenementRecu> evenements_;
};

// The bridge with its own runtime and state.
class Pont {
public:
    Pont();
    explicit Pont(std::shared_ptr<ApplicationTest> app);

    // Calls a command and waits for its one answer.
    Reponse appeler(const std::string& commande, const Json& charge = Json::object());
    Reponse appeler_brut(const std::string& commande, Octets octets, Entetes entetes = {});
    Reponse appeler(const std::string& commande, Charge charge, Entetes entetes);
    Reponse appeler(const std::string& commande, Requete requete);

    ApplicationTest& application() { return *app_; }
    Etat& etat() { return *etat_; }
    Runtime& runtime() { return runtime_; }
    Services services() { return {etat_, &runtime_, &table_commandes()}; }
    std::shared_ptr<ApplicationTest> partage() { return app_; }

private:
    std::shared_ptr<ApplicationTest> app_;
    std::shared_ptr<Etat> etat_ = std::make_shared<Etat>();
    Runtime runtime_{4, 4};
};

// A string as a JSON string literal, quotes and escapes included.
inline std::string chaine(const std::string& s) { return Json(s).dump(); }

std::string lire_tout(const std::filesystem::path& p);
void ecrire_tout(const std::filesystem::path& p, const std::string& contenu);
// The bytes of every regular file below a folder (0 when it is missing).
std::uint64_t octets_sous(const std::filesystem::path& dossier);

// Runs a shell command line; returns its exit status and standard output.
std::pair<int, std::string> shell(const std::string& ligne);

}  // namespace velquin::test
