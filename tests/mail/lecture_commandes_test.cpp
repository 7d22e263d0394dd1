// mail_dossiers, mail_liste, mail_lire and mail_piece through the bridge,
// against the real Dovecot of the fixtures.

#include <gtest/gtest.h>

#include <thread>

#include "banc_mail.hpp"
#include "lib/texte/base64.hpp"
#include "serveurs.hpp"
#include "support.hpp"

namespace velquin::test::mail {
namespace {

// Returns charger_eml's result for the named fixture file, used as the raw bytes appended to the
// mailbox.
std::string fixture(const std::string& nom) { return charger_eml(nom, true); }

// Builds a minimal plain-text UTF-8 message with CRLF line ends, a fixed Date and a body of "Corps
// de " plus the subject, so tests vary only subject, sender and recipient.
std::string mail_simple(const std::string& objet, const std::string& de = "Expéditeur <exp@exemple.test>",
                        const std::string& a = "dest@exemple.test") {
    return "From: " + de + "\r\nTo: " + a + "\r\nSubject: " + objet +
           "\r\nDate: Tue, 3 Mar 2026 09:05:07 +0100\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nCorps de " + objet + "\r\n";
}

// True when the server's own copy carries \Seen; tests use it to tell whether a command marked the
// mail as read.
bool vu(const MailServeur& m) {
    return std::find(m.drapeaux.begin(), m.drapeaux.end(), "\\Seen") != m.drapeaux.end();
}

// SetUp calls nouvel_utilisateur before each test and registers that user with the bridge under
// cle_, so each test works on its own mailbox on the shared server.
class CommandesLecture : public ::testing::Test {
protected:
    void SetUp() override {
        u_ = serveur().nouvel_utilisateur("lecture");
        banc_.enregistrer(cle_, {u_.nom, "Boîte de test", u_.nom, serveur().hote(), serveur().port(), "127.0.0.1", 587},
                          u_.mot_de_passe);
    }

    static Dovecot& serveur() { return Dovecot::partage(); }

    Reponse appeler(const std::string& commande, Json charge) { return banc_.appeler(commande, std::move(charge)); }
    // Calls a command that must succeed and parses its JSON body; on failure it records a
    // non-fatal error and returns a null Json so later checks fail visibly.
    Json reussir(const std::string& commande, Json charge) {
        Reponse r = appeler(commande, std::move(charge));
        EXPECT_TRUE(r.succes) << commande << ": " << r.corps;
        return r.succes ? Json::parse(r.corps) : Json();
    }
    // Calls a command that must fail and returns its body, which holds the error text.
    std::string echouer(const std::string& commande, Json charge) {
        Reponse r = appeler(commande, std::move(charge));
        EXPECT_FALSE(r.succes) << commande << ": " << r.corps;
        return r.corps;
    }
    // Looks a mail up by UID in the server's own listing of the folder, not through the bridge, so
    // its flags can be checked; a missing UID adds a failure and returns an empty MailServeur.
    MailServeur sur_serveur(std::uint32_t uid, const std::string& dossier = "INBOX") {
        for (auto& m : serveur().lire(u_, dossier))
            if (m.uid == uid) return m;
        ADD_FAILURE() << "no UID " << uid;
        return {};
    }

