// The message analysis over real-world message shapes: body lists,
// attachment numbering and contents, header rules.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "banc_mail.hpp"
#include "lib/texte/base64.hpp"
#include "mail/commandes/mail_lu.hpp"
#include "mail/mime/analyse.hpp"

namespace velquin::mail {
namespace {

// Returns the bytes of a fixture file by its name.
std::string fixture(const std::string& nom) { return test::mail::charger_eml(nom); }

// One expected attachment, with its size in bytes after decoding.
struct PieceAttendue {
    std::string nom;
    std::string type_mime;
    std::size_t taille;
};

// The whole expected record for one fixture, with addresses written as construire_mail_lu formats
// them. An empty date means the message has no usable date.
struct Cas {
    std::string fichier;
    std::string de_nom, de;
    std::vector<std::string> a, cc;
    std::string objet, date;
    std::string texte;
    std::optional<std::string> html;  // "*" = any HTML part, kept unchanged
    std::vector<PieceAttendue> pieces;
    std::string message_id, references;
};

// Built once and shared by the two tests below, so both check the same fixtures. For texte_seul
// the HTML is made from the text: each newline becomes <br/> and < is escaped. A display name that
// contains a comma stays unquoted in the list.
const std::vector<Cas>& cas() {
    static const std::vector<Cas> c = {
        {"texte_seul.eml", "Alice Martin", "alice@exemple.fr",
         {"bob@exemple.fr", "Carole, Dupont <carole@exemple.fr>"}, {"Denis <denis@exemple.fr>"},
         "Rendez-vous mardi", "2026-03-03T09:05:07-05:00", "x\ny a<b é\n",
         "<html><body>x<br/>y a&lt;b é<br/></body></html>", {}, "abc.123@exemple.fr", "trois@exemple.fr"},
        {"html_seul.eml", "Service client", "service@boutique.example", {"client@exemple.fr"}, {}, "Votre commande",
         "2026-03-04T18:30:00Z",
         "Bonjour\u00a0Marie,\nVotre commande n°42 est partie.\nTotal€&co été \ufffd \ufffd", "*", {},
         "cmd-42@boutique.example", ""},
        {"alternative.eml", "Newsletter", "news@journal.example", {"lecteur@exemple.fr"}, {}, "Les nouvelles",
         "2026-03-05T07:00:00+01:00", "Version texte.", "<p>Version <b>HTML</b>.</p>", {}, "", ""},
        {"related_image.eml", "Photo", "photo@exemple.fr", {"ami@exemple.fr"}, {}, "Regarde",
         "2026-03-06T12:00:00+02:00", "Regarde l'image.", "<p>Regarde <img src=\"cid:img1@exemple.fr\"></p>",
         {{"point.png", "image/png", 70}}, "", ""},
        {"pieces_noms.eml", "Compta", "compta@fournisseur.example", {"achats@exemple.fr"}, {}, "Facture mars",
         "2026-03-09T10:00:00+01:00", "Veuillez trouver la facture ci-jointe.",
         "<html><body>Veuillez trouver la facture ci-jointe.</body></html>",
         {{"facturé mars.pdf", "application/pdf", 58},
          {"donnees.bin", "application/octet-stream", 10},
          {"pièce jointe", "text/csv", 7},
          {"notes.txt", "text/plain", 30}},
         "", ""},
        {"message_joint.eml", "Transfert", "transfert@exemple.fr", {"destinataire@exemple.fr"}, {},
         "Fwd: Ancien message", "2026-03-10T08:00:00+01:00", "Voir le message joint.",
         "<html><body>Voir le message joint.</body></html>", {{"ancien.eml", "message/rfc822", 149}}, "", ""},
        {"encodes.eml", "Élodée Châtelain", "elodie@exemple.fr", {"René <rene@exemple.fr>"}, {},
         "Réunion déplacée à jeudi", "2026-03-11T16:45:30+05:30", "Voir le programme.",
         "<html><body>Voir le programme.</body></html>",
         {{"programme été.odt", "application/vnd.oasis.opendocument.text", 10}}, "", ""},
        {"groupe.eml", "Zoe", "zoe@exemple.fr", {"Anne <anne@exemple.fr>", "bruno@exemple.fr"}, {}, "Sans date", "",
         "Pas de date ici.\n", "<html><body>Pas de date ici.<br/></body></html>", {}, "", ""},
        {"latin1.eml", "", "latin@exemple.fr", {"toi@exemple.fr"}, {}, "Latin-1", "2026-03-12T09:00:00Z",
         "café déjà prêt\n", "<html><body>café déjà prêt<br/></body></html>", {}, "", ""},
        {"sans_corps.eml", "", "scan@imprimante.example", {"bureau@exemple.fr"}, {}, "Numerisation",
         "2026-03-13T11:00:00+01:00", "", std::nullopt, {{"scan.jpg", "image/jpeg", 22}}, "", ""},
    };
    return c;
}

TEST(AnalyseMail, FixturesGiveTheirRecord) {
    for (const Cas& c : cas()) {
        SCOPED_TRACE(c.fichier);
        const std::string octets = fixture(c.fichier);
        ASSERT_FALSE(octets.empty());
        auto analyse = mime::analyser_mail(octets);
        ASSERT_TRUE(analyse) << analyse.texte_erreur();
        // 12 is an arbitrary UID that must come through to the record unchanged.
        MailLu m = construire_mail_lu(12, *analyse);
        EXPECT_EQ(m.uid, 12u);
        EXPECT_EQ(m.de_nom, c.de_nom);
        EXPECT_EQ(m.de, c.de);
        EXPECT_EQ(m.a, c.a);
        EXPECT_EQ(m.cc, c.cc);
        EXPECT_EQ(m.objet, c.objet);
        EXPECT_EQ(m.date, c.date);
        EXPECT_EQ(m.texte, c.texte);
        // For a "*" case only the start of the HTML is checked, since its full text is not written
        // out here.
        if (c.html == "*") {
            ASSERT_TRUE(m.html);
            EXPECT_EQ(m.html->rfind("<html><head>", 0), 0u);
        } else {
            EXPECT_EQ(m.html, c.html);
        }
        EXPECT_EQ(m.message_id, c.message_id);
        EXPECT_EQ(m.references, c.references);
        ASSERT_EQ(m.pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            // Attachment indexes are 0-based positions in the list.
            EXPECT_EQ(m.pieces[i].index, i);
            EXPECT_EQ(m.pieces[i].nom, c.pieces[i].nom);
            EXPECT_EQ(m.pieces[i].type_mime, c.pieces[i].type_mime);
            EXPECT_EQ(m.pieces[i].taille, c.pieces[i].taille);
        }
    }
}

// What mail_piece answers for index n (a fresh parse of the same bytes,
// base64) decodes to exactly the taille that mail_lire listed for n.
TEST(AnalyseMail, ListAndContentsAgreeForEveryFixture) {
    for (const Cas& c : cas()) {
        SCOPED_TRACE(c.fichier);
        const std::string octets = fixture(c.fichier);
        // These are two separate parses, one without contents as for listing and one for
        // extraction, so any difference in numbering between them shows up.
        auto lecture = mime::analyser_mail(octets, {.contenus = false});
        auto extraction = mime::analyser_mail_libere(octets);
        ASSERT_TRUE(lecture && extraction);
        auto fiches = fiches_pieces(*lecture);
        ASSERT_EQ(fiches.size(), extraction->pieces.size());
        for (const FichePiece& f : fiches) {
            const mime::Partie* p = mime::piece(*extraction, f.index);
            ASSERT_NE(p, nullptr);
            // The base64 round trip must give back exactly the size listed for the same index.
            auto decode = base64_decoder(base64_encoder(p->contenu));
            ASSERT_TRUE(decode);
            EXPECT_EQ(decode->size(), f.taille);
            EXPECT_EQ(p->nom, f.nom);
        }
        // An index equal to the count is past the end and gives nullptr.
        EXPECT_EQ(mime::piece(*extraction, fiches.size()), nullptr);
    }
}

TEST(AnalyseMail, ContentsByKind) {
    auto mail = mime::analyser_mail(fixture("pieces_noms.eml"));
    ASSERT_TRUE(mail);
    // Binary after transfer decoding.
    EXPECT_EQ(mime::piece(*mail, 0)->contenu.substr(0, 5), "%PDF-");
    // Ten bytes from 0 to 9, including a NUL, so the string is built with an explicit length.
    EXPECT_EQ(mime::piece(*mail, 1)->contenu, std::string("\0\1\2\3\4\5\6\7\x08\x09", 10));
    // Text converted from its declared charset to UTF-8.
    EXPECT_EQ(mime::piece(*mail, 2)->contenu, "café;1");
    EXPECT_EQ(mime::piece(*mail, 2)->nature, mime::NaturePartie::texte);

    // An attached message is its own source.
    auto joint = mime::analyser_mail(fixture("message_joint.eml"));
    ASSERT_TRUE(joint);
    const mime::Partie* m = mime::piece(*joint, 0);
    EXPECT_EQ(m->nature, mime::NaturePartie::message);
    // The expected source has LF line ends and no newline after the last body line.
    EXPECT_EQ(m->contenu,
              "From: Ancien <ancien@exemple.fr>\nTo: transfert@exemple.fr\nSubject: Ancien message\n"
              "Date: Mon, 2 Mar 2026 08:00:00 +0100\n\nLe corps de l'ancien message.");
    // Containers are listed among the parts, empty.
    EXPECT_EQ(joint->parties.front().nature, mime::NaturePartie::conteneur);
    EXPECT_TRUE(joint->parties.front().contenu.empty());
}

TEST(AnalyseMail, EmptyBytesAreRefusedTextWithoutHeadersIsABody) {
    // Empty input is the only case here that is refused.
    auto r = mime::analyser_mail("");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.texte_erreur(), "Mail illisible.");
    // In the second text the first line has no colon, so the header-like second line also stays in
    // the body. The whole input becomes the main text and the subject is empty.
    for (std::string octets : {fixture("illisible.eml"), std::string("sans en-tete\nseconde ligne: x\n")}) {
        auto m = mime::analyser_mail(octets);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->entetes.objet, "");
        EXPECT_EQ(mime::texte_principal(*m), octets);
    }
}

