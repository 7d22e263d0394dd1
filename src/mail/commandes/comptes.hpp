#pragma once
// The mailbox commands: save one after a live test, read one, list an
// enterprise's, forget one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"
#include "lib/pont/arguments.hpp"
#include "mail/compte/compte.hpp"
#include "mail/compte/fichier.hpp"

namespace velquin::mail {

// The settings typed by the user (argument `reglage` of mail_brancher).
struct Reglage {
    std::string email;
    std::string nom;
    std::optional<std::string> utilisateur;
    std::string imap_hote;
    std::uint16_t imap_port = 0;
    std::string smtp_hote;
    std::uint16_t smtp_port = 0;
    std::string mot_de_passe;
};

// An object with the eight members (`utilisateur` optional, others ignored)
// or an array of the eight values; the reader's texts name "struct Reglage".
Resultat<Reglage> lire_reglage(const Json& v);

// The mailbox as saved: texts trimmed, `utilisateur` as typed when it holds
// more than white space, else the trimmed e-mail address.
Compte compte_depuis_reglage(const Reglage& r);
// Trimmed, then every space inside removed (passwords typed in groups).
std::string nettoyer_mot_de_passe(std::string_view mot_de_passe);

// The owner of mail_brancher (network work): tests IMAP (LOGIN, SELECT
// "INBOX", LOGOUT) and SMTP (connect, authenticate, NOOP, QUIT); only when
// both pass, stores the password then the file.
Resultat<Rien> brancher_boite(Application& app, const std::string& entreprise, const Reglage& reglage);

// The saved Compte, or null on any failure.
Resultat<JsonOrdonne> mail_compte(const Contexte& ctx, const std::string& entreprise);
Resultat<std::vector<CompteEnregistre>> mail_comptes(const Contexte& ctx, const std::string& entreprise);
Resultat<Rien> mail_debrancher(const Contexte& ctx, const std::string& entreprise);

}  // namespace velquin::mail
