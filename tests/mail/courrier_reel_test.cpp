// Real-world message shapes that common mailers write, read through the
// analysis and compared with Python's email package where it reads them
// right: encoded words, base64 without padding, a closing delimiter at the
// very end, attached messages, charsets, broken Content-Type and header
// blocks, inline pictures, odd address headers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "lib/texte/base64.hpp"
#include "mail/commandes/liste_pages.hpp"
#include "mail/commandes/mail_lu.hpp"
#include "mail/mime/adresses.hpp"
#include "mail/mime/analyse.hpp"
#include "mail/mime/en_tetes_bruts.hpp"
#include "mail/mime/jeux_caracteres.hpp"

namespace velquin::mail {
namespace {

using nlohmann::json;

// Python's reading of each message (see lire_courrier.py).
std::vector<json> lire_python(const std::vector<std::string>& mails) {
    json entree = json::array();
    for (const std::string& m : mails) entree.push_back(base64_encoder(m));
    char modele[] = "/tmp/velquin-courrier-XXXXXX";
    int fd = ::mkstemp(modele);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    std::ofstream(modele) << entree.dump();
    std::string commande = std::string(VELQUIN_PYTHON_MAIL) + " " VELQUIN_DOSSIER_MAIL "/lire_courrier.py " + modele;
    std::string sortie;
    if (FILE* f = ::popen(commande.c_str(), "r")) {
        char tampon[65536];
        std::size_t n;
        while ((n = std::fread(tampon, 1, sizeof tampon, f)) > 0) sortie.append(tampon, n);
        ::pclose(f);
    }
    std::filesystem::remove(modele);
    return json::parse(sortie).get<std::vector<json>>();
}

std::string octets_python(const json& partie) {
    auto o = base64_decoder(partie["octets"].get<std::string>());
    return o ? std::string(o->begin(), o->end()) : std::string("<base64 invalide>");
}

mime::MailAnalyse analyser(const std::string& octets) {
    auto m = mime::analyser_mail(octets);
    EXPECT_TRUE(m) << octets;
    return m ? *m : mime::MailAnalyse{};
}

// Encoded words: each decoded on its own, the white space between adjacent
// words dropped, a character split between two words of one charset joined,
// a malformed word left as written. Subjects, sender names and list rows agree.
TEST(CourrierReel, EncodedWordsKeepEveryWord) {
    struct Cas {
        std::string brut, attendu;
        bool python;  // Python's email reads it the same
    };
    const std::vector<Cas> cas = {
        {"=?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=", "éé", true},
        {"=?UTF-8?B?Wm/DqQ==?= =?UTF-8?B?IER1YsWTdWY=?=", "Zoé Dubœuf", true},
        {"Rapport =?utf-8?Q?=C3=A9t=C3=A9?= 2024 =?utf-8?Q?=E2=80=93?= version finale",
         "Rapport été 2024 – version finale", true},
        {"=?ISO-8859-1?Q?caf=E9?= =?UTF-8?B?w6AgbWlkaQ==?=", "caféà midi", true},
        {"=?UTF-8?Q?caf=C3?=\r\n =?UTF-8?Q?=A9_noir?=", "café noir", false},
        {"=?utf-8?b?w6k?= fin", "é fin", true},
        {"=?UTF-8?X?abc?= reste", "=?UTF-8?X?abc?= reste", true},
        {"=?utf-8?q??=", "", true},
        {"Bonjour", "Bonjour", true},
    };
    std::vector<std::string> mails;
    for (const Cas& c : cas) mails.push_back("Subject: " + c.brut + "\r\nFrom: " + c.brut + " <a@exemple.fr>\r\n\r\nx\r\n");
    const auto python = lire_python(mails);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(cas[i].brut);
        const auto m = analyser(mails[i]);
        EXPECT_EQ(m.entetes.objet, cas[i].attendu);
        EXPECT_EQ(m.entetes.de.nom, cas[i].attendu);
        EXPECT_EQ(m.entetes.de.adresse, "a@exemple.fr");
        EXPECT_EQ(mime::decoder_objet(cas[i].brut), cas[i].attendu);
        EXPECT_EQ(mime::decoder_nom(cas[i].brut), cas[i].attendu);
        if (cas[i].python) EXPECT_EQ(python[i]["objet"], cas[i].attendu);
    }
}

// Transfer decoding keeps every byte: base64 without its padding, and a
// closing delimiter that ends the message without a line end.
TEST(CourrierReel, AttachmentBytesAreExact) {
    std::string pdf;
    for (int i = 0; i < 524; ++i) pdf += static_cast<char>(i * 7 % 256);
    std::string pdf64 = base64_encoder(pdf);
    while (pdf64.back() == '=') pdf64.pop_back();
    struct Cas {
        std::string nom, mail, attendu;
    };
    const std::string tete = "From: a@exemple.fr\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\ncorps\r\n--b\r\n";
    const std::vector<Cas> cas = {
        {"base64 sans remplissage", tete + "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\ndmk\r\n--b--\r\n", "vi"},
        {"pdf sans remplissage",
         tete + "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n" + pdf64 + "\r\n--b--\r\n", pdf},
        {"fin sans saut de ligne",
         tete + "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
                std::string("\x00\x01\x02", 3) + "\r\n--b--",
         std::string("\x00\x01\x02", 3)},
        {"fin sans saut de ligne, base64", tete + "Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--b--",
         std::string("\x00\x01\x02", 3)},
        {"texte en fin", tete + "Content-Type: text/plain; name=a.txt\r\nContent-Disposition: attachment\r\n\r\nfin\r\n--b--", "fin"},
    };
    std::vector<std::string> mails;
    for (const Cas& c : cas) mails.push_back(c.mail);
    const auto python = lire_python(mails);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(cas[i].nom);
        const auto m = analyser(cas[i].mail);
        ASSERT_EQ(m.pieces.size(), 1u);
        EXPECT_EQ(mime::piece(m, 0)->contenu, cas[i].attendu);
        auto lu = mime::analyser_mail(cas[i].mail, {.contenus = false});
        EXPECT_EQ(construire_mail_lu(1, *lu).pieces.at(0).taille, cas[i].attendu.size());
        EXPECT_EQ(octets_python(python[i]["parties"].back()), cas[i].attendu);
    }
}

