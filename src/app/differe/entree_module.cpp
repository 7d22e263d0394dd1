// The module's one exported symbol: its table of entry points.

#include "app/differe/module.hpp"

extern "C" __attribute__((visibility("default"))) const velquin::differe::Module* velquin_module_differe() {
    return &velquin::differe::table_module();
}
