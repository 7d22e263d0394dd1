// The batch's IMAP exchange against real Dovecot: cursors, batch size and
// rest, too-big mails at their place, flags left alone, dates from the server.

#include <gtest/gtest.h>

#include <algorithm>

#include "mail/imap/client.hpp"
#include "fixtures_tri.hpp"
#include "mail/tri/importer.hpp"
#include "mails_tri.hpp"
#include "serveurs.hpp"

namespace velquin::test::mail {
namespace {

using velquin::mail::imap::Client;
using velquin::mail::tri::importer_sur_session;
using velquin::mail::tri::LotTri;
using namespace velquin::tests;

// Opens a session the importer can run on: it connects, logs in and selects the folder, in that
// order, because the importer calls below pass no folder name. Any failing step throws
// std::runtime_error with the error text, so a broken fixture stops the test before any batch is
// read.
Client session(Dovecot& d, const Utilisateur& u, const std::string& dossier = "INBOX") {
    auto c = Client::connecter(d.hote(), d.port());
    if (!c) throw std::runtime_error(c.texte_erreur());
    if (auto r = c->login(u.nom, u.mot_de_passe); !r) throw std::runtime_error(r.texte_erreur());
    if (auto r = c->select(dossier); !r) throw std::runtime_error(r.texte_erreur());
    // The client is moved out of the result, so the returned session is the one that logged in and
    // selected the folder.
    return std::move(c).valeur();
}

// Keeps the UIDs in batch order, so a whole batch can be compared with a slice of the fixture UIDs
// in one assertion.
std::vector<std::uint32_t> uids_de(const LotTri& lot) {
    std::vector<std::uint32_t> r;
    for (const auto& m : lot.mails) r.push_back(m.uid);
    return r;
}

// 1 Mar 2026 00:00:00 UTC.
constexpr std::int64_t kMars2026 = 1772323200;

// Pages 130 mails with the UID cursor: cursor 0 gives uids[0..49] with reste 130 - 50 = 80, and
// cursor uids[49] gives uids[50..99] with reste 30.
TEST(TriImap, CentTrenteMailsParLotsDeCinquante) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur("tri");
    std::vector<MailFixture> mails;
    for (int i = 0; i < 130; ++i) mails.push_back({"INBOX", mail_texte("Mail " + std::to_string(i), "x"), {}, {}});
    const auto uids = d.ajouter(u, mails);
    ASSERT_EQ(uids.size(), 130u);

    auto c = session(d, u);
    // The arguments are the UID cursor, the date cursor and max; uid_suivant and uid_validity come
    // from the folder, not from the mails returned.
    auto lot = importer_sur_session(c, 0, std::nullopt, 50);
    ASSERT_TRUE(lot.ok()) << lot.texte_erreur();
    EXPECT_NE(lot->uid_validity, 0u);
    EXPECT_EQ(lot->uid_suivant, uids.back() + 1);
    EXPECT_EQ(uids_de(*lot), std::vector<std::uint32_t>(uids.begin(), uids.begin() + 50));
    EXPECT_EQ(lot->reste, 80u);
    EXPECT_EQ(lot->mails[0].objet, "Mail 0");

    auto suite = importer_sur_session(c, uids[49], std::nullopt, 50);
    ASSERT_TRUE(suite.ok());
    EXPECT_EQ(uids_de(*suite), std::vector<std::uint32_t>(uids.begin() + 50, uids.begin() + 100));
    EXPECT_EQ(suite->reste, 30u);

    // UID {last+1}:* answers the last mail: it is dropped.
    auto fin = importer_sur_session(c, uids.back(), std::nullopt, 50);
    ASSERT_TRUE(fin.ok());
    EXPECT_TRUE(fin->mails.empty());
    EXPECT_EQ(fin->reste, 0u);
    EXPECT_EQ(fin->uid_suivant, uids.back() + 1);

    // The cursor at the top of the 32-bit UID range must still give an empty batch, not a failure
    // and not a restart from the first mail.
    auto plafond = importer_sur_session(c, 4294967295u, std::nullopt, 50);
    ASSERT_TRUE(plafond.ok());
    EXPECT_TRUE(plafond->mails.empty());

