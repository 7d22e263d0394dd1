#pragma once
// Settings of the engine and image tools.

#include <string>
#include <string_view>

namespace velquin {

// HTTPS address of the engine maker's install script: VELQUIN_SCRIPT_CLAUDE
// when set and not empty, else the maker's own address.
std::string adresse_script_installation();

// Where Python is downloaded from, named to the user when it is missing.
inline constexpr std::string_view kDomainePython = "python.org";

}  // namespace velquin
