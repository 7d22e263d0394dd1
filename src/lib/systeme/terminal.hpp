#pragma once
// A pseudo-terminal and a child started on it as its controlling terminal.

#include <sys/types.h>

#include "lib/systeme/descripteur.hpp"
#include "lib/systeme/processus.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

struct PseudoTerminal {
    Descripteur primaire;
    Descripteur secondaire;
};

// Both sides closed on exec, the given size set.
Resultat<PseudoTerminal> ouvrir_terminal(unsigned short lignes, unsigned short colonnes);

// Starts the command in a new session with `secondaire` as its standard
// streams and controlling terminal (the command's own stream settings are
// not used). The error text when it cannot start.
Resultat<pid_t> demarrer_sur_terminal(const CommandeEnfant& commande, int secondaire);

}  // namespace velquin
