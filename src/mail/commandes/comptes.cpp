#include "mail/commandes/comptes.hpp"

#include <limits>

#include "lib/fichiers/fichier_texte.hpp"
#include "lib/pont/coffre.hpp"
#include "lib/pont/lecture_json.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/compte/ouverture.hpp"
#include "mail/compte/trousseau.hpp"

namespace velquin::mail {

namespace {

Resultat<std::uint16_t> u16(const Json& v) {
    if (!v.is_number_integer()) return erreur(lecture::type_invalide(v, "u16"));
    if (v.is_number_unsigned() ? v.get<std::uint64_t>() > std::numeric_limits<std::uint16_t>::max()
                               : v.get<std::int64_t>() < 0 ||
                                     v.get<std::int64_t>() > std::numeric_limits<std::uint16_t>::max())
        return erreur(lecture::valeur_invalide(v, "u16"));
    return static_cast<std::uint16_t>(v.get<std::uint64_t>());
}

template <class T>
bool prendre(Resultat<T> r, T& cible, std::string& echec) {
    if (!r) {
        echec = r.texte_erreur();
        return false;
    }
    cible = std::move(r).valeur();
    return true;
}

Resultat<Reglage> depuis_liste(const Json& v) {
    if (v.size() != 8)
        return erreur("invalid length " + std::to_string(v.size()) + ", expected struct Reglage with 8 elements");
    Reglage r;
    std::string e;
    if (!prendre(lecture::texte(v[0]), r.email, e) || !prendre(lecture::texte(v[1]), r.nom, e)) return erreur(e);
    if (!v[2].is_null()) {
        std::string u;
        if (!prendre(lecture::texte(v[2]), u, e)) return erreur(e);
        r.utilisateur = std::move(u);
    }
    if (!prendre(lecture::texte(v[3]), r.imap_hote, e) || !prendre(u16(v[4]), r.imap_port, e) ||
        !prendre(lecture::texte(v[5]), r.smtp_hote, e) || !prendre(u16(v[6]), r.smtp_port, e) ||
        !prendre(lecture::texte(v[7]), r.mot_de_passe, e))
        return erreur(e);
    return r;
}

// Texts that hold only Unicode white space.
bool blanc(std::string_view t) { return rogner(t).empty(); }

}  // namespace

Resultat<Reglage> lire_reglage(const Json& v) {
    if (v.is_array()) return depuis_liste(v);
    auto champs = lecture::Champs::de(v, "Reglage");
    if (!champs) return champs.erreur();
    Reglage r;
    std::string e;
    if (!prendre(champs->requis("email", &lecture::texte), r.email, e) ||
        !prendre(champs->requis("nom", &lecture::texte), r.nom, e) ||
        !prendre(champs->optionnel("utilisateur", &lecture::texte), r.utilisateur, e) ||
        !prendre(champs->requis("imap_hote", &lecture::texte), r.imap_hote, e) ||
        !prendre(champs->requis("imap_port", &u16), r.imap_port, e) ||
        !prendre(champs->requis("smtp_hote", &lecture::texte), r.smtp_hote, e) ||
        !prendre(champs->requis("smtp_port", &u16), r.smtp_port, e) ||
        !prendre(champs->requis("mot_de_passe", &lecture::texte), r.mot_de_passe, e))
        return erreur(e);
    return r;
}

Compte compte_depuis_reglage(const Reglage& r) {
    Compte c;
    c.email = std::string(rogner(r.email));
    c.nom = std::string(rogner(r.nom));
    c.utilisateur = (r.utilisateur && !blanc(*r.utilisateur)) ? *r.utilisateur : c.email;
    c.imap_hote = std::string(rogner(r.imap_hote));
    c.imap_port = r.imap_port;
    c.smtp_hote = std::string(rogner(r.smtp_hote));
    c.smtp_port = r.smtp_port;
    return c;
}

std::string nettoyer_mot_de_passe(std::string_view mot_de_passe) {
    std::string propre;
    for (char c : rogner(mot_de_passe))
        if (c != ' ') propre += c;
    return propre;
}

Resultat<Rien> brancher_boite(Application& app, const std::string& entreprise, const Reglage& reglage) {
    const Compte compte = compte_depuis_reglage(reglage);
    const std::string mot_de_passe = nettoyer_mot_de_passe(reglage.mot_de_passe);

    // Receiving: LOGIN, SELECT "INBOX", LOGOUT.
    {
        auto client = connecter_imap(compte, mot_de_passe);
        if (!client) return client.erreur();
        auto selection = client->select("INBOX");
        if (!selection) return selection.erreur();
        (void)client->logout();
    }

    // Sending: connect, authenticate, NOOP (its verdict unused), QUIT.
    {
        auto parametres = transport_smtp(compte, mot_de_passe);
        if (!parametres) return parametres.erreur();
        auto refus = [&](const std::string& cause) {
            return erreur("La réception marche, mais l'envoi est refusé (" + compte.smtp_hote + ") : " + cause);
        };
        auto connexion = smtp::Connexion::ouvrir(*parametres);
        if (!connexion) return refus(connexion.texte_erreur());
        (void)connexion->noop();
        auto quit = connexion->quit();
        if (!quit) return refus(quit.texte_erreur());
    }

    // A key that names no file: answered before its password is stored, so
    // that no entry is left that nothing could find or remove.
    if (!cle_valide(entreprise)) return erreur(kEntrepriseInvalide);

    auto entree = entree_trousseau(app.coffre(), compte_trousseau(entreprise, compte.email));
    auto stocke = entree.definir(mot_de_passe);
    if (!stocke) return erreur("Trousseau : " + stocke.texte_erreur());

    auto chemin = chemin_compte(app, entreprise);
    if (!chemin) return chemin.erreur();
    return enregistrer_compte(*chemin, compte);
}

Resultat<Rien> mail_brancher(const Contexte& ctx, const std::string& entreprise, const Reglage& reglage) {
    Application& app = ctx.application;
    return ctx.bloquant([&app, entreprise, reglage] { return brancher_boite(app, entreprise, reglage); });
}

Resultat<JsonOrdonne> mail_compte(const Contexte& ctx, const std::string& entreprise) {
    auto chemin = chemin_compte(ctx.application, entreprise);
    if (!chemin) return JsonOrdonne(nullptr);
    auto texte = lire_texte_utf8(*chemin);
    if (!texte) return JsonOrdonne(nullptr);
    auto compte = lire_compte(*texte);
    if (!compte) return JsonOrdonne(nullptr);
    return JsonOrdonne(*compte);
}

Resultat<std::vector<CompteEnregistre>> mail_comptes(const Contexte& ctx, const std::string& entreprise) {
    auto comptes = lister_comptes(ctx.application.dossier_donnees(), entreprise);
    trier_comptes(comptes);
    return comptes;
}

Resultat<Rien> mail_debrancher(const Contexte& ctx, const std::string& entreprise) {
    if (auto ouvert = ouvrir_compte(ctx.application, entreprise)) {
        (void)entree_trousseau(ctx.application.coffre(), compte_trousseau(entreprise, ouvert->compte.email))
            .supprimer();
    }
    auto chemin = chemin_compte(ctx.application, entreprise);
    if (!chemin) return chemin.erreur();
    std::error_code ec;
    std::filesystem::remove(*chemin, ec);
    return Rien{};
}

}  // namespace velquin::mail
