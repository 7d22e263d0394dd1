#pragma once

#include <string>
#include <system_error>

#include "lib/base/resultat.hpp"

namespace velquin {

// "{description} (os error {n})"
std::string texte_erreur_systeme(int numero);
std::string texte_erreur_systeme(const std::error_code& ec);

// The error of the last failed system call.
Erreur erreur_errno();

}  // namespace velquin
