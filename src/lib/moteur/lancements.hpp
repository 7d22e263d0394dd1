#pragma once
// Creation runs: the engine started in a brand folder, its output streamed
// line by line as events, and its end.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/moteur/etat.hpp"
#include "lib/pont/application.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

// The built-in instructions handed to the engine.
extern const std::string_view systeme_moteur;

// The engine's arguments for one run (20, or 22 with a session to resume).
std::vector<std::string> arguments_moteur(const std::string& message, const std::optional<std::string>& session);

// Starts a run and answers its id.
Resultat<std::string> lancer_creation(Application& app, Etat& etat, const std::string& marque, const std::string& message,
                             const std::optional<std::string>& session);

// Kills a run's engine; the run ends through its output reader.
Rien arreter(Etat& etat, const std::string& run);

using Lancements = SousVerrou<std::map<std::string, ProcessusEnfant>>;

// Reader thread bodies: each owns its pipe end and closes it when done.
void lire_sortie_claude(Application& app, const std::string& run, Descripteur sortie,
                        std::shared_ptr<Lancements> lancements);
void lire_erreurs_claude(Application& app, const std::string& run, Descripteur erreurs);

// Emits {"run":…,"ligne":…}; an emission failure is ignored.
void emettre_ligne(Application& app, std::string_view evenement, const std::string& run, std::string_view ligne);

}  // namespace velquin
