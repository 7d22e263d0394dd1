/*
 * Formats a random libuuid value as 36 lower-case characters plus a NUL.
 */
#include "lib/systeme/uuid.hpp"

#include <uuid/uuid.h>

namespace velquin {

std::string uuid_v4() {
    uuid_t u;
    uuid_generate_random(u);
    char texte[37];
    uuid_unparse_lower(u, texte);
    return texte;
}

}  // namespace velquin
