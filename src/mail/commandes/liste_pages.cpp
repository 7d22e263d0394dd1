/*
 * Pure helpers behind mail listing: the JSON shape of rows and pages, page bounds as sequence
 * ranges or UID slices, the search criterion and sender decoding. Page 0 holds the newest
 * MAILS_PAR_PAGE mails.
 */
#include "mail/commandes/liste_pages.hpp"

#include <algorithm>

#include "lib/texte/utf8.hpp"
#include "mail/mime/dates.hpp"
#include "mail/imap/recherche.hpp"
#include "mail/mime/en_tetes_bruts.hpp"

namespace velquin::mail {

void to_json(JsonOrdonne& j, const LigneMail& l) {
    j = JsonOrdonne::object();
    j["uid"] = l.uid;
    j["de_nom"] = l.de_nom;
    j["de"] = l.de;
    j["a"] = l.a;
    j["objet"] = l.objet;
    j["date"] = l.date;
    j["lu"] = l.lu;
    j["taille"] = l.taille;
}

void to_json(JsonOrdonne& j, const PageMails& p) {
    JsonOrdonne lignes = JsonOrdonne::array();
    for (const auto& l : p.lignes) lignes.push_back(l);
    // A two-element array [total, rows], not an object.
    j = JsonOrdonne::array({JsonOrdonne(p.total), std::move(lignes)});
}

// The 64-bit product keeps large page numbers from overflowing. Example with existe = 100: page 0
// gives saut 0 and the range 61..100; page 2 gives saut 80 and the range 1..20; page 3 gives saut
// 120 ≥ 100, so nullopt.
std::optional<std::pair<std::uint32_t, std::uint32_t>> plage_page(std::uint32_t existe, std::uint32_t page) {
    const std::uint64_t saut = std::uint64_t{page} * MAILS_PAR_PAGE;
    if (existe == 0 || saut >= existe) return std::nullopt;
    const auto haut = static_cast<std::uint32_t>(existe - saut);
    // Sequence numbers start at 1, so when haut is at most 39 the bottom is clamped to 1.
    const std::uint32_t bas = haut > MAILS_PAR_PAGE - 1 ? haut - (MAILS_PAR_PAGE - 1) : 1;
    return std::pair{bas, haut};
}

std::vector<std::uint32_t> uids_page(const std::vector<std::uint32_t>& resultats, std::uint32_t page) {
    const std::uint64_t saut = std::uint64_t{page} * MAILS_PAR_PAGE;
    if (saut >= resultats.size()) return {};
    auto debut = resultats.begin() + static_cast<std::ptrdiff_t>(saut);
    // Example with 90 hits on page 2: saut is 80, and the 10 left fit, so the page holds the last
    // 10 UIDs.
    auto fin = resultats.size() - saut > MAILS_PAR_PAGE ? debut + MAILS_PAR_PAGE : resultats.end();
    return {debut, fin};
}

std::optional<std::string> critere_recherche(const std::optional<std::string>& recherche) {
    // Blankness is judged on the text made valid UTF-8, but the criterion is built from the text
    // as given.
    if (!recherche || rogner(utf8_remplacer(*recherche)).empty()) return std::nullopt;
    return imap::critere_texte(*recherche);
}

std::pair<std::string, std::string> decoder_expediteur(const std::optional<std::vector<imap::Adresse>>& liste) {
    if (!liste || liste->empty()) return {};
    const imap::Adresse& a = liste->front();
    // The server's placeholders for the parts of an address it cannot read.
    std::string partie_locale = a.partie_locale && *a.partie_locale != "MISSING_MAILBOX" ? utf8_remplacer(*a.partie_locale) : std::string();
    std::string hote = a.hote && *a.hote != "MISSING_DOMAIN" ? utf8_remplacer(*a.hote) : std::string();
    std::string nom = a.nom ? mime::decoder_nom(*a.nom) : std::string();
    // Without a host the address is the local part alone, so "bob" stays "bob". Without a local
    // part it is empty, even when a host is present.
    std::string adresse = hote.empty() || partie_locale.empty() ? partie_locale : partie_locale + "@" + hote;
    return {std::move(nom), std::move(adresse)};
}

void trier_par_uid(std::vector<LigneMail>& lignes) {
    std::stable_sort(lignes.begin(), lignes.end(),
                     [](const LigneMail& x, const LigneMail& y) { return x.uid > y.uid; });
}

}  // namespace velquin::mail