    // Key the account is registered under in SetUp; banc_.cle is what the bridge is called with.
    std::string cle_ = "atelier~2";
    Utilisateur u_;
    BancMail banc_;
};

// Sent, Drafts, Archive, Junk and Trash are expected without being created here, so they come from
// the server's own setup for the user.
TEST_F(CommandesLecture, FoldersComeByRoleWithoutNoselect) {
    serveur().creer_dossier(u_, "Notes");
    serveur().creer_dossier(u_, "Sent Messages");
    serveur().creer_dossier(u_, "Projets/2026");  // "Projets" is listed with \Noselect
    Json d = reussir("mail_dossiers", Json::object());
    ASSERT_TRUE(d.is_array());
    std::vector<std::pair<std::string, std::string>> vu;
    // Each entry must be an object with exactly two keys, nom and role.
    for (auto& x : d) {
        ASSERT_EQ(x.size(), 2u);
        vu.emplace_back(x["nom"], x["role"]);
    }
    ASSERT_FALSE(vu.empty());
    EXPECT_EQ(vu.front().first, "INBOX");
    EXPECT_EQ(vu.front().second, "inbox");
    // Each special-use folder by its attribute, then the others; ranks never go down.
    EXPECT_EQ(std::find_if(vu.begin(), vu.end(), [](auto& p) { return p.first == "Projets"; }), vu.end());
    for (const char* nom : {"Sent", "Drafts", "Archive", "Junk", "Trash", "Notes", "Sent Messages", "Projets/2026"})
        EXPECT_NE(std::find_if(vu.begin(), vu.end(), [&](auto& p) { return p.first == nom; }), vu.end()) << nom;
    // Maps a role to its position in the expected order; an unknown role gets o.size(), 7, placing
    // it after "autre".
    auto rang = [](const std::string& r) {
        const std::vector<std::string> o = {"inbox", "sent", "drafts", "archive", "junk", "trash", "autre"};
        return std::find(o.begin(), o.end(), r) - o.begin();
    };
    // Checks the list is sorted by role rank, without requiring any order among folders of the
    // same rank.
    for (std::size_t i = 1; i < vu.size(); ++i) EXPECT_LE(rang(vu[i - 1].second), rang(vu[i].second));
    // Two sent folders keep the server's order: the special-use one first.
    auto sent = std::find_if(vu.begin(), vu.end(), [](auto& p) { return p.first == "Sent"; });
    auto sent2 = std::find_if(vu.begin(), vu.end(), [](auto& p) { return p.first == "Sent Messages"; });
    EXPECT_EQ(sent->second, "sent");
    EXPECT_EQ(sent2->second, "sent");
    EXPECT_EQ(std::find_if(vu.begin(), vu.end(), [](auto& p) { return p.first == "Notes"; })->second, "autre");
}

// Pages hold 40 mails, newest UID first: 41 mails give pages of 40 and 1, and 100 mails give 40,
// 40, 20 and an empty page 3.
TEST_F(CommandesLecture, PagesOf41AndOf100Mails) {
    std::vector<MailFixture> mails;
    for (int i = 1; i <= 41; ++i)
        mails.push_back({"INBOX", mail_simple("Numéro " + std::to_string(i)), {}, std::nullopt});
    serveur().ajouter(u_, mails);
    // The reply is a two-element array: the folder's total count, then the rows of the requested
    // page.
    Json p0 = reussir("mail_liste", {{"dossier", "INBOX"}, {"page", 0}});
    EXPECT_EQ(p0[0], 41);
    ASSERT_EQ(p0[1].size(), 40u);
    EXPECT_EQ(p0[1][0]["uid"], 41);
    // Row 39 of page 0 is UID 2, since page 0 runs from UID 41 down to 2.
    EXPECT_EQ(p0[1][39]["uid"], 2);
    // A null search is treated the same as no search.
    Json p1 = reussir("mail_liste", {{"dossier", "INBOX"}, {"page", 1}, {"recherche", nullptr}});
    ASSERT_EQ(p1[1].size(), 1u);
    EXPECT_EQ(p1[1][0]["uid"], 1);
    EXPECT_EQ(p1[1][0]["objet"], "Numéro 1");

    serveur().creer_dossier(u_, "Cent");
    mails.clear();
    for (int i = 1; i <= 100; ++i) mails.push_back({"Cent", mail_simple("m" + std::to_string(i)), {}, std::nullopt});
    serveur().ajouter(u_, mails);
    std::vector<std::size_t> tailles;
    for (int page = 0; page < 4; ++page) {
        // A search made only of spaces is treated as no search, so the total stays 100.
        Json p = reussir("mail_liste", {{"dossier", "Cent"}, {"page", page}, {"recherche", "   "}});
        EXPECT_EQ(p[0], 100);
        tailles.push_back(p[1].size());
        if (!p[1].empty()) {
            // The first UID of page p is 100 - 40p: 100, 60, 20.
            EXPECT_EQ(p[1][0]["uid"], 100 - 40 * page);
        }
    }
    EXPECT_EQ(tailles, (std::vector<std::size_t>{40, 40, 20, 0}));
    // Past the last page the body is exactly "[100,[]]": the total is still given with an empty
    // row list.
    EXPECT_EQ(appeler("mail_liste", {{"dossier", "Cent"}, {"page", 3}}).corps, "[100,[]]");
}

TEST_F(CommandesLecture, RowsCarryEnvelopeFlagsDateAndSize) {
    serveur().creer_dossier(u_, "Vide");
    // An empty folder answers exactly "[0,[]]".
    EXPECT_EQ(appeler("mail_liste", {{"dossier", "Vide"}, {"page", 0}}).corps, "[0,[]]");

    // The encoded words in subject and sender name must come back decoded, and the group address
    // "undisclosed-recipients:;" shows up as the group name in "a".
    const std::string octets = mail_simple("=?UTF-8?Q?R=C3=A9union?=", "=?UTF-8?Q?Ren=C3=A9?= <rene@exemple.test>",
                                           "undisclosed-recipients:;");
    // 1700000000 is the internal date in Unix seconds; the row's date field is that instant in
    // UTC, not the message's Date header.
    serveur().ajouter(u_, {{"INBOX", octets, {"\\Seen"}, 1700000000},
                           {"INBOX", mail_simple("Sans nom", "nu@exemple.test"), {}, 1700000000}});
    Json p = reussir("mail_liste", {{"dossier", "INBOX"}, {"page", 0}});
    ASSERT_EQ(p[1].size(), 2u);
    // Rows are newest first, so p[1][1] is UID 1, the first mail appended.
    Json l = p[1][1];
    // Compares the whole row as dumped text, so key set and values must match; taille is the byte
    // length of the appended message, and field order is checked separately below.
    EXPECT_EQ(l.dump(), Json({{"uid", 1}, {"de_nom", "René"}, {"de", "rene@exemple.test"},
                              {"a", "undisclosed-recipients"}, {"objet", "Réunion"},
                              {"date", "2023-11-14T22:13:20+00:00"}, {"lu", true}, {"taille", octets.size()}})
                          .dump());
    // Reparses the raw body as JsonOrdonne to read keys in the order they were written, checking
    // the row's field order.
    EXPECT_EQ(std::vector<std::string>({"uid", "de_nom", "de", "a", "objet", "date", "lu", "taille"}),
              [&] {
                  std::vector<std::string> k;
                  auto ordonne = JsonOrdonne::parse(appeler("mail_liste", {{"dossier", "INBOX"}, {"page", 0}}).corps);
                  for (auto& [cle, v] : ordonne[1][0].items()) k.push_back(cle);
                  return k;
              }());
    // The second mail's From has no display name, so de_nom is empty, and it was appended without
    // \Seen, so lu is false.
    EXPECT_EQ(p[1][0]["de_nom"], "");
    EXPECT_EQ(p[1][0]["lu"], false);
    // A folder that does not exist: the server's refusal of the SELECT.
    EXPECT_EQ(echouer("mail_liste", {{"dossier", "Absent"}, {"page", 0}}).rfind("No Response: ", 0), 0u);
}

// Search matches subject, sender or recipient and lists hits newest first: UID 1 by subject, UID 3
// by its To address, UID 5 by sender name.
TEST_F(CommandesLecture, SearchMatchesSubjectFromOrTo) {
    serveur().ajouter(u_, {{"INBOX", mail_simple("La facture de mars"), {}, std::nullopt},
                           {"INBOX", mail_simple("Rappel"), {}, std::nullopt},
                           {"INBOX", mail_simple("Bonjour", "Compta <compta@exemple.test>", "facture@exemple.test"), {},
                            std::nullopt},
                           {"INBOX", mail_simple("Sans rapport"), {}, std::nullopt},
                           {"INBOX", mail_simple("Bonjour", "Service facture <sf@exemple.test>"), {}, std::nullopt},
                           {"INBOX", mail_simple("=?UTF-8?Q?R=C3=A9union?="), {}, std::nullopt}});
    // Runs one search on page 0 and checks the total equals the rows returned, which holds while
    // all hits fit on one page.
    auto uids = [&](const Json& recherche) {
        Json p = reussir("mail_liste", {{"dossier", "INBOX"}, {"page", 0}, {"recherche", recherche}});
        std::vector<int> r;
        for (auto& l : p[1]) r.push_back(l["uid"]);
        EXPECT_EQ(p[0], r.size());
        return r;
    };
    EXPECT_EQ(uids("facture"), (std::vector<int>{5, 3, 1}));
    EXPECT_EQ(uids("\"facture\""), (std::vector<int>{5, 3, 1}));  // quotes dropped
    // With surrounding spaces kept, only UID 1's subject contains " facture "; in UIDs 3 and 5 the
    // word sits at the edge of an address or name.
    EXPECT_EQ(uids(" facture "), (std::vector<int>{1}));           // spaces kept
    EXPECT_EQ(uids("introuvable"), std::vector<int>{});
    EXPECT_EQ(uids("Réunion"), std::vector<int>{6});  // UTF-8 bytes, no CHARSET
    EXPECT_EQ(uids(" \t "), (std::vector<int>{6, 5, 4, 3, 2, 1}));  // white space only: by position
    // Page 1 of a 3-hit search is empty but still reports the total 3.
    EXPECT_EQ(appeler("mail_liste", {{"dossier", "INBOX"}, {"page", 1}, {"recherche", "facture"}}).corps, "[3,[]]");
}

// For each fixture, fetches attachments by index until the bridge refuses, then checks that
// mail_lire lists the same number of pieces with matching indexes and sizes.
TEST_F(CommandesLecture, ReadingAndAttachmentsAgreeForEveryFixture) {
    const std::vector<std::string> noms = {"texte_seul.eml",    "html_seul.eml",   "alternative.eml",
                                           "related_image.eml", "pieces_noms.eml", "message_joint.eml",
                                           "encodes.eml",       "groupe.eml",      "latin1.eml",
                                           "sans_corps.eml"};
    std::vector<MailFixture> mails;
    for (const auto& n : noms) mails.push_back({"INBOX", fixture(n), {}, std::nullopt});
    auto uids = serveur().ajouter(u_, mails);
    std::size_t total_pieces = 0;
    for (std::size_t i = 0; i < noms.size(); ++i) {
        SCOPED_TRACE(noms[i]);
        // The attachment is opened first: the mail stays unread.
        std::vector<std::string> contenus;
        // Open-ended loop: the first refused index ends it, and that refusal must be the not-found
        // text.
        for (std::size_t k = 0;; ++k) {
            Reponse r = appeler("mail_piece", {{"dossier", "INBOX"}, {"uid", uids[i]}, {"index", k}});
            if (!r.succes) {
                EXPECT_EQ(r.corps, "Pièce jointe introuvable.");
                break;
            }
            // Each piece arrives as a JSON string of base64; the decoded bytes are kept to compare
            // sizes later.
            auto octets = base64_decoder(Json::parse(r.corps).get<std::string>());
            ASSERT_TRUE(octets);
            contenus.emplace_back(octets->begin(), octets->end());
        }
        // mail_piece leaves \Seen unset, while mail_lire just below sets it.
        EXPECT_FALSE(vu(sur_serveur(uids[i])));
        Json m = reussir("mail_lire", {{"dossier", "INBOX"}, {"uid", uids[i]}});
        EXPECT_TRUE(vu(sur_serveur(uids[i])));
        EXPECT_EQ(m["uid"], uids[i]);
        ASSERT_EQ(m["pieces"].size(), contenus.size());
        for (std::size_t k = 0; k < contenus.size(); ++k) {
            EXPECT_EQ(m["pieces"][k]["index"], k);
            EXPECT_EQ(m["pieces"][k]["taille"], contenus[k].size());
        }
        total_pieces += contenus.size();
    }
    // Eight attachments in total across the ten fixtures.
    EXPECT_EQ(total_pieces, 8u);
}

// The exact body text is compared, so field order and JSON escaping both matter: a quoted display
// name containing a comma stays one entry in "a", the date keeps the header's own offset, and html
// holds the text with "<" escaped and line ends as <br/>.
TEST_F(CommandesLecture, ReadRecordFieldsAndOrder) {
    auto uid = serveur().ajouter_un(u_, {"INBOX", fixture("texte_seul.eml"), {}, std::nullopt});
    Reponse r = appeler("mail_lire", {{"dossier", "INBOX"}, {"uid", uid}});
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(r.corps,
              "{\"uid\":" + std::to_string(uid) +
                  ",\"de_nom\":\"Alice Martin\",\"de\":\"alice@exemple.fr\","
                  "\"a\":[\"bob@exemple.fr\",\"Carole, Dupont <carole@exemple.fr>\"],"
                  "\"cc\":[\"Denis <denis@exemple.fr>\"],\"objet\":\"Rendez-vous mardi\","
                  "\"date\":\"2026-03-03T09:05:07-05:00\",\"texte\":\"x\\r\\ny a<b é\\r\\n\","
                  "\"html\":\"<html><body>x<br/>y a&lt;b é<br/></body></html>\",\"pieces\":[],"
                  "\"message_id\":\"abc.123@exemple.fr\",\"references\":\"trois@exemple.fr\"}");
}

// The server's log lines about this test's mailbox that say how sessions ended.
std::vector<std::string> fins_de_session(const std::string& utilisateur) {
    std::vector<std::string> r;
    // Rereads the server's whole log on each call; a line naming this user's imap session and
    // "Disconnected" counts as one ending, "LOGOUT" if it also says "Logged out", otherwise
    // "coupure".
    std::istringstream journal(Dovecot::partage().journal());
    for (std::string l; std::getline(journal, l);)
        if (l.find("imap(" + utilisateur + ")") != std::string::npos && l.find("Disconnected") != std::string::npos)
            r.push_back(l.find("Logged out") != std::string::npos ? "LOGOUT" : "coupure");
    return r;
}

TEST_F(CommandesLecture, MissingMailUnreadableMailAndBadIndex) {
    EXPECT_EQ(echouer("mail_lire", {{"dossier", "INBOX"}, {"uid", 999}}), "Mail introuvable.");
    // A missing mail ends the session without LOGOUT; a found one with it.
    for (int i = 0; i < 50 && fins_de_session(u_.nom).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The wait above polls at most 50 times 20 ms, about one second, for the disconnect to be
    // logged; exactly one ending, a cut connection, is expected.
    EXPECT_EQ(fins_de_session(u_.nom), std::vector<std::string>{"coupure"});
    EXPECT_EQ(echouer("mail_piece", {{"dossier", "INBOX"}, {"uid", 999}, {"index", 0}}), "Mail introuvable.");

    // Text without headers reads as a body without headers.
    auto sans_entete = serveur().ajouter_un(u_, {"INBOX", "ceci n est pas un mail", {}, std::nullopt});
    // A text without headers has no attachment at index 0, and asking for it leaves the mail
    // unread.
    EXPECT_EQ(echouer("mail_piece", {{"dossier", "INBOX"}, {"uid", sans_entete}, {"index", 0}}),
              "Pièce jointe introuvable.");
    EXPECT_FALSE(vu(sur_serveur(sans_entete)));
    EXPECT_EQ(reussir("mail_lire", {{"dossier", "INBOX"}, {"uid", sans_entete}})["texte"], "ceci n est pas un mail");
    EXPECT_TRUE(vu(sur_serveur(sans_entete)));

    auto simple = serveur().ajouter_un(u_, {"INBOX", mail_simple("x"), {}, std::nullopt});
    // Counts the endings logged so far, so the wait below can tell when a new one appears.
    const std::size_t avant = fins_de_session(u_.nom).size();
    ASSERT_TRUE(appeler("mail_lire", {{"dossier", "INBOX"}, {"uid", simple}}).succes);
    for (int i = 0; i < 50 && fins_de_session(u_.nom).size() == avant; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The newest ending, logged after a found mail was read, must be a LOGOUT.
    EXPECT_EQ(fins_de_session(u_.nom).back(), "LOGOUT");
    EXPECT_EQ(echouer("mail_piece", {{"dossier", "INBOX"}, {"uid", simple}, {"index", 0}}),
              "Pièce jointe introuvable.");
    // An unknown folder gives the server's refusal, prefixed "No Response: ".
    EXPECT_EQ(echouer("mail_lire", {{"dossier", "Absent"}, {"uid", simple}}).rfind("No Response: ", 0), 0u);
    // Argument errors come from the bridge.
    EXPECT_EQ(echouer("mail_piece", {{"dossier", "INBOX"}, {"uid", simple}}),
              "invalid args `index` for command `mail_piece`: command mail_piece missing required key index");
}

// Forwarded mail, a header cut in two and odd senders: mail_liste (the
// server's ENVELOPE), mail_lire and mail_tri_lot agree, and mail_piece
// answers the attached message whole.
TEST_F(CommandesLecture, ListReadAndBatchAgreeOnRealWorldMail) {
    // Inner message that the first case attaches as message/rfc822; mail_piece index 0 must return
    // exactly these bytes.
    const std::string transfere = "Content-Type: multipart/alternative; boundary=i\r\nMIME-Version: 1.0\r\n"
                                  "From: Ancien <ancien@exemple.test>\r\nSubject: Avant\r\n\r\n--i\r\n"
                                  "Content-Type: text/plain\r\n\r\ntexte\r\n--i--\r\n";
    struct Cas {
        std::string mail, de_nom, de, objet;
    };
    // The cases are a Received header whose second half starts a line with no leading white space,
    // placed before or after From, and a sender with the empty address "<>", which must give an
    // empty de while keeping the display name.
    const std::vector<Cas> cas = {
        {"From: Pli <pli@exemple.test>\r\nReceived: from relais.exemple.test\r\n(Postfix) with ESMTP id 1\r\n"
         "Subject: Fwd: Avant\r\nDate: Tue, 3 Mar 2026 09:05:07 +0100\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n"
         "--o\r\nContent-Type: text/plain\r\n\r\nVoir.\r\n--o\r\nContent-Type: message/rfc822\r\n\r\n" + transfere +
             "\r\n--o--\r\n",
         "Pli", "pli@exemple.test", "Fwd: Avant"},
        {"Received: from relais.exemple.test\r\n(Postfix) with ESMTP id 2\r\nFrom: Coupe <coupe@exemple.test>\r\n"
         "Subject: Coupe\r\nDate: Tue, 3 Mar 2026 09:05:07 +0100\r\n\r\ncorps\r\n",
         "Coupe", "coupe@exemple.test", "Coupe"},
        {"From: MAILER DAEMON <>\r\nSubject: Retour\r\nDate: Tue, 3 Mar 2026 09:05:07 +0100\r\n\r\ncorps\r\n",
         "MAILER DAEMON", "", "Retour"},
    };
    std::vector<MailFixture> mails;
    for (const Cas& c : cas) mails.push_back({"INBOX", c.mail, {}, std::nullopt});
    const auto uids = serveur().ajouter(u_, mails);
    Json liste = reussir("mail_liste", {{"dossier", "INBOX"}, {"page", 0}});
    // depuisUid is set one below the first appended UID, with max 50 well above the three mails.
    Json lot = reussir("mail_tri_lot", {{"dossier", "INBOX"}, {"depuisUid", uids.front() - 1}, {"max", 50}});
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(cas[i].objet);
        Json lu = reussir("mail_lire", {{"dossier", "INBOX"}, {"uid", uids[i]}});
        Json ligne, tri;
        for (auto& l : liste[1])
            if (l["uid"] == uids[i]) ligne = l;
        for (auto& m : lot["mails"])
            if (m["uid"] == uids[i]) tri = m;
        // The same three fields must agree across the read record, the list row and the batch
        // entry.
        for (const Json* j : {&lu, &ligne, &tri}) {
            ASSERT_TRUE(j->is_object());
            EXPECT_EQ((*j)["de_nom"], cas[i].de_nom);
            EXPECT_EQ((*j)["de"], cas[i].de);
            EXPECT_EQ((*j)["objet"], cas[i].objet);
        }
    }
    Json piece = reussir("mail_piece", {{"dossier", "INBOX"}, {"uid", uids[0]}, {"index", 0}});
    // The attachment comes back as a base64 JSON string equal to the encoding of the inner
    // message's bytes.
    EXPECT_EQ(piece, base64_encoder(transfere));
}

TEST_F(CommandesLecture, UnknownMailboxAnswersTheAccountText) {
    // The bridge is now called with a key that was never registered, and every command answers the
    // no-mailbox text.
    banc_.cle = "inconnue";
    EXPECT_EQ(echouer("mail_dossiers", Json::object()), "Aucune boîte mail branchée.");
    EXPECT_EQ(echouer("mail_lire", {{"dossier", "INBOX"}, {"uid", 1}}), "Aucune boîte mail branchée.");
}

}  // namespace
}  // namespace velquin::test::mail
