#pragma once
// The one table of everything the page can call.

#include "lib/pont/gestionnaire.hpp"

namespace velquin {

const TableCommandes& table_commandes();

}  // namespace velquin
