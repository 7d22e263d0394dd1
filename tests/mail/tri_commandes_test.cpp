// mail_marquer, mail_corbeille and mail_tri_lot through the bridge, on a
// mailbox saved for real Dovecot (or for the scripted server).

#include <gtest/gtest.h>

#include <algorithm>

#include "banc_mail.hpp"
#include "fixtures_tri.hpp"
#include "lib/texte/base64.hpp"
#include "mails_tri.hpp"
#include "serveur_scripte.hpp"
#include "serveurs.hpp"
#include "support.hpp"

namespace velquin::test::mail {
namespace {

using namespace velquin::tests;

const std::string kMail = "From: a@exemple.test\r\nSubject: essai\r\n\r\nCorps\r\n";

// A bridge whose application has the key "acme" saved for that server and login.
struct Boite : BancMail {
    Boite(std::uint16_t port, const std::string& utilisateur, const std::string& mot_de_passe) {
        enregistrer("acme", {utilisateur, "Acme", utilisateur, "127.0.0.1", port, "127.0.0.1", 587}, mot_de_passe);
    }
    Boite(Dovecot& d, const Utilisateur& u) : Boite(d.port(), u.nom, u.mot_de_passe) {}
};

bool a_drapeau(const MailServeur& m, const std::string& d) {
    return std::find(m.drapeaux.begin(), m.drapeaux.end(), d) != m.drapeaux.end();
}

bool commence(const std::string& texte, const std::string& debut) { return texte.rfind(debut, 0) == 0; }

TEST(MailMarquer, LuPuisNonLu) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur("marquer");
    const auto uid = d.ajouter_un(u, {"INBOX", kMail, {}, {}});
    Boite b(d, u);
    auto r = b.appeler("mail_marquer", {{"dossier", "INBOX"}, {"uid", uid}, {"lu", true}});
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(r.corps, "null");
    EXPECT_TRUE(a_drapeau(d.lire(u, "INBOX")[0], "\\Seen"));
    r = b.appeler("mail_marquer", {{"dossier", "INBOX"}, {"uid", uid}, {"lu", false}});
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_FALSE(a_drapeau(d.lire(u, "INBOX")[0], "\\Seen"));

    // The SELECT's error comes back unchanged; arguments are checked first.
    r = b.appeler("mail_marquer", {{"dossier", "Absent"}, {"uid", uid}, {"lu", true}});
    EXPECT_FALSE(r.succes);
    EXPECT_TRUE(commence(r.corps, "No Response: ")) << r.corps;
    r = b.appeler("mail_marquer", {{"dossier", "INBOX"}, {"uid", uid}});
    EXPECT_EQ(r.corps, "invalid args `lu` for command `mail_marquer`: command mail_marquer missing required key lu");
}

TEST(MailCorbeille, NomsCitesEtCorbeilleAbsente) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur("corbeille");
    d.creer_dossier(u, "Deleted \"Messages\"");
    const auto uids = d.ajouter(u, {{"INBOX", kMail, {}, {}}, {"INBOX", kMail, {"\\Seen"}, {}}});
    Boite b(d, u);
    auto r = b.appeler("mail_corbeille",
                       {{"dossier", "INBOX"}, {"uid", uids[0]}, {"corbeille", "Deleted \"Messages\""}});
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(r.corps, "null");
    EXPECT_EQ(d.lire(u, "Deleted \"Messages\"").size(), 1u);
    ASSERT_EQ(d.lire(u, "INBOX").size(), 1u);

    r = b.appeler("mail_corbeille", {{"dossier", "INBOX"}, {"uid", uids[1]}, {"corbeille", "Poubelle"}});
    EXPECT_FALSE(r.succes);
    EXPECT_TRUE(commence(r.corps, "D\u00e9placement impossible : No Response: ")) << r.corps;
    auto reste = d.lire(u, "INBOX");
    ASSERT_EQ(reste.size(), 1u);
    EXPECT_FALSE(a_drapeau(reste[0], "\\Deleted"));

