#pragma once
// Which attachments of a batch mail are invoice candidates, sent with their content.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::mail::tri {

// One attachment as the analysis gives it (views into the analysed mail).
struct PieceSource {
    std::string_view nom;        // with the default "pièce jointe" already applied
    std::string_view type_mime;  // "type/subtype" in lower case, "" without a Content-Type
    std::string_view contenu;    // decoded content
};

struct PieceExtraite {
    std::size_t index = 0;
    std::string nom;
    std::string type_mime;
    std::size_t taille = 0;
    std::optional<std::string> base64;  // content of a candidate
};

// Whether the bytes contain "xrechnung.xml", ASCII letters in any case.
bool contient_xrechnung(std::string_view octets);

// Whether one attachment is an invoice candidate, the mail's keyword flag given.
bool candidate_facture(const PieceSource& piece, bool drapeau_mail);

// One entry per attachment, in order and numbered from 0; the content of
// candidates in base64, null for the others.
std::vector<PieceExtraite> pieces_facture(const std::vector<PieceSource>& pieces, bool drapeau_mail);

}  // namespace velquin::mail::tri