// An attached message is answered as its bytes stand in the message.
TEST(CourrierReel, AttachedMessagesKeepTheirSource) {
    const std::string joint =
        "From: Ancien <ancien@exemple.fr>\r\nSubject: Transfert\r\nDKIM-Signature: v=1; b=abc\r\n\r\nCorps \r\n\r\n";
    const std::string mail = "From: a@exemple.fr\r\nContent-Type: multipart/mixed; boundary=\"b b\"\r\n\r\n"
                             "--b b\r\nContent-Type: text/plain\r\n\r\nVoir plus bas.\r\n"
                             "--b b\r\nContent-Type: message/rfc822\r\n\r\n" + joint + "\r\n--b b--";
    for (bool contenus : {true, false}) {
        auto m = mime::analyser_mail(mail, {.contenus = contenus});
        ASSERT_TRUE(m);
        ASSERT_EQ(m->pieces.size(), 1u);
        EXPECT_EQ(mime::piece(*m, 0)->taille, joint.size());
        if (contenus) EXPECT_EQ(mime::piece(*m, 0)->contenu, joint);
    }
    // An attached message alone in the message: up to its end.
    auto seul = mime::analyser_mail("Content-Type: message/rfc822\r\n\r\n" + joint);
    ASSERT_TRUE(seul);
    ASSERT_EQ(seul->pieces.size(), 1u);
    EXPECT_EQ(mime::piece(*seul, 0)->contenu, joint);
}

