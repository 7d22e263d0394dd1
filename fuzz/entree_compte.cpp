/*
 * Reads the bytes as an account file and checks that any account it reads survives being written
 * and read back unchanged.
 */
#include <cstdlib>
#include <string_view>

#include "entrees.hpp"
#include "mail/compte/compte.hpp"

namespace velquin::fuzz {

void compte(const std::uint8_t* octets, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    auto c = mail::lire_compte(texte);
    if (!c) {
        // A rejected input must carry an error text; a failure with an empty text aborts.
        if (c.texte_erreur().empty()) std::abort();
        return;
    }
    auto relu = mail::lire_compte(mail::ecrire_compte(*c));
    if (!relu || !(*relu == *c)) std::abort();
}

}  // namespace velquin::fuzz
