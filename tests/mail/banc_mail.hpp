#pragma once
// What the mail command suites share: a bridge over a temporary data folder
// with mailboxes saved in it, and the mails of fixtures/.

#include <filesystem>
#include <memory>
#include <string>

#include "lib/pont/coffre.hpp"
#include "mail/compte/compte.hpp"
#include "support.hpp"

namespace velquin::test::mail {

// A bridge whose application keeps its files in a temporary data folder and
// its passwords in `coffre` (in memory unless given).
struct BancMail {
    explicit BancMail(std::shared_ptr<Coffre> coffre = nullptr);

    // Saves a mailbox under `cle` as the program does: the account file and
    // the password under "{cle}:{email}". Later calls that name no
    // `entreprise` use this key.
    void enregistrer(const std::string& cle, const velquin::mail::Compte& compte, const std::string& mot_de_passe);

    Reponse appeler(const std::string& commande, Json charge = Json::object());
    std::filesystem::path fichier(const std::string& cle) const { return donnees / ("mail-" + cle + ".json"); }

    DossierTemporaire temp;
    std::filesystem::path donnees = temp / "donnees" / "fr.pelmora.app";
    std::shared_ptr<ApplicationTest> app;
    Pont pont;
    std::string cle;
};

// A mail of tests/mail/fixtures/ as stored there; with `crlf`, every line
// ends in CR LF as on the wire.
std::string charger_eml(const std::string& nom, bool crlf = false);

}  // namespace velquin::test::mail
