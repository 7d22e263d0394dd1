#include "mail/commandes/liste_pages.hpp"

#include <algorithm>

#include "lib/texte/utf8.hpp"
#include "mail/mime/dates.hpp"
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
    j = JsonOrdonne::array({JsonOrdonne(p.total), std::move(lignes)});
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> plage_page(std::uint32_t existe, std::uint32_t page) {
    const std::uint64_t saut = std::uint64_t{page} * MAILS_PAR_PAGE;
    if (existe == 0 || saut >= existe) return std::nullopt;
    const auto haut = static_cast<std::uint32_t>(existe - saut);
    const std::uint32_t bas = haut > MAILS_PAR_PAGE - 1 ? haut - (MAILS_PAR_PAGE - 1) : 1;
    return std::pair{bas, haut};
}

std::vector<std::uint32_t> uids_page(const std::vector<std::uint32_t>& resultats, std::uint32_t page) {
    const std::uint64_t saut = std::uint64_t{page} * MAILS_PAR_PAGE;
    if (saut >= resultats.size()) return {};
    auto debut = resultats.begin() + static_cast<std::ptrdiff_t>(saut);
    auto fin = resultats.size() - saut > MAILS_PAR_PAGE ? debut + MAILS_PAR_PAGE : resultats.end();
    return {debut, fin};
}

std::optional<std::string> commande_recherche(const std::optional<std::string>& recherche) {
    if (!recherche || rogner(utf8_remplacer(*recherche)).empty()) return std::nullopt;
    std::string t;
    for (char c : *recherche) {
        if (c == '"' || c == '\r' || c == '\n') continue;
        if (c == '\\') t += '\\';
        t += c;
    }
    return "UID SEARCH OR OR SUBJECT \"" + t + "\" FROM \"" + t + "\" TO \"" + t + "\"";
}

std::vector<std::uint32_t> resultats_recherche(const std::vector<imap::Reponse>& reponses) {
    std::vector<std::uint32_t> uids;
    for (const auto& r : reponses) {
        auto n = r.recherche();
        uids.insert(uids.end(), n.begin(), n.end());
    }
    std::sort(uids.begin(), uids.end(), std::greater<>());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

std::pair<std::string, std::string> decoder_expediteur(const std::optional<std::vector<imap::Adresse>>& liste) {
    if (!liste || liste->empty()) return {};
    const imap::Adresse& a = liste->front();
    std::string boite = a.boite ? utf8_remplacer(*a.boite) : std::string();
    std::string hote = a.hote ? utf8_remplacer(*a.hote) : std::string();
    std::string nom = a.nom ? mime::decoder_nom(*a.nom) : std::string();
    std::string adresse = hote.empty() ? boite : boite + "@" + hote;
    return {std::move(nom), std::move(adresse)};
}

LigneMail ligne_mail(const imap::Reponse& r) {
    LigneMail l;
    l.uid = r.uid().value_or(0);
    if (auto d = r.drapeaux())
        l.lu = std::any_of(d->begin(), d->end(), [](const std::string& f) {
            return f.size() == 5 && f[0] == '\\' && (f[1] | 0x20) == 's' && (f[2] | 0x20) == 'e' &&
                   (f[3] | 0x20) == 'e' && (f[4] | 0x20) == 'n';
        });
    if (auto t = r.taille()) l.taille = static_cast<std::uint32_t>(std::min<std::uint64_t>(*t, UINT32_MAX));
    if (auto e = r.enveloppe()) {
        std::tie(l.de_nom, l.de) = decoder_expediteur(e->de);
        l.a = decoder_expediteur(e->a).second;
        if (e->sujet) l.objet = mime::decoder_objet(*e->sujet);
    }
    if (auto d = r.date_interne()) l.date = mime::date_interne_rfc3339(*d).value_or("");
    return l;
}

void trier_par_uid(std::vector<LigneMail>& lignes) {
    std::stable_sort(lignes.begin(), lignes.end(),
                     [](const LigneMail& x, const LigneMail& y) { return x.uid > y.uid; });
}

}  // namespace velquin::mail
