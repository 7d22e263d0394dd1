// Batch entries built from analysed fixture mails: attachments and invoice
// candidates, calendars, JSON-LD, the text cut and the date fallback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures_tri.hpp"
#include "mails_tri.hpp"
#include "lib/texte/base64.hpp"
#include "mail/mime/analyse.hpp"
#include "mail/tri/mail_tri.hpp"

namespace velquin::mail::tri {
namespace {

using namespace velquin::tests;

// Analyses the raw bytes and builds the entry with the fixed UID 7 and an optional server internal
// date; the analysis check does not stop the test.
MailTri construire(const std::string& octets, std::optional<std::string_view> date_interne = std::nullopt) {
    auto analyse = mime::analyser_mail(octets);
    EXPECT_TRUE(analyse.ok());
    return construire_mail_tri(7, *analyse, date_interne);
}

// Each part keeps its position as index and its raw size as taille. Only candidates carry base64,
// and that base64 encodes the raw content. The pattern follows the name, the embedded
// factur-x.xml, the CII and UBL content, and rejects plain scans, the CII made with xml_cii(4'000)
// and the image.
TEST(TriMail, PiecesEtCandidates) {
    const std::string pdf = pdf_minimal(), pdf_fx = pdf_minimal("factur-x.xml");
    const std::vector<PieceJointe> pieces = {
        {"Facture 2026-03.pdf", "application/pdf", pdf},
        {"scan.pdf", "Application/PDF", pdf},
        {"scan2.pdf", "application/pdf", pdf_fx},
        {"document", "application/octet-stream", pdf_fx},
        {"cii.xml", "application/xml", xml_cii()},
        {"cii-loin.xml", "application/xml", xml_cii(4'000)},
        {"avoir-ubl", "text/xml", xml_ubl_avoir()},
        {"", "image/png", "\x89PNG\r\n"},
    };
    MailTri m = construire(mail_pieces("Documents du mois", "Bonjour, voici les documents.", pieces));
    ASSERT_EQ(m.pieces.size(), pieces.size());
    const std::vector<bool> candidates = {true, false, true, true, true, false, true, false};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(pieces[i].nom);
        EXPECT_EQ(m.pieces[i].index, i);
        EXPECT_EQ(m.pieces[i].taille, pieces[i].contenu.size());
        EXPECT_EQ(m.pieces[i].base64.has_value(), candidates[i]);
        if (m.pieces[i].base64) {
            EXPECT_EQ(*m.pieces[i].base64, base64_encoder(std::string_view(pieces[i].contenu)));
        }
    }
    // The MIME type is reported in lower case.
    EXPECT_EQ(m.pieces[1].type_mime, "application/pdf");
    // A part with no name is given the default name.
    EXPECT_EQ(m.pieces[7].nom, "pi\u00e8ce jointe");
    EXPECT_FALSE(m.trop_gros);

    // A keyword in the subject makes a plain scan a candidate.
    MailTri avec = construire(mail_pieces("Votre facture", "Bonjour", {{"scan.pdf", "application/pdf", pdf}}));
    ASSERT_EQ(avec.pieces.size(), 1u);
    EXPECT_TRUE(avec.pieces[0].base64.has_value());
}

// The Date header wins over the internal date. Without it, the internal date is used; with
// neither, the date is empty.
TEST(TriMail, EnTetesEtDates) {
    MailTri m = construire(mail_texte("Rendez-vous", "Bonjour"), "05-Mar-2026 10:00:00 +0000");
    EXPECT_EQ(m.uid, 7u);
    EXPECT_EQ(m.de_nom, "Fournisseur");
    EXPECT_EQ(m.de, "compta@fournisseur.test");
    EXPECT_EQ(m.objet, "Rendez-vous");
    EXPECT_FALSE(m.message_id.empty());
    EXPECT_EQ(m.date, "2026-03-03T09:05:07+01:00");

    MailTri sans = construire(mail_texte("Sans date", "Bonjour", false), "05-Mar-2026 10:00:00 +0000");
    EXPECT_EQ(sans.date, "2026-03-05T10:00:00+00:00");
    EXPECT_EQ(construire(mail_texte("Sans date", "Bonjour", false)).date, "");
}

// The é starts at byte 39,999 and ends at byte 40,000, so a 40,000-byte cut would split it. The
// text therefore stops before it at 39,999 bytes, equal to the first 39,999 bytes of the body.
TEST(TriMail, TexteCoupeSurUnCaractere) {
    std::string corps(39'999, 'a');
    corps += "\xC3\xA9";
    corps += std::string(50'000 - corps.size(), 'b');
    MailTri m = construire(mail_texte("Long", corps));
    EXPECT_EQ(m.texte.size(), 39'999u);
    EXPECT_EQ(m.texte, corps.substr(0, 39'999));
}

// The text/javascript script is ignored. Only the first ten of the twelve ld+json scripts are
// kept, in document order. The text is the body without its tags.
TEST(TriMail, JsonLdDesCorpsHtml) {
    std::string html = "<html><head><script type=\"text/javascript\">var r = {};</script>";
    for (int i = 0; i < 12; ++i)
        html += "<script type=\"application/ld+json\">{\"@type\":\"FlightReservation\",\"n\":" + std::to_string(i) +
                "}</script>";
    html += "</head><body><p>Votre r\u00e9servation</p></body></html>";
    MailTri m = construire(mail_html("R\u00e9servation", "Votre r\u00e9servation", html));
    ASSERT_EQ(m.json_ld.size(), 10u);
    EXPECT_EQ(m.json_ld[0], "{\"@type\":\"FlightReservation\",\"n\":0}");
    EXPECT_EQ(m.json_ld[9], "{\"@type\":\"FlightReservation\",\"n\":9}");
    EXPECT_EQ(m.texte, "Votre r\u00e9servation");
}

// Each invitation differs only by its UID, so the order of the kept calendars can be checked.
std::string invitation(int n) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:" + std::to_string(n) +
           "@exemple.test\r\nSUMMARY:R\u00e9union\r\nDTSTART:20260310T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The two copies are identical, yet both are kept. Calendar parts are recognised by type or by a
// .ics name in any letter case.
TEST(TriMail, Calendriers) {
    // An invitation as a text/calendar part and again as an attached invite.ics.
    MailTri deux = construire(mail_pieces("Invitation", "Vous \u00eates invit\u00e9",
                                          {{"", "text/calendar", invitation(1), true},
                                           {"invite.ics", "application/octet-stream", invitation(1)}}));
    ASSERT_EQ(deux.calendriers.size(), 2u);
    EXPECT_EQ(deux.calendriers[0], invitation(1));
    EXPECT_EQ(deux.calendriers[1], invitation(1));

    // At most five, in part order; a part of 1,000,000 bytes or more is skipped,
    // and so is one whose bytes are not UTF-8.
    std::vector<PieceJointe> pieces;
    pieces.push_back({"grand.ics", "text/calendar", std::string(1'000'000, 'x')});
    pieces.push_back({"binaire.ics", "application/octet-stream", "\xFF\xFE"});
    for (int i = 0; i < 7; ++i) pieces.push_back({"r" + std::to_string(i) + ".ICS", "application/ics", invitation(i)});
    // The oversized and non-UTF-8 parts are skipped, so r0 to r4 fill the five slots and r5 and r6
    // are dropped. All nine parts are still listed as attachments.
    MailTri cinq = construire(mail_pieces("Invitations", "x", pieces));
    ASSERT_EQ(cinq.calendriers.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cinq.calendriers[i], invitation(i));
    EXPECT_EQ(cinq.pieces.size(), pieces.size());
}

}  // namespace
}  // namespace velquin::mail::tri
