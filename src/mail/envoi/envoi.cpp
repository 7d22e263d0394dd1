/*
 * Reads the page's JSON into Envoi and PieceJointe through lecture's field tables; lire_envoi
 * reads the attachments with lire_pieces, which reads each element with lire_piece_jointe.
 */
#include "mail/envoi/envoi.hpp"

#include "lib/pont/lecture_json.hpp"

namespace velquin::mail {

namespace {

// A non-array is refused as "a sequence"; elements are read in order and the first failure is
// returned unchanged.
Resultat<std::vector<PieceJointe>> lire_pieces(const Json& v) {
    if (!v.is_array()) return erreur(lecture::type_invalide(v, "a sequence"));
    std::vector<PieceJointe> out;
    out.reserve(v.size());
    for (const auto& e : v) {
        auto p = lire_piece_jointe(e);
        if (!p) return p.erreur();
        out.push_back(std::move(p).valeur());
    }
    return out;
}

}  // namespace

Resultat<Envoi> lire_envoi(const Json& v) {
    using namespace lecture;
    // Built once. The entries follow the struct's field order, which the array form of the input
    // relies on.
    static const Champ<Envoi> champs[] = {
        requis("a", &Envoi::a, &liste_textes),
        requis("cc", &Envoi::cc, &liste_textes),
        requis("objet", &Envoi::objet, &texte),
        requis("texte", &Envoi::texte, &texte),
        requis("pieces", &Envoi::pieces, &lire_pieces),
        optionnel("repond_a", &Envoi::repond_a, &texte),
        optionnel("references", &Envoi::references, &texte),
        optionnel("dossier_envoyes", &Envoi::dossier_envoyes, &texte),
    };
    return lire_record<Envoi>(v, "struct Envoi", champs);
}

Resultat<PieceJointe> lire_piece_jointe(const Json& v) {
    using namespace lecture;
    static const Champ<PieceJointe> champs[] = {
        requis("nom", &PieceJointe::nom, &texte),
        requis("type_mime", &PieceJointe::type_mime, &texte),
        requis("base64", &PieceJointe::base64, &texte),
    };
    return lire_record<PieceJointe>(v, "struct PieceJointe", champs);
}

}  // namespace velquin::mail