    // max 0 takes one mail; max 250 at most a hundred.
    auto un = importer_sur_session(c, 0, std::nullopt, 0);
    ASSERT_TRUE(un.ok());
    EXPECT_EQ(un->mails.size(), 1u);
    EXPECT_EQ(un->reste, 129u);
    auto cent = importer_sur_session(c, 0, std::nullopt, 250);
    ASSERT_TRUE(cent.ok());
    EXPECT_EQ(cent->mails.size(), 100u);
    EXPECT_EQ(cent->reste, 30u);
}

// The two mails sit ten days before and one hour after 1 Mar 2026, so a date cursor of that day
// must return only the second one.
TEST(TriImap, CurseursParDate) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur("tri");
    const auto uids = d.ajouter(u, {{"INBOX", mail_texte("Ancien", "x"), {}, kMars2026 - 86400 * 10},
                                    {"INBOX", mail_texte("Nouveau", "x"), {}, kMars2026 + 3600}});
    auto c = session(d, u);

    // With no UID cursor, the date cursor picks the mails.
    auto depuis = importer_sur_session(c, std::nullopt, std::string("1-Mar-2026"), 10);
    ASSERT_TRUE(depuis.ok()) << depuis.texte_erreur();
    EXPECT_EQ(uids_de(*depuis), std::vector<std::uint32_t>{uids[1]});

    // The UID cursor wins over the date.
    auto les_deux = importer_sur_session(c, 0, std::string("1-Jan-2100"), 10);
    ASSERT_TRUE(les_deux.ok());
    EXPECT_EQ(uids_de(*les_deux), uids);

    // Malformed dates (spaces, a trailing quote, a month with non-ASCII bytes) and an absent date
    // all give an empty batch and not an error. The folder's uid_validity and uid_suivant are
    // still filled in.
    for (const std::optional<std::string>& date :
         {std::optional<std::string>("1 Mar 2026"), std::optional<std::string>("1-Mar-2026\""),
          std::optional<std::string>("1-D\xC3\xA9" "c-2025"), std::optional<std::string>()}) {
        auto vide = importer_sur_session(c, std::nullopt, date, 10);
        ASSERT_TRUE(vide.ok()) << vide.texte_erreur();
        EXPECT_TRUE(vide->mails.empty());
        EXPECT_EQ(vide->reste, 0u);
        EXPECT_NE(vide->uid_validity, 0u);
        EXPECT_EQ(vide->uid_suivant, uids.back() + 1);
    }

    // An empty date goes as it is, and the server refuses the search.
    auto refus = importer_sur_session(c, std::nullopt, std::string(""), 10);
    ASSERT_FALSE(refus.ok());
    EXPECT_EQ(refus.texte_erreur().rfind("Bad Response: ", 0), 0u) << refus.texte_erreur();
}

// The two big mails sit one byte above and exactly at 31,457,280 bytes. Only the larger one is
// marked trop_gros; it keeps its place in the batch, but its subject, date and attachments are
// left empty.
TEST(TriImap, TropGrosASaPlaceEtDrapeauxIntacts) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur("tri");
    const auto uids = d.ajouter(u, {{"INBOX", mail_texte("Premier", "a"), {"\\Seen"}, {}},
                                    {"INBOX", mail_de_taille(31'457'281), {}, {}},
                                    {"INBOX", mail_de_taille(31'457'280), {}, {}},
                                    {"INBOX", mail_texte("Sans date", "b", false), {}, 1700000000}});
    auto c = session(d, u);
    auto lot = importer_sur_session(c, 0, std::nullopt, 10);
    ASSERT_TRUE(lot.ok()) << lot.texte_erreur();
    ASSERT_EQ(uids_de(*lot), uids);
    const auto& m = lot->mails;
    EXPECT_FALSE(m[0].trop_gros);
    // The Date header gives the date with its own offset; the last mail has no Date header, so its
    // server internal date 1700000000 becomes 2023-11-14T22:13:20+00:00.
    EXPECT_EQ(m[0].date, "2026-03-03T09:05:07+01:00");
    EXPECT_TRUE(m[1].trop_gros);
    EXPECT_EQ(m[1].objet, "");
    EXPECT_EQ(m[1].date, "");
    EXPECT_TRUE(m[1].pieces.empty());
    EXPECT_FALSE(m[2].trop_gros);
    // The mail at the limit is read in full, but its text is cut to 40,000 bytes.
    EXPECT_EQ(m[2].objet, "gros 31457280");
    EXPECT_EQ(m[2].texte.size(), 40'000u);
    EXPECT_EQ(m[3].date, "2023-11-14T22:13:20+00:00");

    // Peek only: the seen mail stays seen, the others unseen.
    auto boite = d.lire(u, "INBOX");
    ASSERT_EQ(boite.size(), 4u);
    auto vu = [](const MailServeur& s) {
        return std::find(s.drapeaux.begin(), s.drapeaux.end(), "\\Seen") != s.drapeaux.end();
    };
    EXPECT_TRUE(vu(boite[0]));
    EXPECT_FALSE(vu(boite[1]));
    EXPECT_FALSE(vu(boite[2]));
    EXPECT_FALSE(vu(boite[3]));
}