    // Without a saved mailbox.
    Pont vide(std::make_shared<ApplicationTest>(b.donnees / "ailleurs"));
    r = vide.appeler("mail_corbeille",
                     {{"entreprise", "acme"}, {"dossier", "INBOX"}, {"uid", 1}, {"corbeille", "Trash"}});
    EXPECT_EQ(r.corps, "Aucune bo\u00eete mail branch\u00e9e.");
}

TEST(MailCorbeille, ServeurSansUidplus) {
    const Json scenario = {{"reponses", {{"UID EXPUNGE", {"{tag} BAD Error in IMAP command UID: Unknown command."}}}}};
    ServeurImapScripte s(scenario);
    Boite b(s.port(), "moi@exemple.test", "secret");
    auto r = b.appeler("mail_corbeille", {{"dossier", "INBOX"}, {"uid", 41}, {"corbeille", "Trash"}});
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(r.corps, "null");
    EXPECT_EQ(s.journal(),
              "a1 LOGIN \"moi@exemple.test\" \"secret\"\r\n"
              "a2 SELECT \"INBOX\"\r\n"
              "a3 UID COPY 41 \"Trash\"\r\n"
              "a4 UID STORE 41 +FLAGS (\\Deleted)\r\n"
              "a5 UID EXPUNGE 41\r\n"
              "a6 LOGOUT\r\n");
}

TEST(MailCorbeille, EchecDuDrapeauSansLogout) {
    ServeurImapScripte s(Json{{"reponses", {{"UID STORE", {"{tag} NO [CANNOT] Permission denied"}}}}});
    Boite b(s.port(), "moi@exemple.test", "secret");
    auto r = b.appeler("mail_corbeille", {{"dossier", "INBOX"}, {"uid", 41}, {"corbeille", "Trash"}});
    EXPECT_FALSE(r.succes);
    EXPECT_EQ(r.corps, "No Response: Permission denied");
    const std::string j = s.journal();
    EXPECT_EQ(j.find("EXPUNGE"), std::string::npos) << j;
    EXPECT_EQ(j.find("LOGOUT"), std::string::npos) << j;
}

TEST(MailTriLot, LotParLePont) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur("lot");
    const std::string pdf = pdf_minimal();
    const auto uids = d.ajouter(
        u, {{"INBOX", mail_pieces("Documents", "Bonjour", {{"Facture-12.pdf", "application/pdf", pdf},
                                                          {"scan.pdf", "application/pdf", pdf}}), {"\\Seen"}, {}},
            {"INBOX", mail_texte("Sans date", "Bonjour", false), {}, 1700000000},
            {"INBOX", mail_texte("Trois", "x"), {}, {}}});
    Boite b(d, u);
    auto r = b.appeler("mail_tri_lot", {{"dossier", "INBOX"}, {"depuisUid", nullptr}, {"depuisDate", "1-Jan-2000"},
                                        {"max", 2}});
    ASSERT_TRUE(r.succes) << r.corps;
    const Json lot = Json::parse(r.corps);
    // Member order is checked on the text.
    EXPECT_TRUE(commence(r.corps, "{\"uid_validity\":")) << r.corps.substr(0, 80);
    EXPECT_NE(r.corps.find("],\"reste\":1}"), std::string::npos);
    EXPECT_EQ(lot["uid_suivant"], uids.back() + 1);
    ASSERT_EQ(lot["mails"].size(), 2u);
    const Json& premier = lot["mails"][0];
    EXPECT_EQ(premier["uid"], uids[0]);
    EXPECT_EQ(premier["de"], "compta@fournisseur.test");
    EXPECT_EQ(premier["pieces"][0]["base64"], base64_encoder(std::string_view(pdf)));
    EXPECT_TRUE(premier["pieces"][1]["base64"].is_null());
    EXPECT_EQ(premier["pieces"][1]["type_mime"], "application/pdf");
    EXPECT_EQ(lot["mails"][1]["date"], "2023-11-14T22:13:20+00:00");
    EXPECT_EQ(lot["mails"][1]["trop_gros"], false);
    // Peek only.
    auto boite = d.lire(u, "INBOX");
    EXPECT_TRUE(a_drapeau(boite[0], "\\Seen"));
    EXPECT_FALSE(a_drapeau(boite[1], "\\Seen"));

    // Without a cursor: an empty batch, the folder's numbers still reported.
    r = b.appeler("mail_tri_lot", {{"dossier", "INBOX"}, {"max", 50}});
    ASSERT_TRUE(r.succes) << r.corps;
    const Json vide = Json::parse(r.corps);
    EXPECT_TRUE(vide["mails"].empty());
    EXPECT_EQ(vide["reste"], 0);
    EXPECT_EQ(vide["uid_suivant"], uids.back() + 1);
    EXPECT_NE(vide["uid_validity"], 0);

    r = b.appeler("mail_tri_lot", {{"dossier", "INBOX"}, {"depuisUid", -1}, {"max", 50}});
    EXPECT_FALSE(r.succes);
    EXPECT_TRUE(commence(r.corps, "invalid args `depuisUid` for command `mail_tri_lot`: ")) << r.corps;
}

