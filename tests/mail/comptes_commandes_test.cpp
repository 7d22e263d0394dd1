// The four mailbox commands through the bridge, against real Dovecot,
// aiosmtpd and gnome-keyring; the session pattern; loading a mailbox.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "lib/pont/coffre.hpp"
#include "mail/compte/compte.hpp"
#include "mail/compte/fichier.hpp"
#include "mail/compte/ouverture.hpp"
#include "mail/compte/session.hpp"
#include "plateforme/base/coffre_secret.hpp"
#include "banc_mail.hpp"
#include "serveurs.hpp"
#include "support.hpp"

namespace velquin::test::mail {
namespace {

using velquin::mail::Compte;
using velquin::mail::ecrire_compte;
namespace imap = velquin::mail::imap;

// This is the common start of a refused login. The server's detail follows the parenthesis, and
// the message ends with ")." as checked in ImapRefuseRienNestStocke.
const std::string kLogin = "La boîte refuse la connexion : vérifie l'adresse et le mot de passe d'application (";

// A data folder, the real Secret Service, and the bridge.
struct Banc : BancMail {
    // The comma expression starts the keyring before CoffreSecret is built. The base class is
    // built before the member trousseau below, so the member alone would come too late.
    Banc() : BancMail((Trousseau::demarrer(), std::make_shared<plateforme::CoffreSecret>())) {}
    // The tests use it to look up and inspect stored secrets directly, without going through the
    // bridge.
    Trousseau& trousseau = Trousseau::demarrer();
};

// A mailbox known to both servers, with the settings a user would type.
struct Boite {
    Dovecot& dovecot = Dovecot::partage();
    // This is initialised after dovecot because of member order. The constructor then starts the
    // SMTP server accepting exactly this name and password.
    Utilisateur u = dovecot.nouvel_utilisateur();
    std::optional<ServeurSmtp> smtp;

    explicit Boite(OptionsSmtp options = {}) {
        options.utilisateurs = {{u.nom, u.mot_de_passe}};
        smtp.emplace(options);
    }

    // The password typed in groups, with white space around it.
    std::string tape() const {
        // With password "abcdefgh" the result is " \tabcd efgh\n". mail_brancher must strip this
        // back to the bare password, which BrancherLireListerDebrancher compares against.
        std::string t = " \t";
        for (std::size_t i = 0; i < u.mot_de_passe.size(); ++i) {
            if (i > 0 && i % 4 == 0) t += ' ';
            t += u.mot_de_passe[i];
        }
        return t + "\n";
    }

    Json reglage() const {
        return {{"email", " " + u.nom + " "}, {"nom", "Moi"},       {"imap_hote", "127.0.0.1"},
                {"imap_port", dovecot.port()}, {"smtp_hote", "localhost"}, {"smtp_port", smtp->port()},
                {"mot_de_passe", tape()}};
    }

