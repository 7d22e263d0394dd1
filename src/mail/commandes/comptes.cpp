/*
 * Turns the settings a user typed into a saved mailbox, and reads, lists and forgets saved
 * mailboxes. lire_reglage reads the JSON, then compte_depuis_reglage and nettoyer_mot_de_passe
 * normalise it. brancher_boite tests IMAP and SMTP live, then stores the password in the keychain
 * and only then writes the account file. If either test fails, nothing is written. mail_compte
 * turns any read failure into null rather than an error. mail_debrancher removes the keychain
 * entry before the file, since that entry's identifier is built from the e-mail address held in
 * the file.
 */
#include "mail/commandes/comptes.hpp"

#include "lib/fichiers/fichier_texte.hpp"
#include "lib/pont/coffre.hpp"
#include "lib/pont/lecture_json.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/compte/ouverture.hpp"
#include "mail/compte/trousseau.hpp"

namespace velquin::mail {

namespace {

// Texts that hold only Unicode white space.
bool blanc(std::string_view t) { return rogner(t).empty(); }

}  // namespace

Resultat<Reglage> lire_reglage(const Json& v) {
    using namespace lecture;
    // Built once. Each entry gives the JSON member, the Reglage field it fills and the reader for
    // its value. Only "utilisateur" may be absent.
    static const Champ<Reglage> champs[] = {
        requis("email", &Reglage::email, &texte),
        requis("nom", &Reglage::nom, &texte),
        optionnel("utilisateur", &Reglage::utilisateur, &texte),
        requis("imap_hote", &Reglage::imap_hote, &texte),
        requis("imap_port", &Reglage::imap_port, &u16),
        requis("smtp_hote", &Reglage::smtp_hote, &texte),
        requis("smtp_port", &Reglage::smtp_port, &u16),
        requis("mot_de_passe", &Reglage::mot_de_passe, &texte),
    };
    return lire_record<Reglage>(v, "struct Reglage", champs);
}

Compte compte_depuis_reglage(const Reglage& r) {
    Compte c;
    c.email = std::string(rogner(r.email));
    c.nom = std::string(rogner(r.nom));
    // A missing or blank user name falls back to the trimmed address. A non-blank one is kept
    // untrimmed, so "  bob " stays "  bob ".
    c.utilisateur = (r.utilisateur && !blanc(*r.utilisateur)) ? *r.utilisateur : c.email;
    c.imap_hote = std::string(rogner(r.imap_hote));
    c.imap_port = r.imap_port;
    c.smtp_hote = std::string(rogner(r.smtp_hote));
    c.smtp_port = r.smtp_port;
    return c;
}

std::string nettoyer_mot_de_passe(std::string_view mot_de_passe) {
    std::string propre;
    // Only the ASCII space is dropped inside; rogner strips any white space at the ends. For
    // example "  abcd efgh ijkl  " gives "abcdefghijkl", while a tab inside is kept.
    for (char c : rogner(mot_de_passe))
        if (c != ' ') propre += c;
    return propre;
}

Resultat<Rien> brancher_boite(Application& app, const std::string& entreprise, const Reglage& reglage) {
    const Compte compte = compte_depuis_reglage(reglage);
    // Cleaned once: the same string is used for both tests and is the one stored.
    const std::string mot_de_passe = nettoyer_mot_de_passe(reglage.mot_de_passe);

    // Receiving: LOGIN, SELECT "INBOX", LOGOUT.
    {
        // The block limits the client's life to this test. The LOGOUT result is ignored because
        // LOGIN and SELECT have already proved the account.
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
        // Names the SMTP host and says that IMAP passed, so the user knows which half failed.
        auto refus = [&](const std::string& cause) {
            return erreur("La réception marche, mais l'envoi est refusé (" + compte.smtp_hote + ") : " + cause);
        };
        auto connexion = smtp::Connexion::ouvrir(*parametres);
        // Only opening the connection and QUIT decide the outcome; the NOOP reply is discarded.
        if (!connexion) return refus(connexion.texte_erreur());
        (void)connexion->noop();
        auto quit = connexion->quit();
        if (!quit) return refus(quit.texte_erreur());
    }

    // A key that names no file: answered before its password is stored, so
    // that no entry is left that nothing could find or remove.
    if (!cle_valide(entreprise)) return erreur(kEntrepriseInvalide);

    // The keychain identifier is built from the enterprise and the trimmed address. A storage
    // failure returns before any account file is written.
    auto entree = entree_trousseau(app.coffre(), identifiant_trousseau(entreprise, compte.email));
    auto stocke = entree.definir(mot_de_passe);
    if (!stocke) return erreur("Trousseau : " + stocke.texte_erreur());

    auto chemin = chemin_compte(app, entreprise);
    if (!chemin) return chemin.erreur();
    return enregistrer_compte(*chemin, compte);
}

Resultat<JsonOrdonne> mail_compte(const Contexte& ctx, const std::string& entreprise) {
    auto chemin = chemin_compte(ctx.application, entreprise);
    // A bad path, an unreadable file and an unparsable account all give null, never an error.
    if (!chemin) return JsonOrdonne(nullptr);
    auto texte = lire_texte_utf8(*chemin);
    if (!texte) return JsonOrdonne(nullptr);
    auto compte = lire_compte(*texte);
    if (!compte) return JsonOrdonne(nullptr);
    return JsonOrdonne(*compte);
}

Resultat<std::vector<CompteEnregistre>> mail_comptes(const Contexte& ctx, const std::string& entreprise) {
    // Listing cannot fail here; the result is only sorted.
    auto comptes = lister_comptes(ctx.application.dossier_donnees(), entreprise);
    trier_comptes(comptes);
    return comptes;
}

Resultat<Rien> mail_debrancher(const Contexte& ctx, const std::string& entreprise) {
    // The keychain entry can only be found through the saved address. When the account cannot be
    // opened it is left alone, and the outcome of its removal is ignored.
    if (auto ouvert = ouvrir_compte(ctx.application, entreprise)) {
        (void)entree_trousseau(ctx.application.coffre(), identifiant_trousseau(entreprise, ouvert->compte.email))
            .supprimer();
    }
    auto chemin = chemin_compte(ctx.application, entreprise);
    if (!chemin) return chemin.erreur();
    std::error_code ec;
    // The error_code overload swallows a missing or undeletable file. Once the path is known the
    // command reports success.
    std::filesystem::remove(*chemin, ec);
    return Rien{};
}

}  // namespace velquin::mail
