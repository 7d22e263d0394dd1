// Handing a built message to a real SMTP server and filing its copy in Dovecot.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "mail/envoi/expedition.hpp"
#include "mail/envoi/message.hpp"
#include "serveurs.hpp"

namespace velquin::mail {
namespace {

using test::mail::Dovecot;
using test::mail::OptionsSmtp;
using test::mail::ServeurSmtp;

// The body has a line that starts with a dot. SMTP's dot-stuffing must undo itself on delivery, or
// the bytes compared below would differ.
MessagePret message(std::vector<std::string> a, std::string objet = "Essai") {
    Envoi e;
    e.a = std::move(a);
    e.objet = std::move(objet);
    e.texte = "Bonjour,\n.ligne qui commence par un point\n";
    e.pieces = {{"note.txt", "text/plain", "Q29udGVudQ=="}};
    auto m = construire_message(std::move(e), "expediteur@exemple.test", "Expéditeur", std::chrono::system_clock::now());
    // EXPECT instead of ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(m) << m.texte_erreur();
    return std::move(m).valeur();
}

// Connection settings built from the test server's own host, port and login.
smtp::Parametres parametres(const ServeurSmtp& s) {
    return {s.hote(), s.port(), s.utilisateur().nom, s.utilisateur().mot_de_passe};
}

TEST(ExpeditionMail, TheServerReceivesTheBytesAndTheEnvelope) {
    ServeurSmtp s;
    auto m = message({"Zoé <a@exemple.test>", "b@exemple.test"});
    // The result converts to bool, and on failure it carries its text in texte_erreur().
    auto r = remettre(parametres(s), m);
    ASSERT_TRUE(r) << r.texte_erreur();
    auto recus = s.messages();
    ASSERT_EQ(recus.size(), 1u);
    EXPECT_EQ(recus[0].expediteur, "expediteur@exemple.test");
    EXPECT_EQ(recus[0].destinataires, (std::vector<std::string>{"a@exemple.test", "b@exemple.test"}));
    // The server receives the message bytes unchanged.
    EXPECT_EQ(recus[0].octets, m.octets);
    auto j = s.journal();
    // The session must end with QUIT.
    EXPECT_NE(std::find(j.begin(), j.end(), "QUIT"), j.end());
}

TEST(ExpeditionMail, RefusalsAreTheServersAndNothingIsSent) {
    struct Cas {
        const char* nom;
        OptionsSmtp options;
        std::vector<std::string> a;
        std::string debut;
    } cas[] = {
        {"destinataire refusé", {.refuser = {"non@exemple.test"}}, {"oui@exemple.test", "non@exemple.test"},
         "Envoi refusé par le serveur : permanent error (550)"},
        {"sans AUTH", {.auth = false}, {"a@exemple.test"}, "Envoi refusé par le serveur : "},
        {"sans STARTTLS", {.starttls = false}, {"a@exemple.test"}, "Envoi refusé par le serveur : "},
        {"enveloppe non ASCII sans SMTPUTF8", {.smtputf8 = false}, {"zoé@exemple.test"},
         "Envoi refusé par le serveur : internal client error: Envelope contains non-ascii chars but server does "
         "not support SMTPUTF8"},
    };
    // Each case uses a fresh server set up to refuse in its own way. The first case has one
    // accepted recipient, yet nothing may be delivered.
    for (auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ServeurSmtp s(c.options);
        auto r = remettre(parametres(s), message(c.a));
        ASSERT_FALSE(r);
        // Compared by prefix, since the text after it comes from the server or the SMTP client.
        EXPECT_EQ(r.texte_erreur().rfind(c.debut, 0), 0u) << r.texte_erreur();
        EXPECT_TRUE(s.messages().empty());
    }
}

TEST(ExpeditionMail, TheCopyIsTheSameBytesFlaggedSeen) {
    auto& d = Dovecot::partage();
    auto u = d.nouvel_utilisateur();
    auto m = message({"a@exemple.test"}, "Copie \"envoyée\"");
    // Each folder gets its own connection. Filing into "Absent" returns nothing to check, and the
    // test carries on and expects it to add nothing to Sent.
    for (const char* dossier : {"Sent", "Absent"}) {
        auto client = imap::Client::connecter(d.hote(), d.port());
        ASSERT_TRUE(client) << client.texte_erreur();
        ASSERT_TRUE(client->login(u.nom, u.mot_de_passe));
        deposer_copie(*client, dossier, m.octets);
    }
    auto envoyes = d.lire(u, "Sent");
    ASSERT_EQ(envoyes.size(), 1u);
    EXPECT_EQ(envoyes[0].octets, m.octets);
    auto drapeaux = envoyes[0].drapeaux;
    std::erase(drapeaux, "\\Recent");  // the server's own
    // After \Recent is removed, \Seen must be the only flag left.
    EXPECT_EQ(drapeaux, std::vector<std::string>{"\\Seen"});
}

TEST(ExpeditionMail, WhenACopyIsFiled) {
    // A copy is wanted only for a non-empty folder name with no CR or LF. The host must also not
    // equal "imap.gmail.com" exactly; the check is case-sensitive, as the mixed-case host shows.
    EXPECT_TRUE(copie_voulue("Sent", "imap.exemple.test"));
    EXPECT_TRUE(copie_voulue("Sent", "imap.GMAIL.com"));
    EXPECT_FALSE(copie_voulue("Sent", "imap.gmail.com"));
    EXPECT_FALSE(copie_voulue("", "imap.exemple.test"));
    EXPECT_FALSE(copie_voulue(std::nullopt, "imap.exemple.test"));
    EXPECT_FALSE(copie_voulue("Sent\r\nX", "imap.exemple.test"));
    EXPECT_FALSE(copie_voulue("Sent\n", "imap.exemple.test"));
}

}  // namespace
}  // namespace velquin::mail
