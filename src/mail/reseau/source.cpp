/*
 * Serves lines and counted byte runs from a view in memory and trims it from the front; running
 * short clears the rest and reports kFinDeFlux.
 */
#include "mail/reseau/source.hpp"

namespace velquin::mail::reseau {

Erreur ligne_trop_longue(std::size_t max) {
    return erreur("Line longer than " + std::to_string(max) + " bytes", NatureErreur::ligne_trop_longue);
}

Resultat<Rien> SourceMemoire::ligne(std::string& dest, std::size_t max) {
    const auto fin = reste_.find('\n');
    if (fin == std::string_view::npos) {
        reste_ = {};
        return erreur(std::string(kFinDeFlux));
    }
    std::size_t longueur = fin;
    // Only a CR right before the LF is dropped: "ab\r\n" gives "ab", and the limit applies to that
    // length.
    if (longueur > 0 && reste_[longueur - 1] == '\r') --longueur;
    if (longueur > max) return ligne_trop_longue(max);
    dest.append(reste_.substr(0, longueur));
    reste_.remove_prefix(fin + 1);
    return Rien{};
}

Resultat<Rien> SourceMemoire::octets(std::string& dest, std::size_t n) {
    if (reste_.size() < n) {
        reste_ = {};
        return erreur(std::string(kFinDeFlux));
    }
    dest.append(reste_.substr(0, n));
    reste_.remove_prefix(n);
    return Rien{};
}

}  // namespace velquin::mail::reseau
