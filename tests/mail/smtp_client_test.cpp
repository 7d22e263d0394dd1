// The SMTP client against aiosmtpd on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "mail/smtp/client.hpp"
#include "serveur_scripte.hpp"
#include "serveurs.hpp"

namespace velquin::test::mail {
namespace {

using namespace std::chrono_literals;
using velquin::mail::smtp::Connexion;
using velquin::mail::smtp::Parametres;

// Drives the SMTP client's Connexion against the aiosmtpd fixture and a scripted server: STARTTLS
// and implicit TLS, PLAIN and LOGIN, NOOP, sending and QUIT, then the error text produced by
// refusals, SMTPUTF8, injected bytes, a bad certificate, silence and a closed port. Every test
// opens with Connexion::ouvrir, whose result is checked with ok() and texte_erreur() before use
// through ->. Server-side effects are then read back from messages() and journal(). This helper
// fills the parameters from the fixture's host, port and first user, with a five-second timeout.
Parametres parametres(const ServeurSmtp& s) {
    return {s.hote(), s.port(), s.utilisateur().nom, s.utilisateur().mot_de_passe, 5s};
}

// Whole journal lines are compared exactly; a line with extra words does not count.
bool journal_contient(const ServeurSmtp& s, const std::string& ligne) {
    const auto j = s.journal();
    return std::find(j.begin(), j.end(), ligne) != j.end();
}

TEST(SmtpClient, StarttlsAuthPlainSendAndQuit) {
    ServeurSmtp s;
    auto c = Connexion::ouvrir(parametres(s));
    ASSERT_TRUE(c.ok()) << c.texte_erreur();
    EXPECT_TRUE(c->smtputf8());
    auto noop = c->noop();
    ASSERT_TRUE(noop.ok()) << noop.texte_erreur();
    EXPECT_EQ(noop->code, 250);
    // Mixes a leading dot, a bare LF, a line holding only a dot and no final line end; the
    // server's copy shows each LF turned into CRLF, a final CRLF added, and the dot-stuffing
    // undone on its side.
    const std::string message = "Subject: essai\r\n\r\n.debut de ligne\nligne LF\r\n.\r\nfin";
    ASSERT_TRUE(c->envoyer("expediteur@exemple.test", {"a@exemple.test", "b@exemple.test"}, message).ok());
    ASSERT_TRUE(c->quit().ok());
    // After QUIT every command fails with the same transport error text instead of a reply.
    EXPECT_EQ(c->noop().texte_erreur(), "transport has been shut down");
    EXPECT_EQ(c->envoyer("a@b", {"c@d"}, "x").texte_erreur(), "transport has been shut down");

    const auto recus = s.messages();
    ASSERT_EQ(recus.size(), 1u);
    EXPECT_EQ(recus[0].expediteur, "expediteur@exemple.test");
    EXPECT_EQ(recus[0].destinataires, (std::vector<std::string>{"a@exemple.test", "b@exemple.test"}));
    EXPECT_EQ(recus[0].octets, "Subject: essai\r\n\r\n.debut de ligne\r\nligne LF\r\n.\r\nfin\r\n");
    EXPECT_EQ(recus[0].utilisateur, s.utilisateur().nom);
    EXPECT_TRUE(journal_contient(s, "STARTTLS"));
    EXPECT_TRUE(journal_contient(s, "AUTH PLAIN " + s.utilisateur().nom + " OK"));
    // EHLO again after STARTTLS, with the computer's name.
    const auto j = s.journal();
    // Two EHLO lines are expected, one before STARTTLS and one after it, because capabilities must
    // be asked for again once TLS is up.
    EXPECT_EQ(std::count_if(j.begin(), j.end(), [](const std::string& l) { return l.rfind("EHLO ", 0) == 0; }), 2);
}

TEST(SmtpClient, ImplicitTlsOn465AndLoginMechanism) {
    // Only LOGIN is offered, so the journal shows the client chose it; on port 465 no STARTTLS is
    // sent.
    ServeurSmtp s({.implicite = true, .mecanismes = "LOGIN"});
    ASSERT_EQ(s.port(), 465);
    auto c = Connexion::ouvrir(parametres(s));
    ASSERT_TRUE(c.ok()) << c.texte_erreur();
    ASSERT_TRUE(c->envoyer("expediteur@exemple.test", {"a@exemple.test"}, "Subject: x\r\n\r\ny\r\n").ok());
    ASSERT_TRUE(c->quit().ok());
    EXPECT_TRUE(journal_contient(s, "AUTH LOGIN " + s.utilisateur().nom + " OK"));
    EXPECT_FALSE(journal_contient(s, "STARTTLS"));
    EXPECT_EQ(s.messages().size(), 1u);
}

TEST(SmtpClient, RefusalsCarryTheirKind) {
    {
        ServeurSmtp s({.starttls = false});
        // Without STARTTLS on offer, opening fails before any login, so no successful AUTH reaches
        // the journal.
        EXPECT_EQ(Connexion::ouvrir(parametres(s)).texte_erreur(),
                  "internal client error: STARTTLS is not supported on this server");
        EXPECT_FALSE(journal_contient(s, "AUTH PLAIN " + s.utilisateur().nom + " OK"));
    }
    {
        ServeurSmtp s({.auth = false});
        EXPECT_EQ(Connexion::ouvrir(parametres(s)).texte_erreur(),
                  "internal client error: No compatible authentication mechanism was found");
    }
    {
        ServeurSmtp s;
        auto p = parametres(s);
        p.mot_de_passe = "faux";
        const auto texte = Connexion::ouvrir(p).texte_erreur();
        // A wrong password surfaces as a permanent error with code 535, and the error text must
        // not contain the password.
        EXPECT_EQ(texte.rfind("permanent error (535): ", 0), 0u) << texte;
        EXPECT_EQ(texte.find("faux"), std::string::npos);
    }
    {
        ServeurSmtp s({.refuser = {"refuse@exemple.test"}, .refuser_noop = true});
        auto c = Connexion::ouvrir(parametres(s));
        ASSERT_TRUE(c.ok()) << c.texte_erreur();
        auto noop = c->noop();  // a refused NOOP is still a reply
        ASSERT_TRUE(noop.ok());
        EXPECT_EQ(noop->code, 502);
        // One recipient answered 550 fails the whole send with a permanent error, and the server
        // keeps nothing, not even for the accepted recipient.
        const auto texte = c->envoyer("expediteur@exemple.test", {"ok@exemple.test", "refuse@exemple.test"}, "x").texte_erreur();
        EXPECT_EQ(texte.rfind("permanent error (550): ", 0), 0u) << texte;
        EXPECT_TRUE(s.messages().empty());
    }
}

TEST(SmtpClient, NonAsciiEnvelopeNeedsSmtputf8) {
    const std::string adresse = "andr\xC3\xA9@exemple.test";
    {
        ServeurSmtp s({.smtputf8 = false});
        auto c = Connexion::ouvrir(parametres(s));
        ASSERT_TRUE(c.ok()) << c.texte_erreur();
        EXPECT_FALSE(c->smtputf8());
        // Without SMTPUTF8 the client itself refuses the non-ASCII recipient with an internal
        // error.
        EXPECT_EQ(c->envoyer("expediteur@exemple.test", {adresse}, "x").texte_erreur(),
                  "internal client error: Envelope contains non-ascii chars but server does not support SMTPUTF8");
        // Nothing was sent: the connection still sends an ASCII mail.
        EXPECT_TRUE(c->envoyer("expediteur@exemple.test", {"a@exemple.test"}, "x").ok());
        EXPECT_EQ(s.messages().size(), 1u);
    }
    // With SMTPUTF8 offered, the same address goes through and MAIL FROM carries the SMTPUTF8
    // parameter.
    ServeurSmtp s;
    auto c = Connexion::ouvrir(parametres(s));
    ASSERT_TRUE(c.ok()) << c.texte_erreur();
    ASSERT_TRUE(c->envoyer("expediteur@exemple.test", {adresse}, "x").ok());
    const auto recus = s.messages();
    ASSERT_EQ(recus.size(), 1u);
    EXPECT_EQ(recus[0].destinataires, std::vector<std::string>{adresse});
    EXPECT_NE(std::find(recus[0].options_mail.begin(), recus[0].options_mail.end(), "SMTPUTF8"),
              recus[0].options_mail.end());
    // Addresses that would break the command line are refused.
    EXPECT_EQ(c->envoyer("expediteur@exemple.test", {"a@b>\r\nRCPT TO:<c@d"}, "x").texte_erreur(),
              "internal client error: invalid address");
}

TEST(SmtpClient, BytesSentBeforeTheTlsHandshakeAreDiscarded) {
    // A reply to STARTTLS followed at once by plain-text lines: they must not
    // be read as if they had come over TLS.
    ServeurImapScripte s(nlohmann::json{
        {"tls", false},
        {"sans_etiquette", true},
        {"accueil", "220 scripte ESMTP"},
        {"reponses",
         {{"EHLO", {"250-scripte\r\n250-STARTTLS\r\n250 AUTH PLAIN"}},
          {"STARTTLS", {"220 go ahead\r\n250-INJECTED\r\n250 AUTH LOGIN", "__TLS__"}},
          {"AUTH", {"235 ok"}}}}});
    // The lines injected in clear after the 220 must be dropped: the next command sent is a fresh
    // EHLO, and the client picks PLAIN from the EHLO reply over TLS rather than LOGIN from the
    // injected lines.
    auto c = Connexion::ouvrir({"127.0.0.1", s.port(), "u", "p", 2s});
    ASSERT_TRUE(c.ok()) << c.texte_erreur();
    const auto journal = s.journal();
    EXPECT_NE(journal.find("STARTTLS\r\nEHLO "), std::string::npos) << journal;
    EXPECT_NE(journal.find("AUTH PLAIN "), std::string::npos) << journal;
}

TEST(SmtpClient, TlsAndNetworkFailures) {
    {
        // The self-signed certificate is not signed by the authority that SSL_CERT_FILE points at,
        // so the handshake fails verification.
        ServeurSmtp s({.certificat = Certificat::inconnu});
        const auto texte = Connexion::ouvrir(parametres(s)).texte_erreur();
        EXPECT_EQ(texte.rfind("tls error: ", 0), 0u) << texte;
        EXPECT_NE(texte.find("certificate verify failed"), std::string::npos) << texte;
    }
    {
        // Accepts the connection and never says a word.
        ServeurImapScripte muet(nlohmann::json{{"tls", false}, {"accueil", nullptr}});
        const auto debut = std::chrono::steady_clock::now();
        // The scripted server never greets; the one-second timeout must end the wait, well under
        // the five-second bound checked next.
        const auto texte = Connexion::ouvrir({"127.0.0.1", muet.port(), "u", "p", 1s}).texte_erreur();
        EXPECT_EQ(texte, "network error: Timed out: the server sent nothing for 1 s");
        EXPECT_LT(std::chrono::steady_clock::now() - debut, 5s);
    }
    int port_ferme;
    {
        ServeurImapScripte ephemere(nlohmann::json::object());
        // The scripted server is destroyed at the end of this block, so its port is closed by the
        // time the client tries it.
        port_ferme = ephemere.port();
    }
    EXPECT_EQ(Connexion::ouvrir({"127.0.0.1", static_cast<std::uint16_t>(port_ferme), "u", "p", 1s}).texte_erreur(),
              "Connection error: Connection refused (os error 111)");
}

}  // namespace
}  // namespace velquin::test::mail