// Charsets by the web's label table; no byte deleted.
TEST(CourrierReel, CharsetsReadAsMailersMeanThem) {
    struct Cas {
        const char* etiquette;
        std::string octets, attendu;
    };
    const std::vector<Cas> cas = {
        {"latin-1", "caf\xe9", "café"},
        {"win-1252", "\x80 \x93x\x94", "€ “x”"},
        {"iso-8859-1", "\x80 \x93" "citation\x94 \x85", "€ “citation” …"},
        {"x-mac-roman", "\x8e", "é"},
        {"x-sjis", "\x87\x40\x87\x8a\xee\xe0", "①㈱髙"},
        {"Shift_JIS", "\x87\x40\x82\xa0", "①あ"},
        {"gb2312", "\xd6\xd0\xce\xc4", "中文"},
        {"ascii", "p\xc3\xb6st\xc3\xa1l", "pöstál"},
        {"ascii", "p\xf6st\xe1l", "pöstál"},
        {"us-ascii", "p\xf6st\xe1l", "pöstál"},
        {"", "caf\xe9", "café"},
        {"", "caf\xc3\xa9", "café"},
        {"x-inconnu", "caf\xc3\xa9 \x80", "cafÃ© €"},
        {"utf-8", "a\xff" "b", "a\ufffd" "b"},
        {"cp850", "\x82", "é"},
        {"iso-8859-2", "\xb1", "ą"},
        {"euc-jp", "\xa4\xa2\xff", "あ\ufffd"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.etiquette) + " " + c.attendu);
        EXPECT_EQ(mime::vers_utf8(c.octets, c.etiquette), c.attendu);
        const std::string jeu = *c.etiquette ? std::string("; charset=\"") + c.etiquette + "\"" : "";
        // The body, and the same text as an attachment (mail_piece and its size).
        const auto m = analyser("From: a@exemple.fr\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                "Content-Type: text/plain" + jeu + "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
                                c.octets + "\r\n--b\r\nContent-Type: text/plain" + jeu +
                                "\r\nContent-Disposition: attachment; filename=t.txt\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n" + base64_encoder(c.octets) + "\r\n--b--\r\n");
        EXPECT_EQ(mime::texte_principal(m), c.attendu);
        ASSERT_EQ(m.pieces.size(), 1u);
        EXPECT_EQ(mime::piece(m, 0)->contenu, c.attendu);
        EXPECT_EQ(mime::piece(m, 0)->taille, c.attendu.size());
    }
}

// Broken Content-Type and header blocks that common readers still read.
TEST(CourrierReel, BrokenHeadersStillRead) {
    struct Cas {
        std::string nom, mail, objet, texte;
        std::size_t pieces;
    };
    const std::vector<Cas> cas = {
        {"type sans sous-type", "Subject: s\r\nContent-Type: text\r\n\r\nbonjour\r\n", "s", "bonjour\r\n", 0},
        {"type sans sous-type, charset", "Subject: s\r\nContent-Type: text; charset=utf-8\r\n\r\n\xc3\xa9t\xc3\xa9\r\n", "s",
         "été\r\n", 0},
        {"premiere ligne continuee", " Subject: perdu\r\nFrom: a@exemple.fr\r\nSubject: gardé\r\n\r\ncorps\r\n", "gardé",
         "corps\r\n", 0},
        {"corps mime sans ligne vide",
         "From: a@exemple.fr\r\nSubject: s\r\nContent-Type: multipart/alternative; boundary=b\r\n--b\r\n"
         "Content-Type: text/plain\r\n\r\nbonjour\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>bonjour</p>\r\n--b--\r\n",
         "s", "bonjour", 0},
        {"corps texte sans ligne vide", "From: a@exemple.fr\r\nSubject: s\r\nPremiere ligne\r\nseconde\r\n", "s",
         "Premiere ligne\r\nseconde\r\n", 0},
    };
    std::vector<std::string> mails;
    for (const Cas& c : cas) mails.push_back(c.mail);
    const auto python = lire_python(mails);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(cas[i].nom);
        const auto m = analyser(cas[i].mail);
        EXPECT_EQ(m.entetes.objet, cas[i].objet);
        EXPECT_EQ(mime::texte_principal(m), cas[i].texte);
        EXPECT_EQ(m.pieces.size(), cas[i].pieces);
        EXPECT_EQ(python[i]["objet"], cas[i].objet);
        EXPECT_EQ(python[i]["parties"][0]["texte"], cas[i].texte);
    }
    const auto m = analyser(cas[0].mail);
    ASSERT_EQ(m.parties.size(), 1u);
    EXPECT_EQ(m.parties[0].type_mime, "text/");
}

