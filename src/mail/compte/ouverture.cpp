/*
 * Turns a mailbox key into an opened account, then into connections. ouvrir_compte reads and
 * parses the account file and fetches the password from the secure storage under an identifier
 * built from the key and the saved email. connecter_imap connects and logs in with the saved user,
 * and transport_smtp only fills in the settings.
 */
#include "mail/compte/ouverture.hpp"

#include "lib/fichiers/fichier_texte.hpp"
#include "lib/pont/coffre.hpp"
#include "mail/compte/fichier.hpp"
#include "mail/compte/trousseau.hpp"

namespace velquin::mail {

Resultat<CompteOuvert> ouvrir_compte(Application& app, std::string_view cle) {
    auto chemin = chemin_compte(app, cle);
    if (!chemin) return chemin.erreur();
    auto texte = lire_texte_utf8(*chemin);
    // Any failure to read the file, a missing file included, is reported as no mailbox being
    // connected. Parse errors that follow keep the reader's own text.
    if (!texte) return erreur(kAucuneBoite);
    auto compte = lire_compte(*texte);
    if (!compte) return compte.erreur();
    // The identifier uses the email read from the file, so the password is looked up only after a
    // successful parse.
    auto mot_de_passe = entree_trousseau(app.coffre(), identifiant_trousseau(cle, compte->email)).lire();
    if (!mot_de_passe) return erreur(kMotDePasseIntrouvable);
    return CompteOuvert{std::move(compte).valeur(), std::move(mot_de_passe).valeur()};
}

Resultat<imap::Client> connecter_imap(const Compte& compte, std::string_view mot_de_passe,
                                      const imap::Delais& delais) {
    auto client = imap::Client::connecter(compte.imap_hote, compte.imap_port, delais);
    if (!client) {
        return erreur("Impossible de joindre le serveur de réception (" + compte.imap_hote +
                      ") : " + client.texte_erreur());
    }
    // Login uses the saved user name, which can differ from the email.
    auto login = client->login(compte.utilisateur, mot_de_passe);
    if (!login) {
        return erreur("La boîte refuse la connexion : vérifie l'adresse et le mot de passe d'application (" +
                      login.texte_erreur() + ").");
    }
    return client;
}

Resultat<imap::Client> connecter_imap(const Compte& compte, std::string_view mot_de_passe) {
    // Uses default-constructed delays.
    return connecter_imap(compte, mot_de_passe, imap::Delais{});
}

Resultat<smtp::Parametres> transport_smtp(const Compte& compte, std::string_view mot_de_passe) {
    smtp::Parametres p;
    p.hote = compte.smtp_hote;
    p.port = compte.smtp_port;
    p.utilisateur = compte.utilisateur;
    p.mot_de_passe = std::string(mot_de_passe);
    // Send limit fixed at 30 seconds; the returned settings always succeed.
    p.delai = std::chrono::seconds(30);
    return p;
}

}  // namespace velquin::mail
