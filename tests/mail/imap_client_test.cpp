// The IMAP client against real Dovecot and against the scripted server.

#include <gtest/gtest.h>

#include <chrono>

#include "mail/imap/client.hpp"
#include "serveur_scripte.hpp"
#include "serveurs.hpp"

namespace velquin::test::mail {
namespace {

using namespace std::chrono_literals;
using velquin::mail::imap::Client;
using velquin::mail::imap::Delais;
using Json = nlohmann::json;

// The first value appears below as the 2 s TLS handshake limit and the second as the 500 ms
// silence limit, which keeps every failing case well inside the 5 s bound the tests check.
const Delais kCourts{2000ms, 500ms};

// rfind from position 0 can only match at index 0, so this is a prefix test that never scans the
// rest of the string.
bool commence(const std::string& texte, const std::string& debut) { return texte.rfind(debut, 0) == 0; }

// The counts below (2 messages, next UID 3, 1 left in Trash) hold only if the new user's INBOX and
// Trash start empty.
TEST(ImapClient, WholeSessionAgainstDovecot) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur();
    // The host as an address literal (checked against the certificate's IP
    // entries) and as a name.
    for (const std::string hote : {"127.0.0.1", "localhost"}) {
        // Both the address literal and the name must pass certificate checks and complete a login
        // and logout.
        auto c = Client::connecter(hote, d.port());
        ASSERT_TRUE(c.ok()) << hote << ": " << c.texte_erreur();
        ASSERT_TRUE(c->login(u.nom, u.mot_de_passe).ok());
        ASSERT_TRUE(c->logout().ok());
    }

    auto c = Client::connecter(d.hote(), d.port());
    ASSERT_TRUE(c.ok()) << c.texte_erreur();
    ASSERT_TRUE(c->login(u.nom, u.mot_de_passe).ok());

    // APPEND with a synchronising literal, including a large message.
    const std::string petit = "From: a@exemple.test\r\nSubject: essai\r\n\r\n.ligne\r\n";
    // Lines of 998 'x' plus CRLF are 1000 bytes each, the longest line RFC 5322 allows, so the
    // message ends just past 3,000,000 bytes and travels as one large literal.
    std::string gros = "From: b@exemple.test\r\nSubject: gros\r\n\r\n";
    while (gros.size() < 3'000'000) gros += std::string(998, 'x') + "\r\n";
    ASSERT_TRUE(c->append("INBOX", "(\\Seen)", petit).ok());
    ASSERT_TRUE(c->append("INBOX", "", gros).ok());
    // APPEND to a missing mailbox is refused with NO, and the error text carries the "No Response:
    // " prefix.
    auto refus = c->append("Absent", "(\\Seen)", petit);
    ASSERT_FALSE(refus.ok());
    EXPECT_TRUE(commence(refus.texte_erreur(), "No Response: ")) << refus.texte_erreur();

    ASSERT_TRUE(c->select("INBOX").ok());
    // The two appends took UIDs 1 and 2, hence 2 messages and a next UID of 3; UIDVALIDITY is
    // chosen by the server, so only its presence is checked.
    EXPECT_EQ(c->selection().existe, 2u);
    EXPECT_TRUE(c->selection().uid_validite);
    EXPECT_EQ(c->selection().uid_suivant, 3u);

    auto liste = c->executer("LIST \"\" *");
    ASSERT_TRUE(liste.ok()) << liste.texte_erreur();
    std::vector<std::string> noms;
    // Only rows for which dossier() yields a value are kept; other untagged lines of the answer
    // are skipped.
    for (const auto& r : *liste)
        if (auto dl = r.dossier()) noms.push_back(dl->nom);
    EXPECT_NE(std::find(noms.begin(), noms.end(), "INBOX"), noms.end());
    EXPECT_NE(std::find(noms.begin(), noms.end(), "Trash"), noms.end());

    // Only the second message has "gros" in a header searched by any of the three ORed keys, so
    // the search must return UID 2 alone.
    auto recherche = c->executer("UID SEARCH OR OR SUBJECT \"gros\" FROM \"gros\" TO \"gros\"");
    ASSERT_TRUE(recherche.ok()) << recherche.texte_erreur();
    std::vector<std::uint32_t> uids;
    for (const auto& r : *recherche)
        for (auto n : r.recherche()) uids.push_back(n);
    EXPECT_EQ(uids, std::vector<std::uint32_t>{2});