// A picture between texts (an iPhone mail) is also an attachment, numbered
// in walk order; mails without one keep their numbering.
TEST(CourrierReel, InlinePicturesCanBeSeenAndSaved) {
    const std::string mail =
        "From: a@exemple.fr\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nAvant\r\n"
        "--b\r\nContent-Type: image/jpeg; name=IMG_0001.jpeg\r\nContent-Disposition: inline; filename=IMG_0001.jpeg\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n/9j/4A==\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nAprès\r\n"
        "--b\r\nContent-Type: application/pdf; name=f.pdf\r\nContent-Disposition: attachment\r\n\r\n%PDF\r\n--b--\r\n";
    const auto m = analyser(mail);
    EXPECT_EQ(mime::texte_principal(m), "Avant");
    ASSERT_EQ(m.pieces.size(), 2u);
    EXPECT_EQ(mime::piece(m, 0)->nom, "IMG_0001.jpeg");
    EXPECT_EQ(mime::piece(m, 0)->contenu, "\xff\xd8\xff\xe0");
    EXPECT_EQ(mime::piece(m, 1)->nom, "f.pdf");
}

// Address headers: empty encoded words, a bare address after an encoded
// name, RFC 2231 continuations without a charset, the server's placeholders.
TEST(CourrierReel, OddAddressesAndNames) {
    struct Cas {
        std::string from, nom, adresse;
    };
    const std::vector<Cas> cas = {
        {"=?utf-8?q??= <vide@exemple.fr>", "", "vide@exemple.fr"},
        {"=?gb2312?B?1dTA2g==?= user@host.example", "赵磊", "user@host.example"},
        {"\"=?utf-8?q?Zo=C3=A9?=\" <zoe@exemple.fr>", "Zoé", "zoe@exemple.fr"},
        {"=?utf-8?q?Dupont=2C_Jean?= <jean@exemple.fr>", "Dupont, Jean", "jean@exemple.fr"},
        {"Jean <jean@exemple.fr>", "Jean", "jean@exemple.fr"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.from);
        const auto m = analyser("From: " + c.from + "\r\nTo: " + c.from + "\r\n\r\nx\r\n");
        EXPECT_EQ(m.entetes.de.nom, c.nom);
        EXPECT_EQ(m.entetes.de.adresse, c.adresse);
    }
    const auto noms = analyser(
        "From: a@exemple.fr\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nx\r\n"
        "--b\r\nContent-Type: application/pdf; name*0*=\"Frank's\"; name*1*=\" Document\"\r\n\r\n%PDF\r\n"
        "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment;\r\n filename*0*=utf-8''%C3%A9t%C3%A9;\r\n"
        " filename*1=\" 2024.pdf\"\r\n\r\n%PDF\r\n"
        "--b\r\nContent-Type: application/pdf; name=\"=?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=.pdf\"\r\n\r\n%PDF\r\n--b--\r\n");
    ASSERT_EQ(noms.pieces.size(), 3u);
    EXPECT_EQ(mime::piece(noms, 0)->nom, "Frank's Document");
    EXPECT_EQ(mime::piece(noms, 1)->nom, "été 2024.pdf");
    EXPECT_EQ(mime::piece(noms, 2)->nom, "éé.pdf");

    using A = imap::Adresse;
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(decoder_expediteur(std::vector<A>{{"Nom", std::nullopt, "MISSING_MAILBOX", "MISSING_DOMAIN"}}),
              P("Nom", ""));
    EXPECT_EQ(decoder_expediteur(std::vector<A>{{std::nullopt, std::nullopt, "foo", "MISSING_DOMAIN"}}), P("", "foo"));
    EXPECT_EQ(decoder_expediteur(std::vector<A>{{"=?utf-8?q??=", std::nullopt, "a", "b.fr"}}), P("", "a@b.fr"));
}

