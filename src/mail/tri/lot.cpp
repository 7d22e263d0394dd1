/*
 * Writes the batch answer as JSON. Each to_json starts from a fresh object and sets its keys in
 * the order shown; the mails and pieces vectors are converted element by element through the other
 * overloads.
 */
#include "mail/tri/lot.hpp"

namespace velquin::mail::tri {

void to_json(JsonOrdonne& j, const PieceExtraite& p) {
    j = JsonOrdonne::object();
    j["index"] = p.index;
    j["nom"] = p.nom;
    j["type_mime"] = p.type_mime;
    j["taille"] = p.taille;
    // A non-candidate attachment gets an explicit null rather than a missing key.
    if (p.base64) j["base64"] = *p.base64;
    else j["base64"] = nullptr;
}

void to_json(JsonOrdonne& j, const MailTri& m) {
    j = JsonOrdonne::object();
    j["uid"] = m.uid;
    j["message_id"] = m.message_id;
    j["de_nom"] = m.de_nom;
    j["de"] = m.de;
    j["objet"] = m.objet;
    j["date"] = m.date;
    j["texte"] = m.texte;
    j["json_ld"] = m.json_ld;
    j["calendriers"] = m.calendriers;
    j["pieces"] = m.pieces;
    // A too-big entry carries empty strings and arrays, with trop_gros true.
    j["trop_gros"] = m.trop_gros;
}

void to_json(JsonOrdonne& j, const LotTri& l) {
    j = JsonOrdonne::object();
    j["uid_validity"] = l.uid_validity;
    j["uid_suivant"] = l.uid_suivant;
    j["mails"] = l.mails;
    j["reste"] = l.reste;
}

}  // namespace velquin::mail::tri