TEST(AnalyseMail, WritesTheRecordInFieldOrder) {
    auto mail = mime::analyser_mail(fixture("sans_corps.eml"));
    ASSERT_TRUE(mail);
    // The keys are written in field order; an absent HTML becomes null and an empty cc list
    // becomes [].
    JsonOrdonne j = construire_mail_lu(3, *mail);
    EXPECT_EQ(json_compact(j),
              R"({"uid":3,"de_nom":"","de":"scan@imprimante.example","a":["bureau@exemple.fr"],"cc":[],)"
              R"("objet":"Numerisation","date":"2026-03-13T11:00:00+01:00","texte":"","html":null,)"
              R"("pieces":[{"index":0,"nom":"scan.jpg","type_mime":"image/jpeg","taille":22}],)"
              R"("message_id":"","references":""})");
}

// Body lists by the JMAP rules, on shapes the fixtures do not cover.
TEST(AnalyseMail, BodyListsFollowTheJmapRules) {
    // The expected sizes of the text body list, the HTML body list and the attachment list.
    struct Forme {
        const char* nom;
        const char* corps;  // after the top-level headers
        std::size_t textes, htmls, pieces;
    };
    const Forme formes[] = {
        // An inline image between two text parts of a mixed body is in the
        // body lists and, so that it can be seen and saved, an attachment too.
        {"mixte image en ligne",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nun\n--b\n"
         "Content-Type: image/gif\nContent-Disposition: inline\n\nGIF\n--b\nContent-Type: text/plain\n\ndeux\n--b--\n",
         3, 3, 1},
        // HTML only in an alternative: the text list takes the HTML part.
        {"alternative html seule",
         "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/html\n\n<p>x</p>\n--b--\n", 1,
         1, 0},
        // Nothing but an attached message.
        {"message seul",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: message/rfc822\n\nSubject: x\n\ny\n--b--\n",
         0, 0, 1},
        // A named text part first in the mixed body is still the body.
        {"texte nomme en tete",
         "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain; name=a.txt\n\nx\n--b\n"
         "Content-Type: text/plain; name=b.txt\n\ny\n--b--\n",
         1, 1, 1},
    };
    for (const Forme& f : formes) {
        SCOPED_TRACE(f.nom);
        // Two top-level headers with LF line ends come first, since each corps starts with its
        // Content-Type header.
        auto m = mime::analyser_mail(std::string("From: a@b.c\nMIME-Version: 1.0\n") + f.corps);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->corps_texte.size(), f.textes);
        EXPECT_EQ(m->corps_html.size(), f.htmls);
        EXPECT_EQ(m->pieces.size(), f.pieces);
    }
}

