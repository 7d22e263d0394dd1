#include "mail/commandes/lecture.hpp"

#include <utility>

#include "lib/texte/base64.hpp"
#include "mail/compte/session.hpp"
#include "mail/imap/client.hpp"
#include "mail/mime/analyse.hpp"

namespace velquin::mail {

namespace {

bool egal_sans_casse(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

const std::string* corps_entier(const imap::Reponse& r) {
    if (r.nom != "FETCH" || r.donnees.empty() || !r.donnees[0].est_liste()) return nullptr;
    const auto& l = r.donnees[0].liste;
    for (std::size_t i = 0; i + 1 < l.size(); i += 2) {
        if (l[i].genre != imap::Valeur::Genre::Atome) continue;
        const std::string& nom = l[i].texte;
        if (!egal_sans_casse(nom, "BODY[]") && !egal_sans_casse(nom, "BODY.PEEK[]") && !egal_sans_casse(nom, "RFC822"))
            continue;
        const imap::Valeur& v = l[i + 1];
        if (v.genre == imap::Valeur::Genre::Chaine || v.genre == imap::Valeur::Genre::Litteral) return &v.texte;
    }
    return nullptr;
}

namespace {

// The same body, to move it out of a response we own.
std::string* corps_a_deplacer(imap::Reponse& r) { return const_cast<std::string*>(corps_entier(std::as_const(r))); }

}  // namespace

Resultat<std::string> lire_mail_brut(Application& app, std::string_view cle, std::string_view dossier,
                                     std::uint32_t uid, bool marquer) {
    return avec_session<std::string>(app, cle, dossier, [&](imap::Client& client) -> Resultat<std::string> {
        const std::string u = std::to_string(uid);
        auto reponses = client.executer("UID FETCH " + u + " BODY.PEEK[]");
        if (!reponses) return reponses.erreur();
        imap::Reponse* premiere = nullptr;
        for (auto& r : *reponses)
            if (r.nom == "FETCH") {
                premiere = &r;
                break;
            }
        std::string* corps = premiere ? corps_a_deplacer(*premiere) : nullptr;
        if (!corps) return erreur("Mail introuvable.");
        std::string octets = std::move(*corps);
        if (marquer) (void)client.executer("UID STORE " + u + " +FLAGS (\\Seen)");
        return octets;
    });
}

Resultat<MailLu> lire_mail(Application& app, std::string_view cle, std::string_view dossier, std::uint32_t uid) {
    auto octets = lire_mail_brut(app, cle, dossier, uid, true);
    if (!octets) return octets.erreur();
    auto mail = mime::analyser_mail(*octets);
    if (!mail) return mail.erreur();
    return construire_mail_lu(uid, *mail);
}

Resultat<std::string> extraire_piece(Application& app, std::string_view cle, std::string_view dossier,
                                     std::uint32_t uid, std::size_t index) {
    auto octets = lire_mail_brut(app, cle, dossier, uid, false);
    if (!octets) return octets.erreur();
    auto mail = mime::analyser_mail(*octets);
    if (!mail) return mail.erreur();
    const mime::Partie* p = mime::piece(*mail, index);
    if (!p) return erreur("Pièce jointe introuvable.");
    return base64_encoder(p->contenu);
}

Resultat<MailLu> mail_lire(const Contexte& ctx, const std::string& entreprise, const std::string& dossier,
                           std::uint32_t uid) {
    return ctx.bloquant([&] { return lire_mail(ctx.application, entreprise, dossier, uid); });
}

Resultat<std::string> mail_piece(const Contexte& ctx, const std::string& entreprise, const std::string& dossier,
                                 std::uint32_t uid, std::size_t index) {
    return ctx.bloquant([&] { return extraire_piece(ctx.application, entreprise, dossier, uid, index); });
}

}  // namespace velquin::mail
