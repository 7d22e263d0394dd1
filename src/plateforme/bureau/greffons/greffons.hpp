#pragma once
// The plugins of the program.

#include <vector>

#include "plateforme/bureau/bureau.hpp"

namespace velquin::bureau {

Greffon greffon_application();
Greffon greffon_evenements();
Greffon greffon_fenetre();
Greffon greffon_chemins();
Greffon greffon_processus();
Greffon greffon_mise_a_jour();
Greffon greffon_notification();
Greffon greffon_dialogue();
Greffon greffon_ouvreur();

// Every plugin, in the order their hooks run.
std::vector<Greffon> greffons();

}  // namespace velquin::bureau