    auto lignes = c->executer("FETCH 1:2 (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)");
    ASSERT_TRUE(lignes.ok()) << lignes.texte_erreur();
    ASSERT_EQ(lignes->size(), 2u);
    EXPECT_EQ((*lignes)[0].uid(), 1u);
    // RFC822.SIZE must equal the exact byte count that was appended, and \Seen is the flag passed
    // to the first append.
    EXPECT_EQ((*lignes)[0].taille(), petit.size());
    EXPECT_EQ((*lignes)[0].enveloppe()->sujet, "essai");
    const auto drapeaux = (*lignes)[0].drapeaux().value_or(std::vector<std::string>{});
    EXPECT_NE(std::find(drapeaux.begin(), drapeaux.end(), "\\Seen"), drapeaux.end());
    EXPECT_TRUE((*lignes)[1].date_interne());

    // BODY.PEEK[] fetches without setting \Seen; both bodies must come back byte for byte,
    // including the leading dot of ".ligne" and the 3 MB literal.
    auto corps = c->executer("UID FETCH 1,2 (UID BODY.PEEK[])");
    ASSERT_TRUE(corps.ok()) << corps.texte_erreur();
    ASSERT_EQ(corps->size(), 2u);
    ASSERT_NE((*corps)[0].corps_entier(), nullptr);
    EXPECT_EQ((*corps)[0].corps_entier()->texte, petit);
    EXPECT_EQ((*corps)[1].corps_entier()->texte, gros);

    // Copying UID 2 to Trash, marking it deleted and expunging that UID alone leaves one message
    // in INBOX and one in Trash, checked at the end.
    EXPECT_TRUE(c->executer("UID STORE 2 -FLAGS (\\Seen)").ok());
    EXPECT_TRUE(c->executer("UID COPY 2 \"Trash\"").ok());
    EXPECT_TRUE(c->executer("UID STORE 2 +FLAGS (\\Deleted)").ok());
    EXPECT_TRUE(c->executer("UID EXPUNGE 2").ok());

    // An unknown command gets BAD, a missing mailbox gets NO, and neither ends the session.
    auto mauvais = c->executer("UID FROB 1");
    ASSERT_FALSE(mauvais.ok());
    EXPECT_TRUE(commence(mauvais.texte_erreur(), "Bad Response: ")) << mauvais.texte_erreur();
    auto absent = c->select("Absent");
    ASSERT_FALSE(absent.ok());
    EXPECT_TRUE(commence(absent.texte_erreur(), "No Response: ")) << absent.texte_erreur();
    // A refused command leaves the session usable.
    EXPECT_TRUE(c->select("Trash").ok());
    EXPECT_EQ(c->selection().existe, 1u);
    EXPECT_TRUE(c->logout().ok());
    // The INBOX is read on the server side after logout to confirm the expunge took effect.
    EXPECT_EQ(d.lire(u, "INBOX").size(), 1u);

    auto faux = Client::connecter(d.hote(), d.port());
    ASSERT_TRUE(faux.ok());
    auto r = faux->login(u.nom, "pas le bon");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.texte_erreur(), "No Response: Authentication failed.");
}

// Scripted answers are keyed by command and "{tag}" takes the command's tag; the directive lines
// match the expected outcomes: __COUPER__ a lost connection, __MUET__ silence that ends in the 500
// ms timeout.
TEST(ImapClient, RefusedAnswersFromTheServer) {
    struct Cas {
        const char* nom;
        Json reponses;
        std::string texte;
    };
    // A literal of 20,000,000 bytes is under the 64 MiB cap (67,108,864), so reading starts and
    // then meets the cut; 200,000,000 is over it and is refused without waiting for any bytes.
    const Cas cas[] = {
        {"NO", {{"LOGIN", {"{tag} NO [AUTHENTICATIONFAILED] Authentication failed."}}},
         "No Response: Authentication failed."},
        {"BAD", {{"LOGIN", {"{tag} BAD Error in IMAP command"}}}, "Bad Response: Error in IMAP command"},
        {"dropped", {{"LOGIN", {"__COUPER__"}}}, "Connection Lost"},
        {"dropped after data", {{"LOGIN", {"* CAPABILITY IMAP4rev1", "__COUPER__"}}}, "Connection Lost"},
        // A literal whose bytes stop coming: a huge count is not taken on trust.
        {"literal cut short", {{"LOGIN", {"* 1 FETCH (BODY[] {20000000}", "quelques octets", "__COUPER__"}}},
         "Connection Lost"},
        // More than a command may be answered with: refused before it comes.
        {"literal past the command's cap", {{"LOGIN", {"* 1 FETCH (BODY[] {200000000}", "__MUET__"}}},
         "Le serveur a envoyé plus de 64 Mio en réponse à une seule commande."},
        {"literal stalls", {{"LOGIN", {"* 1 FETCH (BODY[] {100}", "abc", "__MUET__"}}},
         "Timed out: the server sent nothing for 500 ms"},
        {"garbled", {{"LOGIN", {"{tag} MAYBE so"}}}, "Unable to parse status response"},
        {"no answer", {{"LOGIN", {"__MUET__"}}}, "Timed out: the server sent nothing for 500 ms"},
        {"continuation", {{"LOGIN", {"+ more"}}}, "Unexpected continuation request"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Each case gets its own server, so a broken session never carries over.
        ServeurImapScripte s(Json{{"reponses", c.reponses}});
        auto client = Client::connecter("127.0.0.1", s.port(), kCourts);
        ASSERT_TRUE(client.ok()) << client.texte_erreur();
        const auto debut = std::chrono::steady_clock::now();
        auto r = client->login("moi", "secret");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.texte_erreur(), c.texte);
        EXPECT_LT(std::chrono::steady_clock::now() - debut, 5s);
        // A broken session stays broken rather than reading out of step.
        if (c.texte == "Connection Lost") {
            EXPECT_EQ(client->select("INBOX").texte_erreur(), "Connection Lost");
        }
    }
}

