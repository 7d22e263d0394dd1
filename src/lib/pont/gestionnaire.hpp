#pragma once
// The one route of page calls: find the row, check its grant, run it.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/pont/appel.hpp"
#include "lib/pont/commande.hpp"
#include "lib/pont/file_synchrone.hpp"
#include "lib/pont/runtime.hpp"

namespace velquin {

struct Etat;

// The rows the page can call, indexed by name. The commands are written at
// the top of the program, where every subsystem is linked; the desktop adds
// its plugin operations.
class TableCommandes {
public:
    explicit TableCommandes(std::vector<Commande> lignes);

    // Finds a row by its exact name (letter case counts).
    const Commande* trouver(std::string_view nom) const;
    std::span<const Commande> commandes() const { return lignes_; }

private:
    std::vector<Commande> lignes_;
    std::unordered_map<std::string_view, const Commande*> index_;
};

// Whether window `fenetre` holds one of `permissions`.
using Permis = std::function<bool(std::string_view fenetre, std::span<const std::string_view> permissions)>;

struct Services {
    std::shared_ptr<Etat> etat;
    Runtime* runtime;
    const TableCommandes* table;
    // Grants of the windows; without it, no row that needs a permission runs.
    Permis permis = {};
    // Where sync calls wait for their bodies; without it, a sync call reads
    // its body on the calling thread.
    std::shared_ptr<FileSynchrone> file_synchrone = {};
};

// "{name} not allowed on window {window}"
std::string appel_refuse(std::string_view nom, std::string_view fenetre);

// Runs or starts the row named by the call, where its mode says. A row whose
// permissions the window lacks is answered with appel_refuse; so is a plugin
// name ("plugin:…") outside the table, as no grant names it; any other
// unknown name is answered "Command {} not found". The body is read whole
// before the owner runs (JSON arguments, or the bytes of a raw-body row),
// unless the row takes its pieces as they come.
void traiter_appel(Appel appel, const Services& services);

}  // namespace velquin
