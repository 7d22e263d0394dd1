// Rows read from the server's responses.

#include <algorithm>

#include "lib/texte/casse.hpp"
#include "mail/commandes/liste_pages.hpp"
#include "mail/mime/dates.hpp"
#include "mail/mime/en_tetes_bruts.hpp"

namespace velquin::mail {

// Any item missing from the response keeps its default: UID 0, unread, size 0 and empty texts.
LigneMail ligne_mail(const imap::Reponse& r) {
    LigneMail l;
    l.uid = r.uid().value_or(0);
    if (auto d = r.drapeaux())
        l.lu = std::any_of(d->begin(), d->end(), [](const std::string& f) { return egal_ascii_sans_casse(f, "\\Seen"); });
    // Sizes above UINT32_MAX are capped at that value.
    if (auto t = r.taille()) l.taille = static_cast<std::uint32_t>(std::min<std::uint64_t>(*t, UINT32_MAX));
    if (auto e = r.enveloppe()) {
        std::tie(l.de_nom, l.de) = decoder_expediteur(e->de);
        // Only the address of the first recipient is shown; its display name is dropped.
        l.a = decoder_expediteur(e->a).second;
        if (e->sujet) l.objet = mime::decoder_objet(*e->sujet);
    }
    // A date that cannot be converted leaves the date empty.
    if (auto d = r.date_interne()) l.date = mime::date_interne_rfc3339(*d).value_or("");
    return l;
}

}  // namespace velquin::mail
