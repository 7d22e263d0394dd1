#pragma once
// Loading a saved mailbox with its password, and the connections it opens.

#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"
#include "lib/pont/application.hpp"
#include "mail/compte/compte.hpp"
#include "mail/imap/client.hpp"
#include "mail/smtp/client.hpp"

namespace velquin::mail {

inline constexpr const char* kAucuneBoite = "Aucune boîte mail branchée.";
inline constexpr const char* kMotDePasseIntrouvable =
    "Mot de passe introuvable dans le trousseau : rebranche la boîte mail.";

struct CompteOuvert {
    Compte compte;
    std::string mot_de_passe;
};

// The key's account file and its password from the secure storage.
Resultat<CompteOuvert> ouvrir_compte(Application& app, std::string_view cle);

// A logged-in IMAP session over TLS:
// "Impossible de joindre le serveur de réception ({host}) : {}" when the
// connection fails, "La boîte refuse la connexion : vérifie l'adresse et le
// mot de passe d'application ({})." when LOGIN does.
Resultat<imap::Client> connecter_imap(const Compte& compte, std::string_view mot_de_passe);
Resultat<imap::Client> connecter_imap(const Compte& compte, std::string_view mot_de_passe,
                                      const imap::Delais& delais);

// The SMTP settings of the mailbox (no connection is opened): TLS from the
// first byte on 465, STARTTLS on any other port; 30 s limits.
Resultat<smtp::Parametres> transport_smtp(const Compte& compte, std::string_view mot_de_passe);

}  // namespace velquin::mail