// Forwarded mail: an attached message is every byte between its part's blank
// line and the next delimiter, whatever its first header; a multipart never
// closed ends at the enclosing one's delimiter.
TEST(CourrierReel, ForwardedMessagesKeepEveryHeader) {
    const std::string transfere = "Content-Type: multipart/alternative; boundary=i\r\nMIME-Version: 1.0\r\n"
                                  "From: Ancien <ancien@exemple.fr>\r\nSubject: Avant\r\n\r\n--i\r\n"
                                  "Content-Type: text/plain\r\n\r\ntexte\r\n--i--\r\n";
    const std::string entree = "From: a@exemple.fr\r\nSubject: Un\r\n\r\nPremier.\r\n";
    const std::string que_contenu = "Content-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\nseul\r\n";
    struct Cas {
        std::string nom, mail, attendu;
    };
    const std::vector<Cas> cas = {
        {"multipart transfere",
         "From: a@exemple.fr\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: text/plain\r\n\r\n"
         "Voir.\r\n--o\r\nContent-Type: message/rfc822\r\n\r\n" + transfere + "\r\n--o--\r\n",
         transfere},
        {"entree de digest",
         "From: a@exemple.fr\r\nContent-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\n" + entree + "--d--\r\n",
         entree.substr(0, entree.size() - 2)},
        {"que des en-tetes Content",
         "From: a@exemple.fr\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: message/rfc822\r\n\r\n" +
             que_contenu + "--o--\r\n",
         que_contenu.substr(0, que_contenu.size() - 2)},
        {"multipart jamais clos",
         "From: a@exemple.fr\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\n"
         "Content-Type: multipart/mixed; boundary=i\r\n\r\n--i\r\nContent-Type: text/plain\r\n\r\nx\r\n"
         "--i\r\nContent-Type: message/rfc822\r\n\r\n" + entree + "--o--\r\n",
         entree.substr(0, entree.size() - 2)},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        for (bool contenus : {true, false}) {
            auto m = mime::analyser_mail(c.mail, {.contenus = contenus});
            ASSERT_TRUE(m);
            ASSERT_EQ(m->pieces.size(), 1u);
            EXPECT_EQ(mime::piece(*m, 0)->taille, c.attendu.size());
            if (contenus) EXPECT_EQ(mime::piece(*m, 0)->contenu, c.attendu);
        }
    }
}

// Transfer encodings as readers decode them: uuencode from the line after
// "begin" to "end", base64 up to the group its padding closes.
TEST(CourrierReel, UuencodeAndBase64StopWhereTheirDataEnds) {
    struct Cas {
        std::string codage, contenu, attendu;
    };
    const std::vector<Cas> cas = {
        {"x-uuencode", "begin 644 chat.txt\r\n#0V%T\r\n`\r\nend\r\n", "Cat"},
        {"uuencode", "begin 600 a.bin\n#0V%T\n`\nend\ngarbage apres\n", "Cat"},
        {"x-uue", "begin 644 chat.txt\r\n#0V%T\r\n`\r\nend\r\n", "Cat"},
        {"x-uuencode", "pas de ligne begin\r\n", "pas de ligne begin"},
        {"base64", "PGh0bWw+Cg==\r\n--b-\r\nepilogue\r\n", "<html>\n"},
        {"base64", "YWJj\r\nZA=\r\n=ZWY=\r\n", "abcd"},
        {"base64", "YWJjZA\r\n", "abcd"},
    };
    std::vector<std::string> mails;
    for (const Cas& c : cas)
        mails.push_back("From: a@exemple.fr\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: "
                        "text/plain\r\n\r\ncorps\r\n--b\r\nContent-Type: application/octet-stream; name=f.bin\r\n"
                        "Content-Transfer-Encoding: " + c.codage + "\r\n\r\n" + c.contenu + "\r\n--b--\r\n");
    const auto python = lire_python(mails);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(cas[i].codage + " " + cas[i].contenu);
        const auto m = analyser(mails[i]);
        ASSERT_EQ(m.pieces.size(), 1u);
        std::string attendu = cas[i].attendu;
        if (cas[i].contenu.starts_with("pas")) attendu = cas[i].contenu;
        EXPECT_EQ(mime::piece(m, 0)->contenu, attendu);
        auto lu = mime::analyser_mail(mails[i], {.contenus = false});
        EXPECT_EQ(mime::piece(*lu, 0)->taille, attendu.size());
        if (!cas[i].contenu.starts_with("pas")) EXPECT_EQ(octets_python(python[i]["parties"].back()), attendu);
    }
}