// A CR or LF in any argument would let one call inject a second command, so it must be refused
// before any byte is written.
TEST(ImapClient, LineBreaksAreRefusedBeforeAnythingIsSent) {
    ServeurImapScripte s(Json::object());
    auto c = Client::connecter("127.0.0.1", s.port(), kCourts);
    ASSERT_TRUE(c.ok()) << c.texte_erreur();
    EXPECT_EQ(c->login("moi\r\na2 DELETE INBOX", "x").texte_erreur(), "Invalid character in input: '\\r'");
    EXPECT_EQ(c->login("moi", "se\ncret").texte_erreur(), "Invalid character in input: '\\n'");
    EXPECT_EQ(c->select("INBOX\n").texte_erreur(), "Invalid character in input: '\\n'");
    EXPECT_EQ(c->append("Sent\r", "(\\Seen)", "x").texte_erreur(), "Invalid character in input: '\\r'");
    EXPECT_EQ(c->executer("NOOP\r\na9 LOGOUT").texte_erreur(), "Invalid character in input: '\\r'");
    ASSERT_TRUE(c->executer("NOOP").ok());
    // The journal holds only the final NOOP, tagged a1, so the refused calls sent nothing and used
    // no tag.
    EXPECT_EQ(s.journal(), "a1 NOOP\r\n");
}

TEST(ImapClient, AppendSendsTheMessageOnlyAfterTheContinuation) {
    ServeurImapScripte s(Json{{"reponses",
                           {{"APPEND", {"* 3 EXISTS", "__SUITE__", "{tag} OK [APPENDUID 7 4] Append completed."}}}}});
    auto c = Client::connecter("127.0.0.1", s.port(), kCourts);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->append("Envoy\"\xC3\xA9s", "(\\Seen)", "Subject: x\r\n\r\ncorps\r\n").ok());
    // The literal counts 21 bytes: "Subject: x" (10) + CRLF + CRLF + "corps" (5) + CRLF. The
    // mailbox name is quoted with its '"' escaped and its UTF-8 bytes passed raw, and the message
    // follows only after the continuation.
    EXPECT_EQ(s.journal(), "a1 APPEND \"Envoy\\\"\xC3\xA9s\" (\\Seen) {21}\r\nLITTERAL Subject: x\r\n\r\ncorps\r\n\r\n");

    ServeurImapScripte refus(Json{{"reponses", {{"APPEND", {"{tag} NO [TRYCREATE] Mailbox doesn't exist: Sent"}}}}});
    auto c2 = Client::connecter("127.0.0.1", refus.port(), kCourts);
    ASSERT_TRUE(c2.ok());
    EXPECT_EQ(c2->append("Sent", "(\\Seen)", "x").texte_erreur(), "No Response: Mailbox doesn't exist: Sent");
    // On NO in place of a continuation, only the command line was sent and the message body never
    // left the client.
    EXPECT_EQ(refus.journal(), "a1 APPEND \"Sent\" (\\Seen) {1}\r\n");
}

