#pragma once
// The one handler of all command calls.

#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

#include "lib/pont/etat.hpp"
#include "lib/pont/appel.hpp"
#include "lib/pont/commande.hpp"
#include "lib/pont/runtime.hpp"

namespace velquin {

// A command table indexed by name. The table itself is written at the top
// of the program, where every subsystem is linked.
class TableCommandes {
public:
    explicit TableCommandes(std::span<const Commande> commandes);

    // Finds a command by its exact name (letter case counts).
    const Commande* trouver(std::string_view nom) const;
    std::span<const Commande> commandes() const { return commandes_; }

private:
    std::span<const Commande> commandes_;
    std::unordered_map<std::string_view, const Commande*> index_;
};

struct Services {
    std::shared_ptr<Etat> etat;
    Runtime* runtime;
    const TableCommandes* table;
};

// Runs or starts the command and returns true; false for a name outside the
// table, and the call is left unanswered.
bool gestionnaire_commandes(Appel appel, const Services& services);

// gestionnaire_commandes, answering "Command {} not found" for unknown names.
void traiter_appel(Appel appel, const Services& services);

}  // namespace velquin
