#pragma once
// The pure pieces of mail_liste: pages, the search command, rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/base/json.hpp"
#include "mail/imap/reponse.hpp"

namespace velquin::mail {

inline constexpr std::uint32_t MAILS_PAR_PAGE = 40;

struct LigneMail {
    std::uint32_t uid = 0;
    std::string de_nom;
    std::string de;
    std::string a;
    std::string objet;
    std::string date;
    bool lu = false;
    std::uint32_t taille = 0;
};

void to_json(JsonOrdonne& j, const LigneMail& l);

// The answer of mail_liste: [total,[rows]].
struct PageMails {
    std::uint32_t total = 0;
    std::vector<LigneMail> lignes;
};

void to_json(JsonOrdonne& j, const PageMails& p);

// The sequence set (bottom, top) of a page of a folder of `existe` mails,
// newest first; nullopt when the page is empty.
std::optional<std::pair<std::uint32_t, std::uint32_t>> plage_page(std::uint32_t existe, std::uint32_t page);

// The UIDs of a page out of the hits sorted highest first.
std::vector<std::uint32_t> uids_page(const std::vector<std::uint32_t>& resultats, std::uint32_t page);

// The search criterion for a search text (imap::critere_texte), or nullopt
// when the text is absent, empty or white space only (list by position then).
std::optional<std::string> critere_recherche(const std::optional<std::string>& recherche);

// (display name, address) of an envelope address list's first address.
std::pair<std::string, std::string> decoder_expediteur(const std::optional<std::vector<imap::Adresse>>& liste);

// A row from one FETCH response.
LigneMail ligne_mail(const imap::Reponse& reponse);

// By UID, highest first, stably.
void trier_par_uid(std::vector<LigneMail>& lignes);

}  // namespace velquin::mail