TEST(ImapClient, AServerThatStopsReadingTimesOut) {
    ServeurImapScripte s(Json{{"reponses", {{"APPEND", {"__SUITE_SOURDE__"}}}}});
    auto c = Client::connecter("127.0.0.1", s.port(), kCourts);
    ASSERT_TRUE(c.ok());
    const auto debut = std::chrono::steady_clock::now();
    // 64 << 20 is 67,108,864 bytes, far more than socket buffers hold, so the write stalls and
    // fails on the write-side silence limit instead of hanging.
    EXPECT_EQ(c->append("INBOX", "", std::string(64 << 20, 'x')).texte_erreur(),
              "Timed out: the server took no data for 500 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - debut, 10s);
}

// The unknown, garbled line is skipped; FLAGS, EXISTS and the UIDVALIDITY and UIDNEXT codes are
// still read. 3857529045 fits in 32 bits unsigned but not signed.
TEST(ImapClient, SelectReadsCountsAndSkipsUnknownResponses) {
    ServeurImapScripte s(Json{{"reponses",
                           {{"SELECT",
                             {"* XUNKNOWN ((( \"broken", "* FLAGS (\\Seen \\Deleted)", "* 41 EXISTS",
                              "* OK [UIDVALIDITY 3857529045] UIDs valid", "* OK [UIDNEXT 77] Predicted",
                              "{tag} OK [READ-WRITE] Select completed."}}}}});
    auto c = Client::connecter("127.0.0.1", s.port(), kCourts);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->select("INBOX").ok());
    EXPECT_EQ(c->selection().existe, 41u);
    EXPECT_EQ(c->selection().uid_validite, 3857529045u);
    EXPECT_EQ(c->selection().uid_suivant, 77u);
}

TEST(ImapClient, ConnectionFailures) {
    const auto& ca = certificats();
    struct Cas {
        const char* nom;
        Json scenario;
        std::string contient;
    };
    const Cas cas[] = {
        {"plain text on the TLS port", {{"tls", false}}, "wrong version number"},
        {"untrusted certificate",
         {{"cert", ca.inconnu.string()}, {"key", ca.inconnu_cle.string()}},
         "certificate verify failed"},
        {"certificate for another name",
         {{"cert", ca.ailleurs.string()}, {"key", ca.ailleurs_cle.string()}},
         "certificate verify failed (IP address mismatch)"},
        {"no TLS handshake", {{"handshake", false}}, "TLS handshake timed out after 2 s"},
        {"no greeting", {{"accueil", nullptr}}, "Timed out: the server sent nothing for 500 ms"},
    };
    // The server name goes with a host name, never with an address literal.
    for (const std::string hote : {"127.0.0.1", "localhost"}) {
        ServeurImapScripte s(Json::object());
        auto client = Client::connecter(hote, s.port(), kCourts);
        ASSERT_TRUE(client.ok()) << client.texte_erreur();
        ASSERT_TRUE(client->logout().ok());
        // The journal starts with "SNI " only for localhost: a server name goes out for host names
        // and never for address literals.
        EXPECT_EQ(s.journal().find("SNI ") == 0, hote == "localhost") << s.journal();
    }
    // Any greeting line will do.
    {
        // The greeting's content is not checked; a line that is not an IMAP OK still lets the
        // login proceed.
        ServeurImapScripte s(Json{{"accueil", "hello there"}});
        auto client = Client::connecter("127.0.0.1", s.port(), kCourts);
        ASSERT_TRUE(client.ok()) << client.texte_erreur();
        EXPECT_TRUE(client->login("moi", "secret").ok());
    }
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ServeurImapScripte s(c.scenario);
        const auto debut = std::chrono::steady_clock::now();
        auto client = Client::connecter("127.0.0.1", s.port(), kCourts);
        ASSERT_FALSE(client.ok());
        EXPECT_NE(client.texte_erreur().find(c.contient), std::string::npos) << client.texte_erreur();
        EXPECT_LT(std::chrono::steady_clock::now() - debut, 5s);
    }

    // A certificate for another name, reached by name.
    ServeurImapScripte ailleurs(Json{{"cert", ca.ailleurs.string()}, {"key", ca.ailleurs_cle.string()}});
    auto nom = Client::connecter("localhost", ailleurs.port(), kCourts);
    ASSERT_FALSE(nom.ok());
    // Reached by name the mismatch is reported as a hostname mismatch; the same certificate
    // reached by address gives the IP address mismatch above.
    EXPECT_NE(nom.texte_erreur().find("(hostname mismatch)"), std::string::npos) << nom.texte_erreur();

    // Nothing listening: the system's text of the last address tried.
    int port_ferme;
    {
        // The server is destroyed at the end of this scope, so its port is free but nothing
        // listens on it.
        ServeurImapScripte ephemere(Json::object());
        port_ferme = ephemere.port();
    }
    auto refuse = Client::connecter("127.0.0.1", static_cast<std::uint16_t>(port_ferme), kCourts);
    ASSERT_FALSE(refuse.ok());
    // Error 111 is ECONNREFUSED on Linux.
    EXPECT_EQ(refuse.texte_erreur(), "Connection refused (os error 111)");

    // An empty host resolves to no address at all, which gives its own error text before any
    // connection attempt.
    auto sans_adresse = Client::connecter("", 993, kCourts);
    ASSERT_FALSE(sans_adresse.ok());
    EXPECT_EQ(sans_adresse.texte_erreur(), "could not resolve to any addresses");
}

}  // namespace
}  // namespace velquin::test::mail