// Runs the same analysis through a real server. Invoice candidates (parts with base64) are chosen
// by name, Factur-X content, CII or UBL XML, or a keyword in the subject; the CII built with
// xml_cii(4'000) is not a candidate. Of the twelve JSON-LD scripts, ten are kept. Both calendar
// copies are kept.
TEST(TriImap, ContenusAnalysesSurLeServeur) {
    Dovecot& d = Dovecot::partage();
    const auto u = d.nouvel_utilisateur("tri");
    const std::string pdf = pdf_minimal();
    const std::string ics = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nSUMMARY:Point\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    std::string html = "<html><head><script type=\"text/javascript\">var a = 1;</script>";
    for (int i = 0; i < 12; ++i)
        html += "<script type=\"application/ld+json\">{\"n\":" + std::to_string(i) + "}</script>";
    html += "</head><body>R\u00e9servation</body></html>";
    // 39,999 'a' followed by a two-byte character: cutting at 40,000 bytes would split that
    // character, so the text stops at 39,999 bytes.
    std::string long_texte(39'999, 'a');
    long_texte += "\xC3\xA9" + std::string(10'000 - 1, 'b');
    const auto uids = d.ajouter(
        u, {{"INBOX", mail_pieces("Documents", "Bonjour",
                                  {{"Facture.pdf", "application/pdf", pdf},
                                   {"scan.pdf", "application/pdf", pdf},
                                   {"scan-fx.pdf", "application/pdf", pdf_minimal("factur-x.xml")},
                                   {"document", "application/octet-stream", pdf_minimal("factur-x.xml")},
                                   {"cii.xml", "application/xml", xml_cii()},
                                   {"cii-loin.xml", "application/xml", xml_cii(4'000)},
                                   {"ubl.xml", "text/xml", xml_ubl_avoir()}}),
             {}, {}},
            {"INBOX", mail_pieces("Votre facture", "Bonjour", {{"scan.pdf", "application/pdf", pdf}}), {}, {}},
            {"INBOX",
             mail_pieces("Invitation", "Point",
                         {{"", "text/calendar", ics, true}, {"invite.ics", "application/ics", ics}}),
             {},
             {}},
            {"INBOX", mail_html("R\u00e9servation", "R\u00e9servation", html), {}, {}},
            {"INBOX", mail_texte("Long", long_texte), {}, {}}});
    auto c = session(d, u);
    auto lot = importer_sur_session(c, 0, std::nullopt, 10);
    ASSERT_TRUE(lot.ok()) << lot.texte_erreur();
    ASSERT_EQ(uids_de(*lot), uids);
    const auto& m = lot->mails;
    std::vector<bool> candidates;
    for (const auto& p : m[0].pieces) candidates.push_back(p.base64.has_value());
    EXPECT_EQ(candidates, (std::vector<bool>{true, false, true, true, true, false, true}));
    ASSERT_EQ(m[1].pieces.size(), 1u);
    EXPECT_TRUE(m[1].pieces[0].base64.has_value());
    EXPECT_EQ(m[2].calendriers, (std::vector<std::string>{ics, ics}));
    EXPECT_EQ(m[3].json_ld.size(), 10u);
    EXPECT_EQ(m[4].texte.size(), 39'999u);
}

}  // namespace
}  // namespace velquin::test::mail
