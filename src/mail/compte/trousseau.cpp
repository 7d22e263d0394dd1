/*
 * Joins key and email with one colon: "k" and "a@b" give "k:a@b".
 */
#include "mail/compte/trousseau.hpp"

namespace velquin::mail {

std::string identifiant_trousseau(std::string_view cle, std::string_view email) {
    return std::string(cle) + ":" + std::string(email);
}

}  // namespace velquin::mail
