#pragma once
// Python and the image tools (Pillow, Playwright and its Chromium browser).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

struct VerificationOutils {
    std::optional<std::string> python;
    bool images = false;
};

void to_json(JsonOrdonne& j, const VerificationOutils& v);

// "python3", then "python", along chemin_etendu(); each must answer "--version".
std::optional<std::filesystem::path> trouver_python();

Resultat<Rien> installer_outils();
VerificationOutils verifier_outils();

// The last line of an error output ("" when there is none).
std::string derniere_ligne(std::string_view octets);

extern const std::string_view kScriptSonde;

}  // namespace velquin
