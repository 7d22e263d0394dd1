#pragma once
// The IMAP response reader: pulls one whole response (its lines and the
// literals inside it) from a source. Pure of any I/O of its own, so it can be
// fed from memory.

#include <cstddef>
#include <limits>

#include "lib/base/resultat.hpp"
#include "mail/imap/reponse.hpp"
#include "mail/reseau/source.hpp"

namespace velquin::mail::imap {

// Largest response (its lines and literals together) and so largest literal.
inline constexpr std::size_t kTailleMaxReponse = 256u * 1024u * 1024u;
// Values (atoms, strings, lists...) of one response; SEARCH numbers are not
// values and have no count of their own.
inline constexpr std::size_t kValeursMaxReponse = 512u * 1024u;

// Reads one response. Errors: the source's own text (network, "Connection
// Lost"), "Unable to parse status response" for an unreadable status line,
// other texts for unreadable data. An untagged response of an unknown kind
// that can't be read comes back with its name and no data, never an error.
// A literal longer than `litteral_garde` is read and dropped: it comes back
// as an `ecarte` value holding its size.
Resultat<Reponse> lire_reponse(reseau::Source& source, std::size_t taille_max = kTailleMaxReponse,
                               std::size_t litteral_garde = std::numeric_limits<std::size_t>::max());

}  // namespace velquin::mail::imap
