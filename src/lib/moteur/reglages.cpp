/*
 * Chooses the engine's install-script address, which an environment variable can override.
 */
#include "lib/moteur/reglages.hpp"

#include <cstdlib>

namespace velquin {

std::string adresse_script_installation() {
    if (const char* v = std::getenv("VELQUIN_SCRIPT_CLAUDE"); v != nullptr && *v != '\0') return v;
    return "https://claude.ai/install.sh";
}

}  // namespace velquin
