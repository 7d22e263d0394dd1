/*
 * Builds the plugin list by calling each factory once, in the fixed order that their hooks run.
 */
#include "plateforme/bureau/greffons/greffons.hpp"

namespace velquin::bureau {

std::vector<Greffon> greffons() {
    std::vector<Greffon> r;
    for (auto f : {greffon_application, greffon_evenements, greffon_fenetre, greffon_chemins, greffon_processus,
                   greffon_mise_a_jour, greffon_notification, greffon_dialogue, greffon_ouvreur})
        r.push_back(f());
    return r;
}

}  // namespace velquin::bureau
