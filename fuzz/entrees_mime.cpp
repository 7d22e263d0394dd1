#include "entrees_mime.hpp"

#include <cstdlib>
#include <string_view>

#include "lib/texte/utf8.hpp"
#include "mail/commandes/mail_lu.hpp"
#include "mail/mime/analyse.hpp"

namespace velquin::fuzz {

namespace {

void verifier(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

void mime_analyse(const std::uint8_t* octets, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    auto lecture = mail::mime::analyser_mail(texte);
    auto extraction = mail::mime::analyser_mail(texte);
    verifier(lecture.ok() == extraction.ok());
    if (!lecture) return;
    const mail::MailLu lu = mail::construire_mail_lu(1, *lecture);
    verifier(lu.pieces.size() == extraction->pieces.size());
    for (const mail::FichePiece& f : lu.pieces) {
        const mail::mime::Partie* p = mail::mime::piece(*extraction, f.index);
        verifier(p != nullptr && p->contenu.size() == f.taille && p->nom == f.nom);
    }
    verifier(mail::mime::piece(*extraction, lu.pieces.size()) == nullptr);
    // Every text handed to the page is UTF-8.
    for (const std::string* s : {&lu.de_nom, &lu.de, &lu.objet, &lu.date, &lu.texte, &lu.message_id, &lu.references})
        verifier(utf8_valide(*s));
    if (lu.html) verifier(utf8_valide(*lu.html));
    for (const auto& a : lu.a) verifier(utf8_valide(a));
    for (const auto& p : lecture->parties)
        if (p.genre == mail::mime::Genre::texte) verifier(utf8_valide(p.contenu));
}

}  // namespace velquin::fuzz
