#pragma once
// The analysis of one mail: its top-level headers, every part with its
// decoded content, and the three lists that readers show: text bodies, HTML
// bodies and attachments. This is the one place that numbers attachments;
// mail_lire, mail_piece and the sorting batches all read these lists.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"

namespace velquin::mail::mime {

enum class NaturePartie {
    texte,      // text/*: content decoded to UTF-8 from its declared charset
    binaire,    // any other leaf: content after transfer decoding
    message,    // message/rfc822 and kin: content is the attached message's source
    conteneur,  // multipart/*: no content
};

struct Partie {
    NaturePartie nature = NaturePartie::binaire;
    // "{type}/{subtype}" of the part's Content-Type header as written;
    // "" when the part has no Content-Type header.
    std::string type_mime;
    // The lower-case type GMime assumes (text/plain when there is no header).
    std::string type_effectif;
    // The filename of Content-Disposition, else the name of Content-Type,
    // else "pièce jointe".
    std::string nom;
    bool nom_declare = false;  // false when `nom` is the default
    // The decoded content: text parts always; other parts only when the
    // analysis was asked for contents (OptionsAnalyse::contenus).
    std::string contenu;
    // Its length, always known: the length of exactly what mail_piece answers.
    std::size_t taille = 0;
};

inline constexpr std::string_view kNomPieceDefaut = "pièce jointe";

struct Adresse {
    std::string nom;      // display name, "" when none
    std::string adresse;  // the address, "" when none
};

// Top-level headers; for each, the last occurrence counts.
struct EntetesMail {
    Adresse de;                   // first address of From (in a group: the first group that has one)
    std::vector<std::string> a;   // To, each as adresse_texte
    std::vector<std::string> cc;  // Cc, the same
    std::string objet;            // decoded Subject; "" when missing
    std::string date;             // Date in RFC 3339 ("Z" for a zero offset); "" when missing or not a date
    std::string message_id;       // without angle brackets; "" when missing
    std::string references;       // the last identifier of References; "" when missing
};

struct MailAnalyse {
    EntetesMail entetes;
    // Every part, depth first from the message's own part, containers
    // included; an attached message is one part (its parts are not walked).
    std::vector<Partie> parties;
    // Indices into `parties`.
    std::vector<std::size_t> corps_texte;
    std::vector<std::size_t> corps_html;
    std::vector<std::size_t> pieces;
};

struct OptionsAnalyse {
    // false: binary parts and attached messages are measured, not kept
    // (enough for the attachment list).
    bool contenus = true;
};

// "Mail illisible." when GMime finds no message in the bytes.
Resultat<MailAnalyse> analyser_mail(std::string_view octets, OptionsAnalyse options = {});
// The same, releasing the bytes as soon as GMime holds its copy (large mails).
Resultat<MailAnalyse> analyser_mail_libere(std::string octets, OptionsAnalyse options = {});

// The first text body: a plain-text part's text, an HTML part's text
// conversion; "" when there is none.
std::string texte_principal(const MailAnalyse& mail);

// The first HTML body: an HTML part unchanged, a plain-text part converted
// to HTML; nullopt when there is none.
std::optional<std::string> html_principal(const MailAnalyse& mail);

// Attachment number `index`, or nullptr.
const Partie* piece(const MailAnalyse& mail, std::size_t index);

}  // namespace velquin::mail::mime