TEST(AnalyseMail, LastHeaderCountsAndDatesKeepTheirLocalTime) {
    struct Cas2 {
        const char* entetes;
        const char* date;
        std::vector<std::string> a;
    };
    // When a header repeats, the last one counts, for Date as for To. Both +0000 and -0000 give Z
    // here, unlike the +00:00 kept for internal dates. Text that is not a date gives "", and an
    // empty group or a non-address gives no recipient.
    const Cas2 liste[] = {
        {"Date: Tue, 3 Mar 2026 09:05:07 +0000\n", "2026-03-03T09:05:07Z", {}},
        {"Date: Tue, 3 Mar 2026 09:05:07 -0000\n", "2026-03-03T09:05:07Z", {}},
        {"Date: pas une date\n", "", {}},
        {"Date: Tue, 3 Mar 2026 09:05:07 +0100\nDate: Wed, 4 Mar 2026 23:59:59 -0930\n",
         "2026-03-04T23:59:59-09:30", {}},
        {"To: premier@x.y\nTo: second@x.y\n", "", {"second@x.y"}},
        {"To: undisclosed-recipients:;\n", "", {}},
        {"To: pas une adresse\n", "", {}},
    };
    for (const Cas2& c : liste) {
        SCOPED_TRACE(c.entetes);
        // A blank line ends the headers before the body.
        auto m = mime::analyser_mail(std::string("From: a@b.c\n") + c.entetes + "\ncorps\n");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->entetes.date, c.date);
        EXPECT_EQ(m->entetes.a, c.a);
    }
}

}  // namespace
}  // namespace velquin::mail

