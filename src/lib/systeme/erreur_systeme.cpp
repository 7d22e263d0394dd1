/*
 * Formats error numbers and error codes as "{description} (os error {n})".
 */
#include "lib/systeme/erreur_systeme.hpp"

#include <cerrno>
#include <cstring>

namespace velquin {

std::string texte_erreur_systeme(int numero) {
    char buf[256];
    // This strerror_r form may return a static string instead of filling buf, so its result is
    // used, not buf.
    const char* description = strerror_r(numero, buf, sizeof buf);
    return std::string(description) + " (os error " + std::to_string(numero) + ")";
}

std::string texte_erreur_systeme(const std::error_code& ec) {
    // Other categories carry no errno number, so their own message is used.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return texte_erreur_systeme(ec.value());
    return ec.message();
}

Erreur erreur_errno() { return erreur(texte_erreur_systeme(errno)); }

}  // namespace velquin
