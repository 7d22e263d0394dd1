/*
 * Builds the mail_lire record from an analysed message and writes it, with its attachment entries,
 * as JSON. An attachment's index is its position in mail.pieces, whose values are indices into
 * mail.parties.
 */
#include "mail/commandes/mail_lu.hpp"

namespace velquin::mail {

std::vector<FichePiece> fiches_pieces(const mime::MailAnalyse& mail) {
    std::vector<FichePiece> r;
    r.reserve(mail.pieces.size());
    for (std::size_t i = 0; i < mail.pieces.size(); ++i) {
        const mime::Partie& p = mail.parties[mail.pieces[i]];
        r.push_back(FichePiece{i, p.nom, p.type_mime, p.contenu.size()});
    }
    return r;
}

MailLu construire_mail_lu(std::uint32_t uid, const mime::MailAnalyse& mail) {
    const mime::EntetesMail& e = mail.entetes;
    MailLu m;
    m.uid = uid;
    m.de_nom = e.de.nom;
    m.de = e.de.adresse;
    m.a = e.a;
    m.cc = e.cc;
    m.objet = e.objet;
    m.date = e.date;
    m.texte = mime::texte_principal(mail);
    m.html = mime::html_principal(mail);
    m.pieces = fiches_pieces(mail);
    m.message_id = e.message_id;
    m.references = e.references;
    return m;
}

void to_json(JsonOrdonne& j, const FichePiece& f) {
    j = JsonOrdonne::object();
    j["index"] = f.index;
    j["nom"] = f.nom;
    j["type_mime"] = f.type_mime;
    j["taille"] = f.taille;
}

void ecrire_fiches_pieces(JsonOrdonne& objet, const std::vector<FichePiece>& pieces) {
    JsonOrdonne liste = JsonOrdonne::array();
    for (const FichePiece& f : pieces) liste.push_back(f);
    objet["pieces"] = std::move(liste);
}

void to_json(JsonOrdonne& j, const MailLu& m) {
    j = JsonOrdonne::object();
    j["uid"] = m.uid;
    j["de_nom"] = m.de_nom;
    j["de"] = m.de;
    j["a"] = m.a;
    j["cc"] = m.cc;
    j["objet"] = m.objet;
    j["date"] = m.date;
    j["texte"] = m.texte;
    // null when the message has no HTML part, so the client can tell it apart from empty HTML.
    j["html"] = m.html ? JsonOrdonne(*m.html) : JsonOrdonne(nullptr);
    // Written between "html" and "message_id" so that the ordered JSON keeps this member order.
    ecrire_fiches_pieces(j, m.pieces);
    j["message_id"] = m.message_id;
    j["references"] = m.references;
}

}  // namespace velquin::mail
