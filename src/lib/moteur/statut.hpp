#pragma once
// The engine's install, sign-in status and sign-out.

#include <optional>
#include <string>
#include <string_view>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

struct StatutClaude {
    bool installe = false;
    bool connecte = false;
    std::optional<std::string> compte;
    std::optional<std::string> methode;
};

void to_json(JsonOrdonne& j, const StatutClaude& s);

// Reads the engine's "auth status" output (one JSON object) for an installed engine.
StatutClaude lire_statut_claude(std::string_view sortie);

StatutClaude claude_statut();
Resultat<Rien> claude_deconnexion();

// The install script is fully downloaded over HTTPS to a private file first,
// and run by bash only when the download succeeded.
Resultat<Rien> claude_installer();

// The shell script of the install; the address is its first argument.
extern const std::string_view kScriptInstallation;

}  // namespace velquin