// Header blocks as written by real mailers: the first Content-Type decides
// the structure (the last one still names the part), a type without its ";",
// headers running into the body, a header cut in two, a file without headers,
// the first of two transfer encodings, a delimiter right after the headers.
TEST(CourrierReel, HeaderBlocksOfRealMailers) {
    struct Cas {
        std::string nom, mail, objet, texte;
        std::vector<std::pair<std::string, std::string>> pieces;  // name, type
        std::string contenu;  // of the first attachment
    };
    const std::string tete = "From: a@exemple.fr\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                             "--b\r\nContent-Type: text/plain\r\n\r\ncorps\r\n--b\r\n";
    const std::vector<Cas> cas = {
        {"deux Content-Type",
         "From: a@exemple.fr\r\nSubject: s\r\nContent-Type: multipart/alternative; boundary=b\r\nContent-type: text/plain\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\ntexte\r\n--b\r\nContent-Type: text/html\r\n\r\n<p>h</p>\r\n--b--\r\n",
         "s", "texte", {}, ""},
        {"deux Content-Type dans une partie",
         tete + "Content-Type: application/pdf; name=a.pdf\r\nContent-Type: application/octet-stream; name=b.pdf\r\n\r\n%PDF\r\n--b--\r\n",
         "s", "corps", {{"b.pdf", "application/pdf"}}, "%PDF"},
        {"type sans point-virgule", tete + "Content-Type: application/pdf name=\"x.pdf\"\r\n\r\n%PDF\r\n--b--\r\n", "s", "corps",
         {{"x.pdf", "application/pdf"}}, "%PDF"},
        {"en-tetes colles au corps",
         tete + "Content-Type: application/pdf; name=\"x.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment\r\nJVBERg==\r\n--b--\r\n",
         "s", "corps", {{"x.pdf", "application/pdf"}}, "%PDF"},
        {"pli casse",
         "Received: from relais.exemple.fr by mx.exemple.fr\r\n(Postfix) with ESMTP id 1\r\nFrom: A <a@exemple.fr>\r\n"
         "Subject: pli\r\n\r\ncorps\r\n",
         "pli", "corps\r\n", {}, ""},
        {"sans en-tete", "Bonjour,\r\nvoici le texte.\r\n", "", "Bonjour,\r\nvoici le texte.\r\n", {}, ""},
        {"deux Content-Transfer-Encoding",
         tete + "Content-Type: application/octet-stream; name=g.txt\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Transfer-Encoding: quoted-printable\r\n\r\nZ290Y2hhCg==\r\n--b--\r\n",
         "s", "corps", {{"g.txt", "application/octet-stream"}}, "gotcha\n"},
        {"delimiteur colle aux en-tetes",
         "From: a@exemple.fr\r\nSubject: s\r\nContent-Type: multipart/alternative;\r\n boundary=\"--9-27=:18\"\r\n \r\n"
         "----9-27=:18\r\nContent-Type: text/plain\r\n\r\nGood Day,\r\n----9-27=:18--\r\n",
         "s", "Good Day,", {}, ""},
    };
    std::vector<std::string> mails;
    for (const Cas& c : cas) mails.push_back(c.mail);
    const auto python = lire_python(mails);
    for (std::size_t i = 0; i < cas.size(); ++i) {
        SCOPED_TRACE(cas[i].nom);
        const auto m = analyser(cas[i].mail);
        EXPECT_EQ(m.entetes.objet, cas[i].objet);
        EXPECT_EQ(mime::texte_principal(m), cas[i].texte);
        ASSERT_EQ(m.pieces.size(), cas[i].pieces.size());
        for (std::size_t k = 0; k < m.pieces.size(); ++k) {
            EXPECT_EQ(mime::piece(m, k)->nom, cas[i].pieces[k].first);
            EXPECT_EQ(mime::piece(m, k)->type_mime, cas[i].pieces[k].second);
        }
        if (!cas[i].pieces.empty()) EXPECT_EQ(mime::piece(m, 0)->contenu, cas[i].contenu);
        // Python agrees on the text and the attachment's bytes (not on a cut fold).
        // Python reads "----9-27=:18" as a header (its name is allowed) and finds no part.
        if (cas[i].nom != "pli casse" && cas[i].nom != "delimiteur colle aux en-tetes") EXPECT_EQ(python[i]["parties"][0]["texte"], cas[i].texte);
        if (!cas[i].pieces.empty()) EXPECT_EQ(octets_python(python[i]["parties"].back()), cas[i].contenu);
    }
    const auto pli = analyser(cas[4].mail);
    EXPECT_EQ(pli.entetes.de.adresse, "a@exemple.fr");
}

