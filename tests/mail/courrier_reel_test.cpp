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

}  // namespace
}  // namespace velquin::mail
