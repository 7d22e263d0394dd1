#pragma once
// Signing in to the engine through its own login inside a pseudo-terminal.

#include <sys/types.h>

#include <chrono>
#include <string>

#include "lib/moteur/etat.hpp"
#include "lib/systeme/descripteur.hpp"
#include "lib/pont/application.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

inline constexpr unsigned short kLignesTerminal = 50;
inline constexpr unsigned short kColonnesTerminal = 1000;
// Pause between typing the code and typing the carriage return.
inline constexpr std::chrono::milliseconds DELAI_CODE{150};

// Starts "claude auth login" in a new terminal; the rest comes as events.
Resultat<Rien> claude_connexion(Application& app, Etat& etat);

// Login reader thread: "claude-login-url", "claude-login-code" once each,
// then "claude-login-fin" with the login's outcome.
void suivre_connexion_claude(Application& app, Descripteur lecture, pid_t pid);

// Types the code, then, DELAI_CODE later, a carriage return.
Resultat<Rien> claude_code(Etat& etat, const std::string& code);

}  // namespace velquin