namespace velquin::mail {
namespace {

// Attachment sizes counted without decoding equal the decoded lengths.
TEST(AnalyseMail, MeasuredSizesEqualDecodedContents) {
    // Counts the fixtures that parse, so the final check fails if the directory holds too few.
    std::size_t lus = 0;
    // Covers every file in the fixture directory, including ones that do not parse, not only those
    // in cas(). VELQUIN_DOSSIER_MAIL is a macro naming the directory that contains it.
    for (const auto& f : std::filesystem::directory_iterator(std::string(VELQUIN_DOSSIER_MAIL) + "/fixtures")) {
        SCOPED_TRACE(f.path().filename().string());
        const std::string octets = fixture(f.path().filename().string());
        auto mesure = mime::analyser_mail(octets, {.contenus = false});
        auto complet = mime::analyser_mail(octets);
        // Skipping contents must not change whether a message parses.
        ASSERT_EQ(mesure.ok(), complet.ok());
        if (!mesure) continue;
        ++lus;
        // Parts are compared by position, so both modes must list the same parts in the same
        // order.
        ASSERT_EQ(mesure->parties.size(), complet->parties.size());
        for (std::size_t i = 0; i < complet->parties.size(); ++i)
            EXPECT_EQ(mesure->parties[i].taille, complet->parties[i].contenu.size()) << i;
    }
    // At least ten fixtures must parse, so the test cannot pass vacuously over a near-empty
    // directory.
    EXPECT_GE(lus, 10u);
}

}  // namespace
}  // namespace velquin::mail
