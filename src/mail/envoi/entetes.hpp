#pragma once
// Header fields of an outgoing message: ASCII only, CRLF line ends, folded
// at white space so that lines stay within 76 characters where they can.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "mail/envoi/adresses.hpp"

namespace velquin::mail {

// RFC 2047 encoded words ("=?utf-8?b?...?=", each within 75 characters, cut
// between characters) separated by single spaces.
std::string mots_encodes(std::string_view utf8);

// An unstructured value (a subject): as it is when it is printable ASCII
// that folds cleanly and reads back the same, else encoded words.
std::string texte_entete(std::string_view utf8);

// A display name: atoms as they are, a quoted string when it holds other
// printable ASCII, encoded words for anything else.
std::string phrase(std::string_view nom);

// A display name that needs encoding: its atoms as they are, each run of
// other words as one encoded word, so that no two encoded words stand side
// by side.
std::string phrase_encodee(std::string_view nom);

// "phrase <address>", or the address alone without a name.
std::string entete_correspondant(const Correspondant& correspondant);

// "Name: value" folded at the spaces of `valeur` that lie outside quoted
// strings, with CRLF at the end. Line breaks in `valeur` become spaces.
void ecrire_entete(std::string& sortie, std::string_view nom, std::string_view valeur);

// An address header: the mailboxes comma separated, folded between them.
void ecrire_entete_adresses(std::string& sortie, std::string_view nom, const std::vector<std::string>& boites);

// "Mon, 14 Dec 2026 17:32:48 +0000".
std::string date_entete(std::chrono::system_clock::time_point t);

}  // namespace velquin::mail
