// Seen flag and trash on a selected session: real Dovecot, and the scripted
// server for a server without UIDPLUS.

#include <gtest/gtest.h>

#include <algorithm>

#include "mail/commandes/marquage.hpp"
#include "mail/imap/client.hpp"
#include "serveur_scripte.hpp"
#include "serveurs.hpp"

namespace velquin::test::mail {
namespace {

using velquin::mail::copier_vers_corbeille;
using velquin::mail::stocker_lu;
using velquin::mail::imap::Client;
using Json = nlohmann::json;

// A minimal CRLF message; the trash tests compare the bytes they read back from the server against
// it.
const std::string kMail = "From: a@exemple.test\r\nSubject: essai\r\n\r\nCorps\r\n";

// Connects, logs in and selects the folder in that order, throwing with the client's error text at
// the first failure. The UID commands under test need a selected folder.
Client session(Dovecot& d, const Utilisateur& u, const std::string& dossier) {
    auto c = Client::connecter(d.hote(), d.port());
    if (!c) throw std::runtime_error(c.texte_erreur());
    if (auto r = c->login(u.nom, u.mot_de_passe); !r) throw std::runtime_error(r.texte_erreur());
    if (auto r = c->select(dossier); !r) throw std::runtime_error(r.texte_erreur());
    return std::move(c).valeur();
}

// Flags are compared as exact strings, so "\\Seen" must include its backslash.
bool a_drapeau(const MailServeur& m, const std::string& d) {
    return std::find(m.drapeaux.begin(), m.drapeaux.end(), d) != m.drapeaux.end();
}

TEST(MarquageImap, LuEtNonLu) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur();
    // The first mail starts unread and the second starts read, so each of the two stores has to
    // change a flag.
    const auto uids = d.ajouter(u, {{"INBOX", kMail, {}, std::nullopt}, {"INBOX", kMail, {"\\Seen"}, std::nullopt}});
    auto c = session(d, u, "INBOX");
    ASSERT_TRUE(stocker_lu(c, uids[0], true).ok());
    ASSERT_TRUE(stocker_lu(c, uids[1], false).ok());
    // Again on a mail already in that state: still a success.
    ASSERT_TRUE(stocker_lu(c, uids[1], false).ok());
    // The folder is read back from the server instead of trusting the replies to the stores.
    auto boite = d.lire(u, "INBOX");
    EXPECT_TRUE(a_drapeau(boite[0], "\\Seen"));
    EXPECT_FALSE(a_drapeau(boite[1], "\\Seen"));
}

TEST(MarquageImap, CorbeillesAuxNomsCites) {
    Dovecot& d = Dovecot::partage();
    // A name with a space and a name with double quotes check that the folder name is quoted in
    // the commands. Trash is the only name not created here.
    for (const std::string corbeille : {"Deleted Messages", "Corbeille \"perso\"", "Trash"}) {
        SCOPED_TRACE(corbeille);
        const auto u = d.nouvel_utilisateur();
        if (corbeille != "Trash") d.creer_dossier(u, corbeille);
        const auto uids = d.ajouter(u, {{"INBOX", kMail, {}, std::nullopt}, {"INBOX", kMail, {}, std::nullopt}});
        auto c = session(d, u, "INBOX");
        ASSERT_TRUE(copier_vers_corbeille(c, uids[0], corbeille).ok());
        // After the move the inbox keeps only the other mail, and the trash holds one copy with
        // the same bytes and without \Deleted.
        auto reste = d.lire(u, "INBOX");
        ASSERT_EQ(reste.size(), 1u);
        EXPECT_EQ(reste[0].uid, uids[1]);
        auto dans = d.lire(u, corbeille);
        ASSERT_EQ(dans.size(), 1u);
        EXPECT_EQ(dans[0].octets, kMail);
        EXPECT_FALSE(a_drapeau(dans[0], "\\Deleted"));
    }
}

TEST(MarquageImap, CorbeilleAbsenteOuNomRefuse) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur();
    const auto uid = d.ajouter_un(u, MailFixture{"INBOX", kMail, {}, std::nullopt});
    auto c = session(d, u, "INBOX");
    auto r = copier_vers_corbeille(c, uid, "Poubelle");
    ASSERT_FALSE(r.ok());
    // A missing trash folder fails with the server's refusal behind the move prefix; rfind at
    // position 0 checks only that prefix.
    EXPECT_EQ(r.texte_erreur().rfind("D\u00e9placement impossible : No Response: ", 0), 0u) << r.texte_erreur();
    // A name containing a CR is refused with its own text. The reads below show that after both
    // failures the inbox mail is not flagged \Deleted and Trash is empty.
    auto nom = copier_vers_corbeille(c, uid, "Trash\r\nx");
    EXPECT_EQ(nom.texte_erreur(), "D\u00e9placement impossible : Invalid character in input: '\\r'");
    auto reste = d.lire(u, "INBOX");
    ASSERT_EQ(reste.size(), 1u);
    EXPECT_FALSE(a_drapeau(reste[0], "\\Deleted"));
    EXPECT_TRUE(d.lire(u, "Trash").empty());
}