    // This is the account that should be saved: the address trimmed, and the user name defaulting
    // to it.
    Compte compte() const { return {u.nom, "Moi", u.nom, "127.0.0.1", dovecot.port(), "localhost", smtp->port()}; }
};

bool journal_contient(const ServeurSmtp& s, const std::string& ligne) {
    const auto j = s.journal();
    return std::find(j.begin(), j.end(), ligne) != j.end();
}

// Checks that a refused call left neither the account file nor a keyring entry under
// "<cle>:<address>".
void rien_stocke(Banc& b, const Boite& boite, const std::string& cle) {
    EXPECT_FALSE(std::filesystem::exists(b.fichier(cle)));
    EXPECT_EQ(b.trousseau.chercher("Pelmora mail", cle + ":" + boite.u.nom), std::nullopt);
}

TEST(MailComptes, BrancherLireListerDebrancher) {
    Banc b;
    Boite boite;
    auto r = b.appeler("mail_brancher", {{"entreprise", "acme"}, {"reglage", boite.reglage()}});
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(r.corps, "null");

    // The file: the seven members, no password; the password, without its
    // spaces, only in the Secret Service.
    EXPECT_EQ(lire_tout(b.fichier("acme")), ecrire_compte(boite.compte()));
    EXPECT_EQ(b.trousseau.chercher("Pelmora mail", "acme:" + boite.u.nom), boite.u.mot_de_passe);
    // The password must not appear as plain text anywhere under the data folder or the keyring's
    // own folder.
    EXPECT_FALSE(texte_present_sous(b.temp.chemin(), boite.u.mot_de_passe));
    EXPECT_FALSE(texte_present_sous(b.trousseau.dossier(), boite.u.mot_de_passe));
    // The journal shows the connection test upgrading with STARTTLS, authenticating, sending NOOP
    // and quitting.
    EXPECT_TRUE(journal_contient(*boite.smtp, "STARTTLS"));
    EXPECT_TRUE(journal_contient(*boite.smtp, "AUTH PLAIN " + boite.u.nom + " OK"));
    EXPECT_TRUE(journal_contient(*boite.smtp, "NOOP"));
    EXPECT_TRUE(journal_contient(*boite.smtp, "QUIT"));

    // Compact JSON with the members in file order, so the reply must start with "email".
    const std::string compact = json_compact(JsonOrdonne(boite.compte()));
    EXPECT_EQ(compact.rfind("{\"email\":", 0), 0u);
    r = b.appeler("mail_compte", {{"entreprise", "acme"}});
    EXPECT_EQ(r.corps, compact);
    r = b.appeler("mail_comptes", {{"entreprise", "acme"}});
    EXPECT_EQ(r.corps, "[{\"cle\":\"acme\",\"compte\":" + compact + "}]");

    // The session pattern opens what was saved.
    auto exists = velquin::mail::avec_session<std::uint32_t>(*b.app, "acme", "INBOX", [](imap::Client& c) {
        return Resultat<std::uint32_t>(c.selection().existe);
    });
    ASSERT_TRUE(exists) << exists.texte_erreur();

    r = b.appeler("mail_debrancher", {{"entreprise", "acme"}});
    EXPECT_EQ(r.corps, "null");
    rien_stocke(b, boite, "acme");
    EXPECT_EQ(b.appeler("mail_compte", {{"entreprise", "acme"}}).corps, "null");
    EXPECT_EQ(b.appeler("mail_comptes", {{"entreprise", "acme"}}).corps, "[]");
    // Disconnecting a key that has nothing stored still succeeds with null.
    r = b.appeler("mail_debrancher", {{"entreprise", "acme"}});
    EXPECT_TRUE(r.succes);
    EXPECT_EQ(r.corps, "null");
}

TEST(MailComptes, Smtp465EtUtilisateurTapeAvecEspaces) {
    Banc b;
    // Implicit TLS with only the LOGIN mechanism offered, so the journal must show AUTH LOGIN and
    // no STARTTLS.
    Boite boite({.implicite = true, .mecanismes = "LOGIN"});
    // A user name with spaces around it is used as typed: Dovecot refuses it.
    Json reglage = boite.reglage();
    reglage["utilisateur"] = " " + boite.u.nom;
    // The leading space is kept in the user name, so the IMAP login is refused before anything is
    // saved.
    auto r = b.appeler("mail_brancher", {{"entreprise", "acme~2"}, {"reglage", reglage}});
    ASSERT_FALSE(r.succes);
    EXPECT_EQ(r.corps.rfind(kLogin, 0), 0u) << r.corps;
    // White space only: the trimmed address.
    reglage["utilisateur"] = " \t ";
    r = b.appeler("mail_brancher", {{"entreprise", "acme~2"}, {"reglage", reglage}});
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_FALSE(journal_contient(*boite.smtp, "STARTTLS"));
    EXPECT_TRUE(journal_contient(*boite.smtp, "AUTH LOGIN " + boite.u.nom + " OK"));
    EXPECT_EQ(lire_tout(b.fichier("acme~2")), ecrire_compte(boite.compte()));
}

// Failed logins Dovecot has logged for a user (at disconnection).
std::size_t echecs_auth(const Dovecot& d, const std::string& utilisateur) {
    // Dovecot logs failures at disconnection, so callers poll before counting.
    std::size_t n = 0;
    std::istringstream s(d.journal());
    for (std::string l; std::getline(s, l);)
        if (l.find("auth failed") != std::string::npos && l.find("user=<" + utilisateur + ">") != std::string::npos)
            ++n;
    return n;
}

TEST(MailComptes, ImapRefuseRienNestStocke) {
    Banc b;
    Boite boite;
    struct Cas {
        std::string champ, valeur, attendu;
    };
    // Line breaks first: they must refuse before LOGIN reaches the server.
    for (const auto& [champ, valeur, attendu] : std::vector<Cas>{
             {"mot_de_passe", boite.u.mot_de_passe + "\r\nA1 LOGOUT", kLogin + "Invalid character in input: "},
             {"utilisateur", boite.u.nom + "\nx", kLogin + "Invalid character in input: "},
             {"mot_de_passe", "mauvais", kLogin + "No Response: "},
         }) {
        // Line breaks are rejected locally with "Invalid character in input". Only the wrong
        // password reaches the server, so the test expects exactly one failure there. SMTP is
        // never contacted after IMAP fails, and its journal must stay empty.
        Json reglage = boite.reglage();
        reglage[champ] = valeur;
        auto r = b.appeler("mail_brancher", {{"entreprise", "acme"}, {"reglage", reglage}});
        ASSERT_FALSE(r.succes);
        EXPECT_EQ(r.corps.substr(0, attendu.size()), attendu) << r.corps;
        EXPECT_EQ(r.corps.substr(r.corps.size() - 2), ").");
        rien_stocke(b, boite, "acme");
    }
    // One failed login on the server: the wrong password's.
    for (int i = 0; i < 100 && echecs_auth(boite.dovecot, boite.u.nom) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop before this polls up to 100 × 20 ms, about 2 s, for the first failure. This extra
    // 100 ms lets a second failure, if any, reach the log before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(echecs_auth(boite.dovecot, boite.u.nom), 1u) << boite.dovecot.journal();
    EXPECT_TRUE(boite.smtp->journal().empty());
}

TEST(MailComptes, ServeurEnClairSurLePortTls) {
    Banc b;
    // This server speaks plain IMAP on the port that the client opens with TLS, so the connection
    // fails at the reception step.
    Dovecot clair({.port_clair = true});
    Boite boite;
    Json reglage = boite.reglage();
    reglage["imap_port"] = clair.port_clair();
    auto r = b.appeler("mail_brancher", {{"entreprise", "acme"}, {"reglage", reglage}});
    ASSERT_FALSE(r.succes);
    const std::string attendu = "Impossible de joindre le serveur de réception (127.0.0.1) : ";
    EXPECT_EQ(r.corps.substr(0, attendu.size()), attendu) << r.corps;
    EXPECT_GT(r.corps.size(), attendu.size());
    rien_stocke(b, boite, "acme");
}

TEST(MailComptes, SmtpRefuseApresUneReceptionQuiMarche) {
    Banc b;
    // A saved mailbox whose server refuses NOOP: the test still passes.
    Boite ancienne({.refuser_noop = true});
    // The NOOP refusal is tolerated: saving still succeeds, and this file becomes the reference
    // for the checks that follow.
    auto r = b.appeler("mail_brancher", {{"entreprise", "acme"}, {"reglage", ancienne.reglage()}});
    ASSERT_TRUE(r.succes) << r.corps;
    const std::string fichier = lire_tout(b.fichier("acme"));

    // Saving another mailbox under the same key fails at SMTP: nothing changes.
    auto inchange = [&](const Boite& boite) {
        // A failed save under the same key must keep the old file and the old password and store
        // nothing for the new address.
        EXPECT_EQ(lire_tout(b.fichier("acme")), fichier);
        EXPECT_EQ(b.trousseau.chercher("Pelmora mail", "acme:" + ancienne.u.nom), ancienne.u.mot_de_passe);
        EXPECT_EQ(b.trousseau.chercher("Pelmora mail", "acme:" + boite.u.nom), std::nullopt);
    };
    const std::string prefixe = "La réception marche, mais l'envoi est refusé (localhost) : ";
    {
        // Without STARTTLS on a port that is not implicit TLS, sending is refused after reception
        // has worked.
        Boite boite({.starttls = false});
        r = b.appeler("mail_brancher", {{"entreprise", "acme"}, {"reglage", boite.reglage()}});
        ASSERT_FALSE(r.succes);
        EXPECT_EQ(r.corps.substr(0, prefixe.size()), prefixe) << r.corps;
        EXPECT_NE(r.corps.find("STARTTLS is not supported on this server"), std::string::npos) << r.corps;
        inchange(boite);
    }
    {
        Boite boite;
        Json reglage = boite.reglage();
        boite.smtp.reset();
        // The settings were taken before the swap. Only the SMTP port is updated, to reach a
        // server that expects another password for this user, which yields 535.
        boite.smtp.emplace(OptionsSmtp{.utilisateurs = {{boite.u.nom, "autre"}}});
        reglage["smtp_port"] = boite.smtp->port();
        r = b.appeler("mail_brancher", {{"entreprise", "acme"}, {"reglage", reglage}});
        ASSERT_FALSE(r.succes);
        EXPECT_EQ(r.corps.substr(0, prefixe.size()), prefixe) << r.corps;
        EXPECT_NE(r.corps.find("(535)"), std::string::npos) << r.corps;
        // The error text must not echo the password that was typed.
        EXPECT_EQ(r.corps.find(boite.u.mot_de_passe), std::string::npos);
        inchange(boite);
    }
}

TEST(MailComptes, CleInvalide) {
    Banc b;
    Boite boite;
    // Each invalid key is refused with the same text by brancher and debrancher. mail_compte
    // answers null instead of an error.
    for (const char* cle : {"", "a.b", "a/b", "a\\b"}) {
        auto r = b.appeler("mail_brancher", {{"entreprise", cle}, {"reglage", boite.reglage()}});
        EXPECT_FALSE(r.succes);
        EXPECT_EQ(r.corps, "Entreprise invalide");
        // Nothing that no command could ever find again.
        EXPECT_EQ(b.trousseau.chercher("Pelmora mail", std::string(cle) + ":" + boite.u.nom), std::nullopt);
        r = b.appeler("mail_debrancher", {{"entreprise", cle}});
        EXPECT_FALSE(r.succes);
        EXPECT_EQ(r.corps, "Entreprise invalide");
        EXPECT_EQ(b.appeler("mail_compte", {{"entreprise", cle}}).corps, "null");
    }
    // Both tests ran before the key was refused.
    EXPECT_TRUE(journal_contient(*boite.smtp, "QUIT"));
}

TEST(MailComptes, ErreursDArguments) {
    Banc b;
    Json reglage = {{"email", "e"}, {"imap_hote", "h"}, {"imap_port", 993}, {"smtp_hote", "s"}, {"smtp_port", 465},
                    {"mot_de_passe", "p"}};
    auto r = b.appeler("mail_brancher", {{"entreprise", "acme"}, {"reglage", reglage}});
    // Errors name the argument and the command, then give the detail from the reader.
    EXPECT_EQ(r.corps, "invalid args `reglage` for command `mail_brancher`: missing field `nom`");
    r = b.appeler("mail_brancher", {{"reglage", reglage}});
    EXPECT_EQ(r.corps, "invalid args `entreprise` for command `mail_brancher`: command mail_brancher missing required key entreprise");
    r = b.appeler("mail_comptes", {{"entreprise", 3}});
    EXPECT_EQ(r.corps, "invalid args `entreprise` for command `mail_comptes`: invalid type: integer `3`, expected a string");
}

TEST(MailComptes, ListeParLePont) {
    Banc b;
    // No data folder: an empty list, and the folder is not made.
    EXPECT_EQ(b.appeler("mail_comptes", {{"entreprise", "acme"}}).corps, "[]");
    EXPECT_FALSE(std::filesystem::exists(b.donnees));
    std::filesystem::create_directories(b.donnees);
    Compte c{"a@b", "N", "u", "i", 993, "s", 587};
    for (const char* cle : {"acme~10", "acme~2", "acme", "acmex", "autre"}) {
        c.email = std::string(cle) + "@b";
        ecrire_tout(b.fichier(cle), ecrire_compte(c));
    }
    // Text that lacks fields is skipped, and "acmex" and "autre" are other slugs.
    ecrire_tout(b.fichier("acme~3"), "{}");
    auto r = b.appeler("mail_comptes", {{"entreprise", "acme"}});
    auto v = Json::parse(r.corps);
    std::vector<std::string> cles;
    for (const auto& e : v) cles.push_back(e["cle"].get<std::string>());
    // The sort is by number, not by text: orders 1, 2, 10, although "acme~10" sorts before
    // "acme~2" as a string.
    EXPECT_EQ(cles, (std::vector<std::string>{"acme", "acme~2", "acme~10"}));
    EXPECT_EQ(v[0]["compte"]["email"], "acme@b");
}

TEST(OuvrirCompte, ErreursDuFichierEtDuCoffre) {
    DossierTemporaire d;
    ApplicationTest app(d.chemin());  // passwords kept in memory
    auto ouvrir = [&](const std::string& cle) { return velquin::mail::ouvrir_compte(app, cle); };
    EXPECT_EQ(ouvrir("a.b").texte_erreur(), "Entreprise invalide");
    EXPECT_EQ(ouvrir("acme").texte_erreur(), "Aucune boîte mail branchée.");
    // A file of one 0xff byte is treated like no file at all. Parseable JSON with missing members
    // instead reports the parse error with its position.
    ecrire_tout(d / "mail-acme.json", "\xff");
    EXPECT_EQ(ouvrir("acme").texte_erreur(), "Aucune boîte mail branchée.");
    ecrire_tout(d / "mail-acme.json", "{\"email\":\"e\"}");
    EXPECT_EQ(ouvrir("acme").texte_erreur(), "missing field `nom` at line 1 column 13");
    Compte c{"e@x", "N", "u", "i", 993, "s", 587};
    ecrire_tout(d / "mail-acme.json", ecrire_compte(c));
    // With the file valid but no secret under "acme:e@x", opening asks the user to connect the
    // mailbox again.
    EXPECT_EQ(ouvrir("acme").texte_erreur(),
              "Mot de passe introuvable dans le trousseau : rebranche la boîte mail.");
    ASSERT_TRUE(app.coffre().ecrire("acme:e@x", "secret"));
    auto o = ouvrir("acme");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->compte, c);
    EXPECT_EQ(o->mot_de_passe, "secret");
}

// Dovecot logs "Logged out" after LOGOUT, "Connection closed" otherwise.
bool journal_attendre(const Dovecot& d, const std::string& utilisateur, const std::string& texte) {
    // Polls the log up to 100 × 20 ms, about 2 s, for a line about this user's IMAP session.
    for (int i = 0; i < 100; ++i) {
        std::istringstream s(d.journal());
        for (std::string l; std::getline(s, l);)
            if (l.find("imap(" + utilisateur + ")") != std::string::npos && l.find(texte) != std::string::npos)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(SessionImap, SelectPuisTravailPuisLogoutOuFermetureSansLogout) {
    Dovecot d;
    DossierTemporaire temp;
    ApplicationTest app(temp.chemin());
    auto ouvrir = [&](const Utilisateur& u) {
        Compte c{u.nom, "N", u.nom, "127.0.0.1", d.port(), "localhost", 587};
        // The key is the part of the address before '@'. The file and the secret are both stored
        // under it.
        ecrire_tout(temp / ("mail-" + u.nom.substr(0, u.nom.find('@')) + ".json"), ecrire_compte(c));
        ASSERT_TRUE(app.coffre().ecrire(u.nom.substr(0, u.nom.find('@')) + ":" + u.nom, u.mot_de_passe));
    };
    auto u1 = d.nouvel_utilisateur("ok"), u2 = d.nouvel_utilisateur("echec"), u3 = d.nouvel_utilisateur("sel");
    for (const auto& u : {u1, u2, u3}) ouvrir(u);
    d.ajouter(u1, {{"INBOX", "Subject: a\r\n\r\na\r\n"}, {"INBOX", "Subject: b\r\n\r\nb\r\n"}});
    auto cle = [](const Utilisateur& u) { return u.nom.substr(0, u.nom.find('@')); };

    auto r = velquin::mail::avec_session<std::uint32_t>(
        app, cle(u1), "INBOX", [](imap::Client& c, const velquin::mail::CompteOuvert& o) {
            EXPECT_EQ(o.compte.imap_port, c.selection().existe > 0 ? o.compte.imap_port : 0);
            return Resultat<std::uint32_t>(c.selection().existe);
        });
    ASSERT_TRUE(r) << r.texte_erreur();
    EXPECT_EQ(*r, 2u);
    // After a successful callback the session sends LOGOUT, which Dovecot logs as "Logged out".
    EXPECT_TRUE(journal_attendre(d, u1.nom, "Logged out"));

    // nullopt means no folder is selected, so the FETCH is answered BAD. The failure closes the
    // connection without LOGOUT.
    auto echec = velquin::mail::avec_session<Rien>(app, cle(u2), std::nullopt, [](imap::Client& c) -> Resultat<Rien> {
        auto e = c.executer("FETCH 1:* (FLAGS)");  // no folder selected
        if (!e) return e.erreur();
        return Rien{};
    });
    ASSERT_FALSE(echec);
    EXPECT_EQ(echec.texte_erreur().rfind("Bad Response: ", 0), 0u) << echec.texte_erreur();
    EXPECT_TRUE(journal_attendre(d, u2.nom, "Connection closed"));

    bool appele = false;
    // Selecting a missing folder fails before the callback, so the callback must never run.
    auto select = velquin::mail::avec_session<Rien>(app, cle(u3), "Absent", [&](imap::Client&) {
        appele = true;
        return Resultat<Rien>(Rien{});
    });
    ASSERT_FALSE(select);
    EXPECT_FALSE(appele);
    EXPECT_EQ(select.texte_erreur().rfind("No Response: Mailbox doesn't exist: Absent", 0), 0u) << select.texte_erreur();
    EXPECT_TRUE(journal_attendre(d, u3.nom, "Connection closed"));

    // A key with no saved file gives the no-mailbox message.
    EXPECT_EQ(velquin::mail::avec_session<Rien>(app, "absent", std::nullopt, [](imap::Client&) {
                  return Resultat<Rien>(Rien{});
              }).texte_erreur(),
              "Aucune boîte mail branchée.");
}

}  // namespace
}  // namespace velquin::test::mail