TEST(MailTriLot, RechercheRefuseeSansLogout) {
    ServeurImapScripte s(Json{{"reponses", {{"SELECT", {"* OK [UIDVALIDITY 7] x", "* OK [UIDNEXT 9] x",
                                                        "{tag} OK [READ-WRITE] done"}},
                                            {"UID SEARCH", {"{tag} BAD Error in IMAP command UID SEARCH"}}}}});
    Boite b(s.port(), "moi@exemple.test", "secret");
    auto r = b.appeler("mail_tri_lot", {{"dossier", "INBOX"}, {"depuisUid", 8}, {"max", 10}});
    EXPECT_FALSE(r.succes);
    EXPECT_EQ(r.corps, "Bad Response: Error in IMAP command UID SEARCH");
    const std::string j = s.journal();
    EXPECT_NE(j.find("a3 UID SEARCH UID 9:*\r\n"), std::string::npos) << j;
    EXPECT_EQ(j.find("LOGOUT"), std::string::npos) << j;
}

TEST(MailTriLot, MailsNonRendusOuIllisiblesOmis) {
    // Both FETCHes get the same lines: sizes for 5 and 6, an item without a
    // UID, a body for 5 and an empty one, no mail, for 6. Repeated search
    // results count once.
    ServeurImapScripte s(Json{
        {"reponses",
         {{"UID SEARCH", {"* SEARCH 6 5 5", "{tag} OK done"}},
          {"UID FETCH",
           {"* 1 FETCH (UID 5 RFC822.SIZE 40)", "* 2 FETCH (UID 6 RFC822.SIZE 40)", "* 3 FETCH (FLAGS ())",
            "* 1 FETCH (UID 5 INTERNALDATE \"05-Mar-2026 10:00:00 +0000\" BODY[] {26}",
            "Subject: cinq\r\n\r\nbonjour\r\n)", "* 2 FETCH (UID 6 BODY[] \"\")", "{tag} OK done"}}}}});
    Boite b(s.port(), "moi@exemple.test", "secret");
    auto r = b.appeler("mail_tri_lot", {{"dossier", "INBOX"}, {"depuisUid", 0}, {"max", 10}});
    ASSERT_TRUE(r.succes) << r.corps << "\n" << s.journal();
    const Json lot = Json::parse(r.corps);
    EXPECT_EQ(lot["uid_validity"], 0);
    EXPECT_EQ(lot["uid_suivant"], 0);
    ASSERT_EQ(lot["mails"].size(), 1u);
    EXPECT_EQ(lot["mails"][0]["uid"], 5);
    EXPECT_EQ(lot["mails"][0]["objet"], "cinq");
    EXPECT_EQ(lot["mails"][0]["date"], "2026-03-05T10:00:00+00:00");
    EXPECT_EQ(lot["reste"], 0);
    const std::string j = s.journal();
    EXPECT_NE(j.find("UID FETCH 5,6 (UID RFC822.SIZE)\r\n"), std::string::npos) << j;
    EXPECT_NE(j.find("UID FETCH 5,6 (UID INTERNALDATE BODY.PEEK[])\r\n"), std::string::npos) << j;
    EXPECT_NE(j.find("LOGOUT"), std::string::npos) << j;
}

}  // namespace
}  // namespace velquin::test::mail

