#pragma once
// The one handler of all command calls.

#include <memory>
#include <span>
#include <string_view>

#include "etat.hpp"
#include "pont/appel.hpp"
#include "pont/commande.hpp"
#include "pont/runtime.hpp"

namespace velquin {

// The command table: every command reachable from the interface.
std::span<const Commande> table_commandes();

// Finds a command by its exact name (letter case counts).
const Commande* trouver_commande(std::string_view nom);

struct Services {
    std::shared_ptr<Etat> etat;
    Runtime* runtime;
};

// Runs or starts the command and returns true; false for a name outside the
// table, and the call is left unanswered.
bool gestionnaire_commandes(Appel appel, const Services& services);

// gestionnaire_commandes, answering "Command {} not found" for unknown names.
void traiter_appel(Appel appel, const Services& services);

}  // namespace velquin
