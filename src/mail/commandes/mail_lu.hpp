#pragma once
// The records of mail_lire, built from a message analysis.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/json.hpp"
#include "mail/mime/analyse.hpp"

namespace velquin::mail {

struct FichePiece {
    std::size_t index = 0;
    std::string nom;
    std::string type_mime;
    std::size_t taille = 0;
};

struct MailLu {
    std::uint32_t uid = 0;
    std::string de_nom;
    std::string de;
    std::vector<std::string> a;
    std::vector<std::string> cc;
    std::string objet;
    std::string date;
    std::string texte;
    std::optional<std::string> html;
    std::vector<FichePiece> pieces;
    std::string message_id;
    std::string references;
};

// One entry per attachment, in attachment order; `taille` is the length of
// the content mail_piece answers for that index.
std::vector<FichePiece> fiches_pieces(const mime::MailAnalyse& mail);

MailLu construire_mail_lu(std::uint32_t uid, const mime::MailAnalyse& mail);

// Writes the member "pieces" of a MailLu object.
void ecrire_fiches_pieces(JsonOrdonne& objet, const std::vector<FichePiece>& pieces);

void to_json(JsonOrdonne& j, const FichePiece& f);
void to_json(JsonOrdonne& j, const MailLu& m);

}  // namespace velquin::mail