namespace velquin::test::mail {
namespace {

// Headers as real mailers write them, read through Dovecot: the list row
// (ENVELOPE), the read record and the batch agree.
TEST(EntetesReels, ListeLectureEtLotConcordent) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur("entetes");
    struct Cas {
        std::string from, objet;
        std::string de_nom, de, objet_lu;
    };
    const std::vector<Cas> cas = {
        {"=?UTF-8?B?Wm/DqQ==?= =?UTF-8?B?IER1YsWTdWY=?= <zoe@exemple.test>", "=?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=",
         "Zoé Dubœuf", "zoe@exemple.test", "éé"},
        {"=?utf-8?q??= <vide@exemple.test>", "Rapport =?utf-8?Q?=C3=A9t=C3=A9?= 2024 =?utf-8?Q?=E2=80=93?= fin", "",
         "vide@exemple.test", "Rapport été 2024 – fin"},
        {"=?UTF-8?Q?caf=C3?= =?UTF-8?Q?=A9?= <cafe@exemple.test>", "=?utf-8?b?w6k?=", "café", "cafe@exemple.test", "é"},
    };
    std::vector<MailFixture> mails;
    for (const Cas& c : cas)
        mails.push_back({"INBOX",
                         "From: " + c.from + "\r\nTo: moi@exemple.test\r\nSubject: " + c.objet +
                             "\r\nDate: Tue, 3 Mar 2026 09:05:07 +0100\r\n\r\nCorps\r\n",
                         {},
                         {}});
    const auto uids = d.ajouter(u, mails);
    Boite b(d, u);
    auto liste = b.appeler("mail_liste", {{"dossier", "INBOX"}, {"page", 0}});
    ASSERT_TRUE(liste.succes) << liste.corps;
    auto lot = b.appeler("mail_tri_lot", {{"dossier", "INBOX"}, {"depuisUid", 0}, {"max", 50}});
    ASSERT_TRUE(lot.succes) << lot.corps;
    const Json lignes = Json::parse(liste.corps)[1];
    const Json lus = Json::parse(lot.corps)["mails"];
    ASSERT_EQ(lignes.size(), cas.size());
    ASSERT_EQ(lus.size(), cas.size());
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(cas[i].from);
        auto lu = b.appeler("mail_lire", {{"dossier", "INBOX"}, {"uid", uids[i]}});
        ASSERT_TRUE(lu.succes) << lu.corps;
        const Json ligne = lignes[cas.size() - 1 - i];  // newest first
        for (const Json& j : {ligne, lus[i], Json::parse(lu.corps)}) {
            EXPECT_EQ(j["de_nom"], cas[i].de_nom);
            EXPECT_EQ(j["de"], cas[i].de);
            EXPECT_EQ(j["objet"], cas[i].objet_lu);
        }
    }
}

// Addresses Dovecot cannot read come in ENVELOPE with its placeholders;
// the rows leave them out.
TEST(EntetesReels, AdressesIllisiblesSansMarqueurs) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur("marqueurs");
    const std::vector<std::string> froms = {"Nom <>", "foo", "=?gb2312?B?1dTA2g==?= user@host.example"};
    std::vector<MailFixture> mails;
    for (const std::string& f : froms)
        mails.push_back({"INBOX", "From: " + f + "\r\nTo: moi@exemple.test\r\nSubject: x\r\n\r\nCorps\r\n", {}, {}});
    d.ajouter(u, mails);
    Boite b(d, u);
    auto liste = b.appeler("mail_liste", {{"dossier", "INBOX"}, {"page", 0}});
    ASSERT_TRUE(liste.succes) << liste.corps;
    const Json lignes = Json::parse(liste.corps)[1];
    ASSERT_EQ(lignes.size(), 3u);
    using P = std::pair<std::string, std::string>;
    auto ligne = [&](std::size_t i) { return P(lignes[2 - i]["de_nom"], lignes[2 - i]["de"]); };
    EXPECT_EQ(ligne(0), P("Nom", ""));
    EXPECT_EQ(ligne(1), P("", "foo"));
    // The server keeps neither part of this address: the name as it has it.
    EXPECT_EQ(ligne(2), P("赵磊 user", ""));
    EXPECT_EQ(liste.corps.find("MISSING_"), std::string::npos) << liste.corps;
}

}  // namespace
}  // namespace velquin::test::mail
