#pragma once
// The words that mark invoices, credit notes and receipts.

#include <array>
#include <string>
#include <string_view>

namespace velquin::mail::tri {

// Lower case, matched as substrings of lower-cased text.
inline constexpr std::array<std::string_view, 9> kMotsCles = {
    "factur",   "invoice", "rechnung",          "avoir", "note d'honoraires", "note d\u2019honoraires",
    "receipt", "re\u00e7u de paiement", "fattura",
};

// Whether lower-cased text holds one of the words.
bool contient_mot_cle(std::string_view minuscule);

// The mail's flag: the subject, one space and the first characters of the
// (already cut) body text, lower-cased, hold one of the words.
bool drapeau_mots_cles(std::string_view objet, std::string_view texte);

}  // namespace velquin::mail::tri
