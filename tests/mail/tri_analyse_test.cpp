// The pure parts of a sorting batch: criterion, batch arithmetic, text cut,
// keywords, JSON-LD scanner, invoice routing, JSON form.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixtures_tri.hpp"
#include "lib/base/json.hpp"
#include "lib/texte/base64.hpp"
#include "mail/tri/factures.hpp"
#include "mail/tri/json_ld.hpp"
#include "mail/tri/limites.hpp"
#include "mail/tri/lot.hpp"
#include "mail/tri/mots_cles.hpp"
#include "mail/tri/selection.hpp"
#include "mail/tri/texte.hpp"

namespace velquin::mail::tri {
namespace {

using velquin::tests::pdf_minimal;
using velquin::tests::xml_cii;
using velquin::tests::xml_ubl_avoir;

// Tests the sorting batch's pure functions on fixed inputs: the IMAP search criterion from a UID
// cursor or a date, batch size and selection above a cursor, the size filter, the cut of body text
// on a character boundary, keyword detection in subject and text, JSON-LD script extraction, the
// routing of attachments to invoice candidates, and the batch's JSON form. Nothing talks to a
// server; the PDF and XML inputs come from the fixtures_tri helpers. Each case table sets the
// input beside the expected output, so a changed rule shows as a single failing row.
TEST(TriCritere, PrecedenceEtFormes) {
    struct Cas {
        std::optional<std::uint32_t> uid;
        std::optional<std::string> date;
        std::string attendu;
    };
    // A UID cursor wins over a date and searches from the next UID; the largest UID is not
    // incremented past 4294967295, so 4294967294 and 4294967295 give the same criterion. A date
    // not written as day-month-year with hyphens, or holding a quote, non-ASCII bytes or CRLF,
    // falls back to the far-future SINCE, as does having neither cursor nor date.
    const std::vector<Cas> cas = {
        {41, std::nullopt, "UID 42:*"},
        {0, std::nullopt, "UID 1:*"},
        {4294967294u, std::nullopt, "UID 4294967295:*"},
        {4294967295u, std::nullopt, "UID 4294967295:*"},
        {41, "1-Mar-2026", "UID 42:*"},
        {std::nullopt, "1-Mar-2026", "SINCE 1-Mar-2026"},
        {std::nullopt, "", "SINCE "},
        {std::nullopt, "1 Mar 2026", "SINCE 1-Jan-2100"},
        {std::nullopt, "1-Mar-2026\"", "SINCE 1-Jan-2100"},
        {std::nullopt, "1-D\xC3\xA9" "c-2026", "SINCE 1-Jan-2100"},
        {std::nullopt, "1-Mar-2026\r\nX", "SINCE 1-Jan-2100"},
        {std::nullopt, std::nullopt, "SINCE 1-Jan-2100"},
    };
    for (const auto& c : cas) EXPECT_EQ(critere_recherche(c.uid, c.date), c.attendu) << c.attendu;
}

TEST(TriSelection, TailleDuLotEtReste) {
    // The batch size is clamped to the range 1 to 100: 0 becomes 1 and 250 becomes 100.
    EXPECT_EQ(taille_lot(0), 1u);
    EXPECT_EQ(taille_lot(1), 1u);
    EXPECT_EQ(taille_lot(100), 100u);
    EXPECT_EQ(taille_lot(250), 100u);

    std::vector<std::uint32_t> cent_trente;
    // 130 UIDs from 1130 down to 1001, given in descending order.
    for (std::uint32_t u = 130; u >= 1; --u) cent_trente.push_back(u + 1000);
    // Above cursor 1000 all 130 qualify; the lowest 50 form the batch in ascending order and 130 −
    // 50 = 80 remain.
    auto s = choisir_lot(cent_trente, 1000, 50);
    ASSERT_EQ(s.lot.size(), 50u);
    EXPECT_EQ(s.lot.front(), 1001u);
    EXPECT_EQ(s.lot.back(), 1050u);
    EXPECT_TRUE(std::is_sorted(s.lot.begin(), s.lot.end()));
    EXPECT_EQ(s.reste, 80u);

    // Size 0 is raised to 1, leaving 129; size 250 is capped to 100, leaving 30.
    EXPECT_EQ(choisir_lot(cent_trente, std::nullopt, 0).lot, std::vector<std::uint32_t>{1001});
    EXPECT_EQ(choisir_lot(cent_trente, std::nullopt, 0).reste, 129u);
    EXPECT_EQ(choisir_lot(cent_trente, std::nullopt, 250).lot.size(), 100u);
    EXPECT_EQ(choisir_lot(cent_trente, std::nullopt, 250).reste, 30u);
}

TEST(TriSelection, CurseurEtDoublons) {
    // The server answers UID 42:* with the folder's last mail, 41.
    auto vide = choisir_lot({41}, 41, 10);
    EXPECT_TRUE(vide.lot.empty());
    EXPECT_EQ(vide.reste, 0u);
    // Repeats count once; UIDs at or below the cursor go.
    auto s = choisir_lot({9, 12, 12, 3, 10, 11}, 10, 10);
    EXPECT_EQ(s.lot, (std::vector<std::uint32_t>{11, 12}));
    EXPECT_EQ(s.reste, 0u);
    EXPECT_TRUE(choisir_lot({4294967295u}, 4294967295u, 5).lot.empty());
    // Without a cursor nothing is dropped.
    EXPECT_EQ(choisir_lot({5, 2}, std::nullopt, 10).lot, (std::vector<std::uint32_t>{2, 5}));
}

TEST(TriSelection, FiltreDeTaille) {
    // 31,457,280 bytes is 30 MiB: UID 1 at exactly that size stays, UID 2 one byte over and UID 5
    // are dropped, UID 3 of size 0 stays, and UID 4, absent from the map, is kept and not counted
    // too big.
    const std::map<std::uint32_t, std::uint64_t> tailles = {
        {1, 31'457'280}, {2, 31'457'281}, {3, 0}, {5, 4'000'000'000ull}};
    const std::vector<std::uint32_t> tranche = {1, 2, 3, 4, 5};
    EXPECT_EQ(filtrer_taille(tranche, tailles), (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_FALSE(trop_gros(1, tailles));
    EXPECT_TRUE(trop_gros(2, tailles));
    EXPECT_FALSE(trop_gros(4, tailles));
    // The UID set is a plain comma list with no ranges, even for the largest UID.
    EXPECT_EQ(ensemble_uids(std::vector<std::uint32_t>{3, 17, 4294967295u}), "3,17,4294967295");
}

TEST(TriTexte, CoupeSurUneLimiteDeCaractere) {
    // Byte 40,000 is the second byte of "é" (bytes 39,999 and 40,000).
    std::string corps(39'999, 'a');
    corps += "\xC3\xA9";
    corps += std::string(50'000 - corps.size(), 'b');
    ASSERT_EQ(corps.size(), 50'000u);
    EXPECT_EQ(couper_texte(corps, TEXTE_MAX_TRI).size(), 39'999u);

    std::string juste(40'000, 'a');
    EXPECT_EQ(couper_texte(juste, TEXTE_MAX_TRI).size(), 40'000u);
    // A four-byte character whose last byte is byte 40,000 goes whole.
    std::string quatre(39'997, 'a');
    quatre += "\xF0\x9F\x98\x80";
    quatre += "zz";
    // The four bytes occupy positions 39,997 to 40,000, one past the limit, so the character is
    // dropped whole.
    EXPECT_EQ(couper_texte(quatre, TEXTE_MAX_TRI).size(), 39'997u);
    // A character ending just before the limit stays.
    std::string avant(39'998, 'a');
    avant += "\xC3\xA9zz";
    // The two-byte character fills positions 39,998 and 39,999, so the cut falls right after it at
    // 40,000.
    EXPECT_EQ(couper_texte(avant, TEXTE_MAX_TRI).size(), 40'000u);
}

TEST(TriMotsCles, DrapeauDuMail) {
    struct Cas {
        std::string objet, texte;
        bool attendu;
    };
    const std::string typo = "Note D\u2019HONORAIRES";
    // Matching ignores case, including on the accented capital, and accepts both the typographic
    // and the straight apostrophe; keywords cover French, English, German and Italian forms.
    const std::vector<Cas> cas = {
        {"Votre FACTURE de mars", "", true},
        {"", "Please find the Invoice attached", true},
        {"RE\u00c7U DE PAIEMENT", "", true},
        {typo, "", true},
        {"note d'honoraires", "", true},
        {"Ihre Rechnung", "", true},
        {"Fattura elettronica", "", true},
        {"Bonjour", "rien ici", false},
        // The subject and the text meet through one space only.
        {"fac", "tur", false},
        // The scan reads 6,000 characters: a word beyond is missed...
        {"", std::string(6'000, 'x') + "invoice", false},
    };
    for (const auto& c : cas) EXPECT_EQ(drapeau_mots_cles(c.objet, c.texte), c.attendu) << c.objet;

    // The scan counts characters, not bytes.
    std::string multioctet;
    for (int i = 0; i < 2'990; ++i) multioctet += "\xC3\xA9";  // 2,990 characters, 5,980 bytes
    // The keyword starts after 2,990 two-byte characters and must still be found inside the scan
    // window.
    EXPECT_TRUE(drapeau_mots_cles("", multioctet + "factur"));
}

TEST(TriJsonLd, DixBlocsAuPlusEtTypeExige) {
    // The text/javascript script is ignored despite its JSON-like content; the ld+json tag and
    // type match without regard to case, surrounding whitespace is trimmed, and only the first ten
    // of twelve blocks are kept.
    std::string html = "<html><head><script type=\"text/javascript\">var x = {\"@type\": \"Order\"};</script>";
    for (int i = 0; i < 12; ++i)
        html += "<SCRIPT type=\"application/LD+JSON\">\n  {\"n\": " + std::to_string(i) + "}\n</script>";
    html += "</head></html>";
    auto blocs = extraire_json_ld(html);
    ASSERT_EQ(blocs.size(), 10u);
    EXPECT_EQ(blocs.front(), "{\"n\": 0}");
    EXPECT_EQ(blocs.back(), "{\"n\": 9}");
}

TEST(TriJsonLd, TaillesEtFinsIncompletes) {
    const std::string ouvre = "<script type=\"application/ld+json\">";
    std::string html = ouvre + "  </script>";                                      // empty, taken
    html += ouvre + std::string(200'000, 'x') + "</script>";                        // too long, skipped
    html += ouvre + std::string(199'999, 'y') + "</Script>";                        // just below
    html += ouvre + "{\"\xC3\xA9\": 1}</script>";                                   // content as it is
    html += ouvre + "{\"perdu\": 1}";                                               // no closing: stop
    auto blocs = extraire_json_ld(html);
    // The empty block counts, so three of the five openings yield a block.
    ASSERT_EQ(blocs.size(), 3u);
    EXPECT_EQ(blocs[0], "");
    EXPECT_EQ(blocs[1].size(), 199'999u);
    EXPECT_EQ(blocs[2], "{\"\xC3\xA9\": 1}");

    // An opening tag cut off before its closing bracket yields nothing.
    EXPECT_TRUE(extraire_json_ld("<script type=\"application/ld+json\"").empty());
    EXPECT_TRUE(extraire_json_ld("no script at all").empty());
    // A skipped long block does not count toward the ten.
    std::string onze;
    onze += ouvre + std::string(250'000, 'z') + "</script>";
    for (int i = 0; i < 10; ++i) onze += ouvre + "{}</script>";
    // All ten small blocks after the skipped oversized one are returned.
    EXPECT_EQ(extraire_json_ld(onze).size(), 10u);
}

TEST(TriFactures, Aiguillage) {
    const std::string pdf = pdf_minimal();
    const std::string pdf_fx = pdf_minimal("factur-x.xml");
    const std::string pdf_zugferd = pdf_minimal("ZUGFeRD-invoice.xml");
    const std::string pdf_xrechnung = pdf_minimal("XRechnung.XML");
    const std::string cii = xml_cii(), cii_loin = xml_cii(4'000), ubl = xml_ubl_avoir();
    struct Cas {
        const char* quoi;
        PieceSource piece;
        bool drapeau;
        bool candidate;
    };
    // A PDF becomes a candidate by a keyword in its name, by the mail's keyword flag, or by an
    // embedded factur-x, ZUGFeRD or XRechnung file name; octet-stream and untyped pieces count as
    // PDF only when they begin with the full %PDF- marker. XML needs a CII or UBL marker in its
    // first 4,000 bytes whatever the flag, a PDF type with the flag is enough even for XML bytes,
    // and images and plain text never qualify.
    const std::vector<Cas> cas = {
        {"name with Facture", {"Facture-2026-03.PDF", "application/pdf", pdf}, false, true},
        {"scan without keyword", {"scan.pdf", "application/pdf", pdf}, false, false},
        {"scan with the mail's flag", {"scan.pdf", "application/pdf", pdf}, true, true},
        {"scan embedding factur-x.xml", {"scan.pdf", "application/pdf", pdf_fx}, false, true},
        {"embedded ZUGFeRD name", {"scan.pdf", "application/pdf", pdf_zugferd}, false, true},
        {"embedded XRechnung name", {"scan.pdf", "application/pdf", pdf_xrechnung}, false, true},
        {"octet-stream starting %PDF-", {"document", "application/octet-stream", pdf_fx}, false, true},
        {"octet-stream, not a PDF", {"document", "application/octet-stream", "PK\x03\x04 factur-x.xml"}, true, false},
        {"no type, PDF by content", {"pi\u00e8ce jointe", "", pdf}, true, true},
        {"no type, not a PDF", {"note.txt", "", "hello"}, true, false},
        {"\"%PDF\" alone is too short", {"x", "", "%PDF"}, true, false},
        {"CII in the head", {"facture.xml", "application/xml", cii}, false, true},
        {"CII marker after byte 4,000", {"donnees.xml", "application/xml", cii_loin}, false, false},
        {"UBL credit note, text/xml", {"a17", "text/xml", ubl}, false, true},
        {"XML without marker, flag set", {"export.xml", "text/xml", "<root/>"}, true, false},
        {"XML named, PDF typed", {"f.xml", "application/pdf", "<root/>"}, true, true},
        {"image with a keyword", {"facture.png", "image/png", "\x89PNG"}, true, false},
        {"keyword name, text/plain", {"invoice.txt", "text/plain", "x"}, true, false},
    };
    for (const auto& c : cas) EXPECT_EQ(candidate_facture(c.piece, c.drapeau), c.candidate) << c.quoi;
}

TEST(TriFactures, PlafondDeQuinzeMio) {
    std::string gros = pdf_minimal("factur-x.xml");
    // 15,728,640 bytes is 15 MiB: one byte more is refused even for a named, flagged PDF, exactly
    // 15 MiB is accepted, and XML has the same cap.
    gros.resize(15'728'641, ' ');
    EXPECT_FALSE(candidate_facture({"Facture.pdf", "application/pdf", gros}, true));
    gros.resize(15'728'640);
    EXPECT_TRUE(candidate_facture({"Facture.pdf", "application/pdf", gros}, true));
    std::string xml = xml_cii();
    xml.resize(15'728'641, ' ');
    EXPECT_FALSE(candidate_facture({"f.xml", "application/xml", xml}, true));
}

TEST(TriFactures, EntreesEtContenu) {
    const std::string pdf = pdf_minimal("factur-x.xml");
    std::vector<PieceSource> pieces = {
        {"photo.jpg", "image/jpeg", std::string_view("\xFF\xD8\xFF")},
        {"scan.pdf", "application/pdf", pdf},
    };
    // Every piece gets an entry with its position and size, but only the candidate carries its
    // content as base64; the JPEG's stays empty.
    auto r = pieces_facture(pieces, false);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].index, 0u);
    EXPECT_EQ(r[0].taille, 3u);
    EXPECT_FALSE(r[0].base64.has_value());
    EXPECT_EQ(r[1].index, 1u);
    EXPECT_EQ(r[1].taille, pdf.size());
    ASSERT_TRUE(r[1].base64.has_value());
    EXPECT_EQ(*r[1].base64, base64_encoder(std::string_view(pdf)));
}

TEST(TriFactures, XRechnungSansCasse) {
    // The match is on xrechnung.xml without regard to case; an underscore for the dot, or a NUL
    // inside the name, breaks it.
    EXPECT_TRUE(contient_xrechnung("...XRECHNUNG.xml..."));
    EXPECT_TRUE(contient_xrechnung("xRechnung.XmL"));
    EXPECT_FALSE(contient_xrechnung("xrechnung_xml"));
    EXPECT_FALSE(contient_xrechnung(""));
    EXPECT_FALSE(contient_xrechnung(std::string_view("xrechnung.xm\0l", 14)));
}

TEST(TriLot, FormeJson) {
    LotTri lot;
    lot.uid_validity = 7;
    lot.uid_suivant = 12;
    MailTri gros;
    gros.uid = 10;
    gros.trop_gros = true;
    MailTri m;
    m.uid = 11;
    m.objet = "Facture";
    m.json_ld = {"{}"};
    m.pieces.push_back({0, "f.pdf", "application/pdf", 4, "JVBERg=="});
    m.pieces.push_back({1, "a.png", "image/png", 2, std::nullopt});
    lot.mails = {gros, m};
    lot.reste = 3;
    // Keys come out in a fixed order, empty strings and lists are written rather than left out,
    // and a piece without base64 gives null; the too-big mail still carries every field, with its
    // flag set.
    EXPECT_EQ(json_compact(JsonOrdonne(lot)),
              "{\"uid_validity\":7,\"uid_suivant\":12,\"mails\":["
              "{\"uid\":10,\"message_id\":\"\",\"de_nom\":\"\",\"de\":\"\",\"objet\":\"\",\"date\":\"\","
              "\"texte\":\"\",\"json_ld\":[],\"calendriers\":[],\"pieces\":[],\"trop_gros\":true},"
              "{\"uid\":11,\"message_id\":\"\",\"de_nom\":\"\",\"de\":\"\",\"objet\":\"Facture\",\"date\":\"\","
              "\"texte\":\"\",\"json_ld\":[\"{}\"],\"calendriers\":[],\"pieces\":["
              "{\"index\":0,\"nom\":\"f.pdf\",\"type_mime\":\"application/pdf\",\"taille\":4,\"base64\":\"JVBERg==\"},"
              "{\"index\":1,\"nom\":\"a.png\",\"type_mime\":\"image/png\",\"taille\":2,\"base64\":null}],"
              "\"trop_gros\":false}],\"reste\":3}");
}

}  // namespace
}  // namespace velquin::mail::tri
