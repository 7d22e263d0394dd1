/*
 * Holds one sorting batch: the folder's UIDVALIDITY and UIDNEXT, the entries in UID order, and how
 * many found UIDs were left for later batches.
 */
#pragma once
// The answer of a sorting batch and its JSON form.

#include <cstdint>
#include <string>
#include <vector>

#include "lib/base/json.hpp"
#include "mail/tri/factures.hpp"

namespace velquin::mail::tri {

struct MailTri {
    std::uint32_t uid = 0;
    std::string message_id;
    std::string de_nom;
    std::string de;
    std::string objet;
    std::string date;
    std::string texte;
    std::vector<std::string> json_ld;
    std::vector<std::string> calendriers;
    std::vector<PieceExtraite> pieces;
    // Set only by mail_trop_gros; such an entry leaves every other field at its default.
    bool trop_gros = false;
};

struct LotTri {
    std::uint32_t uid_validity = 0;
    std::uint32_t uid_suivant = 0;
    std::vector<MailTri> mails;
    // Count of found UIDs beyond the batch; 0 when everything fitted.
    std::uint32_t reste = 0;
};

void to_json(JsonOrdonne& j, const PieceExtraite& p);
void to_json(JsonOrdonne& j, const MailTri& m);
void to_json(JsonOrdonne& j, const LotTri& l);

}  // namespace velquin::mail::tri
