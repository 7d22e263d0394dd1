#pragma once

#include <string>
#include <system_error>

namespace velquin {

// "{description} (os error {n})"
std::string texte_erreur_systeme(int numero);
std::string texte_erreur_systeme(const std::error_code& ec);

}  // namespace velquin
