/*
 * Builds the bench shared by the mail command suites. The constructor wires a test application
 * over the data folder and a bridge over that application. enregistrer stores an account file and
 * its password the way the program does and remembers the key. appeler adds that key to any
 * payload that has none, then forwards the command. charger_eml reads a fixture mail byte for
 * byte.
 */
#include "banc_mail.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "mail/compte/fichier.hpp"

namespace velquin::test::mail {

// donnees is declared before app in the header, so it is already set when passed here; pont is
// declared after app and receives it already built.
BancMail::BancMail(std::shared_ptr<Coffre> coffre)
    : app(std::make_shared<ApplicationTest>(donnees, std::filesystem::path{}, std::move(coffre))), pont(app) {}

void BancMail::enregistrer(const std::string& cle_boite, const velquin::mail::Compte& compte,
                           const std::string& mot_de_passe) {
    std::filesystem::create_directories(donnees);
    auto chemin = velquin::mail::chemin_compte(*app, cle_boite);
    if (!chemin) throw std::runtime_error("account file: " + chemin.texte_erreur());
    ecrire_tout(*chemin, velquin::mail::ecrire_compte(compte));
    if (auto r = app->coffre().ecrire(cle_boite + ":" + compte.email, mot_de_passe); !r)
        throw std::runtime_error("secret store: " + r.texte_erreur());
    cle = cle_boite;
}

Reponse BancMail::appeler(const std::string& commande, Json charge) {
    // An explicit entreprise in the payload always wins, and nothing is added before the first
    // enregistrer.
    if (!cle.empty() && !charge.contains("entreprise")) charge["entreprise"] = cle;
    return pont.appeler(commande, charge);
}

std::string charger_eml(const std::string& nom, bool crlf) {
    std::ifstream f(std::string(VELQUIN_DOSSIER_MAIL) + "/fixtures/" + nom, std::ios::binary);
    if (!f) throw std::runtime_error("no fixture " + nom);
    std::stringstream s;
    s << f.rdbuf();
    if (!crlf) return s.str();
    std::string out;
    // Each LF gains a CR in front. A fixture that already has CR LF would end up with CR CR LF, so
    // fixtures are expected to hold bare LF.
    for (char c : s.str()) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace velquin::test::mail