// Senders: a phrase before a bare address, a bounce's empty address, a
// byte-order mark, raw 8-bit bytes (UTF-8 when valid, else windows-1252).
TEST(CourrierReel, SendersAsMailersWriteThem) {
    struct Cas {
        std::string entetes, nom, adresse, objet;
    };
    const std::vector<Cas> cas = {
        {"From: Big Bug bb@bug.test\r\nSubject: s", "Big Bug", "bb@bug.test", "s"},
        {"From: MAILER DAEMON <>\r\nSubject: s", "MAILER DAEMON", "", "s"},
        {"\xEF\xBB\xBF" "From: Zoe <zoe@exemple.fr>\r\nSubject: s", "Zoe", "zoe@exemple.fr", "s"},
        {"From: Caf\xe9 \x80 \x89 <c@exemple.fr>\r\nSubject: Caf\xe9 \x80 \x89", "Café € ‰", "c@exemple.fr", "Café € ‰"},
        {"From: Caf\xc3\xa9 <c@exemple.fr>\r\nSubject: Caf\xc3\xa9", "Café", "c@exemple.fr", "Café"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.entetes);
        const auto m = analyser(c.entetes + "\r\nTo: " + c.entetes.substr(c.entetes.find("From: ") + 6,
                                                                          c.entetes.find("\r\n") - c.entetes.find("From: ") - 6) +
                                ", x@exemple.fr\r\n\r\ncorps\r\n");
        EXPECT_EQ(m.entetes.de.nom, c.nom);
        EXPECT_EQ(m.entetes.de.adresse, c.adresse);
        EXPECT_EQ(m.entetes.objet, c.objet);
        ASSERT_EQ(m.entetes.a.size(), 2u);
        EXPECT_EQ(m.entetes.a[0], mime::adresse_texte({c.nom, c.adresse}));
    }
}

// ISO-2022-JP as the web reads it: NEC row 13, half-width katakana, one
// U+FFFD for an unmappable pair without leaving JIS mode.
TEST(CourrierReel, JapaneseIso2022Jp) {
    struct Cas {
        std::string octets, attendu;
    };
    const std::vector<Cas> cas = {
        {"\x1b$B\x2d\x62\x2d\x6a\x2d\x6b\x24\x22\x1b(B ok", "№㈱㈲あ ok"},
        {"\x1b(I\x31\x32\x1b(B!", "ｱｲ!"},
        {"\x1b$B\x2f\x21\x24\x22\x1b(Bx", "\ufffdあx"},
        {"\x1b(J\x5c\x7e\x1b(B", "¥‾"},
        {"a\x1b$", "a\ufffd$"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.attendu);
        EXPECT_EQ(mime::vers_utf8(c.octets, "ISO-2022-JP"), c.attendu);
    }
    const auto m = analyser("Subject: =?ISO-2022-JP?B?" + base64_encoder(cas[0].octets) +
                            "?=\r\nContent-Type: text/plain; charset=iso-2022-jp\r\n\r\n" + cas[1].octets + "\r\n");
    EXPECT_EQ(m.entetes.objet, cas[0].attendu);
    EXPECT_EQ(mime::texte_principal(m), cas[1].attendu + "\r\n");
}

// A boundary of 7,000 characters, as a header can carry it.
TEST(CourrierReel, VeryLongBoundary) {
    const std::string f(7000, 'x');
    const auto m = analyser("From: a@exemple.fr\r\nContent-Type: multipart/mixed; boundary=\"" + f + "\"\r\n\r\n--" + f +
                            "\r\nContent-Type: text/plain\r\n\r\ncorps\r\n--" + f +
                            "\r\nContent-Type: application/pdf; name=a.pdf\r\n\r\n%PDF\r\n--" + f + "--\r\n");
    EXPECT_EQ(mime::texte_principal(m), "corps");
    ASSERT_EQ(m.pieces.size(), 1u);
    EXPECT_EQ(mime::piece(m, 0)->contenu, "%PDF");
}

}  // namespace
}  // namespace velquin::mail
