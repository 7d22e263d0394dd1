#pragma once
// SMTP replies: a three-digit code and one or more text lines.

#include <cstddef>
#include <string>
#include <vector>

#include "lib/base/resultat.hpp"
#include "mail/reseau/source.hpp"

namespace velquin::mail::smtp {

struct Reponse {
    int code = 0;
    std::vector<std::string> lignes;  // text after "250-" / "250 "

    bool positive() const { return code >= 200 && code < 400; }
    bool transitoire() const { return code >= 400 && code < 500; }
    bool permanente() const { return code >= 500; }
    // The lines joined by "\n".
    std::string message() const;
};

inline constexpr std::size_t kLigneMaxSmtp = 64 * 1024;
inline constexpr std::size_t kLignesMaxSmtp = 4096;

// Reads one reply (multi-line "250-" ... "250 "). The error text is the cause
// alone (the caller puts the kind before it); the source's own errors come back
// unchanged.
Resultat<Reponse> lire_reponse(reseau::Source& source);

}  // namespace velquin::mail::smtp
