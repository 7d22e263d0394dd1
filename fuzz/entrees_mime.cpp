/*
 * Fuzz checks for message analysis, IMAP list rows and header decoding. mime_analyse reads the
 * same bytes twice, once with contents left out and once with them kept, and ties the attachment
 * sheets of the first to the parts of the second. ligne_mail parses IMAP responses from memory and
 * feeds them to the row builder, the folder role ranking, the UID sort and the search hit
 * collector. mots_encodes runs each header decoder on the bytes. Every text a page gets is checked
 * to be valid UTF-8, and any broken invariant aborts.
 */
#include "entrees_mime.hpp"

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/texte/utf8.hpp"
#include "mail/commandes/dossiers_roles.hpp"
#include "mail/commandes/liste_pages.hpp"
#include "mail/commandes/mail_lu.hpp"
#include "mail/imap/lecteur.hpp"
#include "mail/imap/recherche.hpp"
#include "mail/reseau/source.hpp"
#include "mail/mime/adresses.hpp"
#include "mail/mime/analyse.hpp"
#include "mail/mime/jeux_caracteres.hpp"
#include "mail/mime/mots_encodes.hpp"
#include "mail/mime/parametres.hpp"

namespace velquin::fuzz {

namespace {

void verifier(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

void mime_analyse(const std::uint8_t* octets, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    // The first reading does not keep attachment contents; the second, with default options, does.
    auto lecture = mail::mime::analyser_mail(texte, {.contenus = false});
    auto extraction = mail::mime::analyser_mail(texte);
    verifier(lecture.ok() == extraction.ok());
    if (!lecture) return;
    const mail::MailLu lu = mail::construire_mail_lu(1, *lecture);
    // Both readings must see the same attachments, since mail_piece looks them up by the index
    // that mail_lire listed.
    verifier(lu.pieces.size() == extraction->pieces.size());
    for (const mail::FichePiece& f : lu.pieces) {
        const mail::mime::Partie* p = mail::mime::piece(*extraction, f.index);
        // The listed size must equal both the stored size and the length of the content actually
        // extracted.
        verifier(p != nullptr && p->contenu.size() == f.taille && p->taille == f.taille && p->nom == f.nom);
    }
    // One past the last attachment index must find nothing.
    verifier(mail::mime::piece(*extraction, lu.pieces.size()) == nullptr);
    // Every text handed to the page is UTF-8.
    for (const std::string* s : {&lu.de_nom, &lu.de, &lu.objet, &lu.date, &lu.texte, &lu.message_id, &lu.references})
        verifier(utf8_valide(*s));
    if (lu.html) verifier(utf8_valide(*lu.html));
    for (const auto& a : lu.a) verifier(utf8_valide(a));
    for (const auto& p : lecture->parties)
        if (p.nature == mail::mime::NaturePartie::texte) verifier(utf8_valide(p.contenu));
}

void ligne_mail(const std::uint8_t* octets, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    mail::reseau::SourceMemoire source(texte);
    std::vector<mail::imap::Reponse> reponses;
    // At most 1,000 responses, each allowed up to 1 MiB.
    for (int i = 0; i < 1'000; ++i) {
        auto r = mail::imap::lire_reponse(source, 1 << 20);
        if (!r) break;
        reponses.push_back(std::move(*r));
    }
    std::vector<mail::LigneMail> lignes;
    for (const auto& r : reponses) {
        if (r.nom == "FETCH") lignes.push_back(mail::ligne_mail(r));
        // Each folder's role must rank within 0 to 6.
        if (auto d = r.dossier()) verifier(mail::rang_categorie(mail::role_dossier(d->nom, d->attributs)) <= 6);
        (void)r.corps_entier();
    }
    for (const auto& l : lignes) {
        for (const std::string* s : {&l.de_nom, &l.de, &l.a, &l.objet, &l.date}) verifier(utf8_valide(*s));
        // A non-empty date is 25 characters long with 'T' at index 10, the RFC 3339 shape with a
        // numeric offset.
        verifier(l.date.empty() || (l.date.size() == 25 && l.date[10] == 'T'));
    }
    mail::trier_par_uid(lignes);
    // After sorting, UIDs must never increase from one row to the next.
    for (std::size_t i = 1; i < lignes.size(); ++i) verifier(lignes[i - 1].uid >= lignes[i].uid);
    mail::imap::Trouvailles trouvailles;
    for (const auto& r : reponses) trouvailles.recueillir(r);
    const auto hits = std::move(trouvailles).finir();
    // Hits come out strictly increasing, so duplicates across responses are merged.
    for (std::size_t i = 1; i < hits.size(); ++i) verifier(hits[i - 1] < hits[i]);
}

void mots_encodes(const std::uint8_t* octets, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    verifier(utf8_valide(mail::mime::decoder_mots_encodes(texte)));
    verifier(utf8_valide(mail::mime::decoder_phrase(texte)));
    for (const std::string& a : mail::mime::adresses_texte(texte)) verifier(utf8_valide(a));
    if (auto p = mail::mime::parametre(texte, "name")) verifier(utf8_valide(*p));
    // The first line is taken as a charset label and the rest as text in that charset; with no
    // newline this step is skipped.
    const std::size_t ligne = texte.find('\n');
    if (ligne != std::string_view::npos)
        verifier(utf8_valide(mail::mime::vers_utf8(texte.substr(ligne + 1), texte.substr(0, ligne))));
}

}  // namespace velquin::fuzz