TEST(MarquageImap, DansLaCorbeilleElleMemeEtUidAbsent) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur();
    const auto uid = d.ajouter_un(u, MailFixture{"Trash", kMail, {}, std::nullopt});
    auto c = session(d, u, "Trash");
    // Moving a mail into the folder it is already in still succeeds; one copy remains, under a new
    // UID above the old one.
    ASSERT_TRUE(copier_vers_corbeille(c, uid, "Trash").ok());
    auto dans = d.lire(u, "Trash");
    ASSERT_EQ(dans.size(), 1u);
    EXPECT_GT(dans[0].uid, uid);
    // A UID without a mail: the server accepts the empty set; nothing changes.
    ASSERT_TRUE(copier_vers_corbeille(c, 999, "Trash").ok());
    EXPECT_EQ(d.lire(u, "Trash").size(), 1u);
}

TEST(MarquageImap, SansUidplusLeMailResteMarqueSupprime) {
    // The scripted server answers UID EXPUNGE with BAD, and the move is still reported as a
    // success.
    ServeurImapScripte s(Json{{"reponses",
                               {{"UID EXPUNGE", {"{tag} BAD Error in IMAP command UID: Unknown command."}}}}});
    auto c = Client::connecter("127.0.0.1", s.port());
    ASSERT_TRUE(c.ok()) << c.texte_erreur();
    ASSERT_TRUE(copier_vers_corbeille(*c, 41, "Deleted Messages").ok());
    // There is no login or select here, so the journal holds only the three commands of the move,
    // tagged a1 to a3 in order.
    EXPECT_EQ(s.journal(),
              "a1 UID COPY 41 \"Deleted Messages\"\r\n"
              "a2 UID STORE 41 +FLAGS (\\Deleted)\r\n"
              "a3 UID EXPUNGE 41\r\n");
}

TEST(MarquageImap, EchecsDuMarquageEtDeLaCopie) {
    // The STORE reply has an untagged FETCH before the tagged NO, and the result is still the NO.
    ServeurImapScripte s(Json{{"reponses", {{"UID STORE", {"* 1 FETCH (UID 41 FLAGS (\\Seen))",
                                                           "{tag} NO Mailbox is read-only"}}}}});
    auto c = Client::connecter("127.0.0.1", s.port());
    ASSERT_TRUE(c.ok()) << c.texte_erreur();
    EXPECT_EQ(stocker_lu(*c, 41, true).texte_erreur(), "No Response: Mailbox is read-only");
    // A refused \Deleted store is answered without prefix; nothing is expunged.
    EXPECT_EQ(copier_vers_corbeille(*c, 41, "Trash").texte_erreur(), "No Response: Mailbox is read-only");
    // UID COPY has no scripted reply and goes through, since the \Deleted store follows it. No UID
    // EXPUNGE is sent after the refused store.
    EXPECT_EQ(s.journal(),
              "a1 UID STORE 41 +FLAGS (\\Seen)\r\n"
              "a2 UID COPY 41 \"Trash\"\r\n"
              "a3 UID STORE 41 +FLAGS (\\Deleted)\r\n");

    ServeurImapScripte b(Json{{"reponses", {{"UID COPY", {"{tag} BAD Invalid arguments"}}}}});
    auto c2 = Client::connecter("127.0.0.1", b.port());
    ASSERT_TRUE(c2.ok());
    // When COPY itself is refused, the error carries the move prefix and no further command is
    // sent, as the one-line journal shows.
    EXPECT_EQ(copier_vers_corbeille(*c2, 41, "Trash").texte_erreur(),
              "D\u00e9placement impossible : Bad Response: Invalid arguments");
    EXPECT_EQ(b.journal(), "a1 UID COPY 41 \"Trash\"\r\n");
}

}  // namespace
}  // namespace velquin::test::mail
