// The tests link the module's parts in: its table is at hand.

#include "app/differe/module.hpp"

namespace velquin::differe {

Resultat<const Module*> module() { return &table_module(); }

}  // namespace velquin::differe
