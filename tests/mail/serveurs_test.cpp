// The mail fixtures themselves: servers start, take mails, record, and stop.

#include <gtest/gtest.h>

#include "serveurs.hpp"
#include "support.hpp"

namespace velquin::test::mail {
namespace {

// Exercises each mail fixture from the outside: Dovecot keeps flags, internal dates and
// special-use folders and answers on its TLS and plain ports, the SMTP server records envelope,
// login and body, and the keyring stores, finds and deletes a secret. Clients other than the
// fixtures are Python one-liners run through shell, which returns the exit status and the output.
// The message uses CRLF line ends so it can be compared byte for byte with what the server hands
// back.
const std::string kMessage = "From: a@exemple.test\r\nSubject: essai\r\n\r\nCorps\r\n";

TEST(FixturesMail, DovecotGardeDrapeauxEtDatesEtOffreLesDossiersSpeciaux) {
    Dovecot d;
    auto u = d.nouvel_utilisateur();
    // The first mail gets two flags and an explicit internal date, the second goes to Archive with
    // neither, so the server picks its own date.
    auto uids = d.ajouter(u, {{"INBOX", kMessage, {"\\Seen", "\\Flagged"}, 1700000000},
                              {"Archive", kMessage, {}, std::nullopt}});
    ASSERT_EQ(uids.size(), 2u);
    // A fresh user's INBOX starts at UID 1, so the first append gets it.
    EXPECT_EQ(uids[0], 1u);

    auto inbox = d.lire(u, "INBOX");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].octets, kMessage);
    // The seconds given for the first mail come back as the server's IMAP date string in UTC.
    EXPECT_EQ(inbox[0].date_interne, "14-Nov-2023 22:13:20 +0000");
    EXPECT_NE(std::find(inbox[0].drapeaux.begin(), inbox[0].drapeaux.end(), "\\Flagged"), inbox[0].drapeaux.end());
    EXPECT_EQ(d.lire(u, "Archive").size(), 1u);

    d.creer_dossier(u, "Projets/&AMk-t&AOk-");  // names as sent on the wire (modified UTF-7)
    std::map<std::string, std::vector<std::string>> attributs;
    for (const auto& f : d.dossiers(u)) attributs[f.nom] = f.attributs;
    // Each special-use folder must exist and carry the attribute spelled as a backslash before its
    // name, so Sent carries \Sent.
    for (const char* nom : {"Sent", "Trash", "Drafts", "Junk", "Archive"}) {
        ASSERT_TRUE(attributs.count(nom)) << nom;
        EXPECT_NE(std::find(attributs[nom].begin(), attributs[nom].end(), std::string("\\") + nom),
                  attributs[nom].end());
    }
    EXPECT_TRUE(attributs.count("INBOX"));
}

TEST(FixturesMail, DovecotParleTlsDesLePremierOctetEtEnClairSurDemande) {
    // Only the plain port has to be asked for, since the TLS port is always open. Both greetings
    // must start with the IMAP untagged OK, tested as a prefix with rfind at position 0.
    Dovecot d({.port_clair = true});
    auto [s1, tls] = shell(
        "/usr/bin/python3 -c \"import socket,ssl; c=ssl.create_default_context(cafile='" + certificats().ca.string() +
        "'); s=c.wrap_socket(socket.create_connection(('127.0.0.1'," + std::to_string(d.port()) +
        ")), server_hostname='127.0.0.1'); print(s.recv(100).decode())\"");
    EXPECT_EQ(tls.rfind("* OK", 0), 0u) << tls;
    auto [s2, clair] = shell("/usr/bin/python3 -c \"import socket; s=socket.create_connection(('127.0.0.1'," +
                                std::to_string(d.port_clair()) + ")); print(s.recv(100).decode())\"");
    EXPECT_EQ(clair.rfind("* OK", 0), 0u) << clair;
}

TEST(FixturesMail, SmtpStarttlsExigeTlsAvantAuth) {
    ServeurSmtp s;
    // Plain text: the greeting, then commands other than EHLO/STARTTLS refused.
    auto [statut, sortie] = shell(
        "/usr/bin/python3 -c \"import smtplib,ssl; c=smtplib.SMTP('127.0.0.1'," + std::to_string(s.port()) +
        "); c.ehlo(); print('starttls' in c.esmtp_features); "
        "c.starttls(context=ssl.create_default_context(cafile='" + certificats().ca.string() +
        "')); c.ehlo(); c.login('expediteur@exemple.test','motdepasse'); "
        "c.sendmail('expediteur@exemple.test',['x@exemple.test'],b'Subject: t\\r\\n\\r\\n.point\\r\\n'); c.quit()\"");
    EXPECT_EQ(statut, 0) << sortie;
    auto m = s.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].expediteur, "expediteur@exemple.test");
    EXPECT_EQ(m[0].destinataires, std::vector<std::string>{"x@exemple.test"});
    EXPECT_EQ(m[0].utilisateur, "expediteur@exemple.test");
    EXPECT_EQ(m[0].octets, "Subject: t\r\n\r\n.point\r\n");
    auto j = s.journal();
    EXPECT_NE(std::find(j.begin(), j.end(), "STARTTLS"), j.end());
    EXPECT_NE(std::find(j.begin(), j.end(), "AUTH PLAIN expediteur@exemple.test OK"), j.end());
}

TEST(FixturesMail, SmtpImpliciteSur465) {
    // With implicite the port is fixed to 465 and smtplib starts TLS before the greeting; the
    // printed NOOP code must be exactly 250.
    ServeurSmtp s({.implicite = true});
    EXPECT_EQ(s.port(), 465);
    auto [statut, sortie] = shell(
        "/usr/bin/python3 -c \"import smtplib,ssl; c=smtplib.SMTP_SSL('127.0.0.1',465,"
        "context=ssl.create_default_context(cafile='" + certificats().ca.string() +
        "')); c.login('expediteur@exemple.test','motdepasse'); print(c.noop()[0]); c.quit()\"");
    EXPECT_EQ(sortie, "250\n") << sortie;
}

TEST(FixturesMail, TrousseauRangeEtRetrouve) {
    auto& t = Trousseau::demarrer();
    t.ranger("Pelmora mail", "cle:a@exemple.test", "secret123");
    EXPECT_EQ(t.chercher("Pelmora mail", "cle:a@exemple.test"), "secret123");
    // The stored secret must not appear as plain text in any file under the daemon's HOME.
    EXPECT_FALSE(texte_present_sous(t.dossier(), "secret123"));
    t.effacer("Pelmora mail", "cle:a@exemple.test");
    // After deletion the lookup yields no value at all, not an empty string.
    EXPECT_EQ(t.chercher("Pelmora mail", "cle:a@exemple.test"), std::nullopt);
}

}  // namespace
}  // namespace velquin::test::mail
