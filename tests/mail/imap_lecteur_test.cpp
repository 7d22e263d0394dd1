// The IMAP response reader on responses held in memory.

#include <gtest/gtest.h>

#include <utility>

#include "mail/imap/chaine.hpp"
#include "mail/imap/lecteur.hpp"

using namespace velquin;
using namespace velquin::mail;
using imap::Reponse;
using imap::TypeReponse;
using imap::TypeValeur;
using imap::Valeur;

namespace {

Resultat<Reponse> lire(std::string_view octets, std::size_t max = imap::kTailleMaxReponse) {
    reseau::SourceMemoire source(octets);
    return imap::lire_reponse(source, max);
}

Reponse lire_ok(std::string_view octets) {
    auto r = lire(octets);
    EXPECT_TRUE(r.ok()) << octets << " -> " << (r.ok() ? "" : r.texte_erreur());
    return r.ok() ? *r : Reponse{};
}

}  // namespace

TEST(ImapLecteur, StatusResponses) {
    struct Cas {
        const char* octets;
        TypeReponse type;
        const char* etiquette;
        const char* nom;
        const char* code;
        const char* texte;
    };
    const Cas cas[] = {
        {"* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] Dovecot ready.\r\n", TypeReponse::non_etiquetee, "", "OK",
         "CAPABILITY IMAP4rev1 AUTH=PLAIN", "Dovecot ready."},
        {"a1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n", TypeReponse::etiquetee, "a1", "NO",
         "AUTHENTICATIONFAILED", "Authentication failed."},
        {"a2 bad Error in IMAP command\r\n", TypeReponse::etiquetee, "a2", "BAD", "", "Error in IMAP command"},
        {"a3 OK\r\n", TypeReponse::etiquetee, "a3", "OK", "", ""},
        {"* OK [PERMANENTFLAGS (\\Answered \\Seen \\*)] Flags permitted.\n", TypeReponse::non_etiquetee, "",
         "OK", "PERMANENTFLAGS (\\Answered \\Seen \\*)", "Flags permitted."},
        {"* BYE Logging out\r\n", TypeReponse::non_etiquetee, "", "BYE", "", "Logging out"},
        {"+ go ahead\r\n", TypeReponse::suite, "", "", "", "go ahead"},
        {"+\r\n", TypeReponse::suite, "", "", "", ""},
    };
    for (const auto& c : cas) {
        const Reponse r = lire_ok(c.octets);
        EXPECT_EQ(r.type, c.type) << c.octets;
        EXPECT_EQ(r.etiquette, c.etiquette) << c.octets;
        EXPECT_EQ(r.nom, c.nom) << c.octets;
        EXPECT_EQ(r.code, c.code) << c.octets;
        EXPECT_EQ(r.texte, c.texte) << c.octets;
    }
    EXPECT_EQ(lire_ok("* OK [UIDVALIDITY 3857529045] UIDs valid\r\n").code_nombre("UIDVALIDITY"), 3857529045u);
    EXPECT_EQ(lire_ok("* OK [UIDNEXT 42] x\r\n").code_nombre("UIDVALIDITY"), std::nullopt);
}

// The FETCH line mixes quoted strings, nested lists, NIL fields and two literals, so the reader
// must switch between counted bytes and parsed tokens several times within one response.
TEST(ImapLecteur, FetchWithEnvelopeAndLiterals) {
    // The body holds ")", quotes and "{3}", which would close a list or open a literal if the
    // reader scanned literal content instead of taking exactly the announced number of bytes.
    const std::string corps = "Subject: salut\r\n\r\nligne avec ) et \"guillemets\" {3}\r\n";
    // The envelope subject arrives as an 11-byte literal in the middle of a list, so list parsing
    // must resume correctly after the literal's bytes.
    const std::string octets =
        "* 12 FETCH (UID 5 FLAGS (\\Seen $Label1) RFC822.SIZE 4210 INTERNALDATE \"05-Mar-2026 09:05:07 +0100\" "
        "ENVELOPE (\"Thu, 5 Mar 2026 09:05:07 +0100\" {11}\r\nSujet \"x\" \\"
        " ((\"=?utf-8?q?Andr=C3=A9?=\" NIL \"andre\" \"exemple.fr\")) NIL NIL "
        "((NIL NIL \"undisclosed-recipients\" NIL)(NIL NIL NIL NIL)) NIL NIL NIL \"<id@x>\") "
        "BODY[] {" + std::to_string(corps.size()) + "}\r\n" + corps + ")\r\n";
    const Reponse r = lire_ok(octets);
    EXPECT_EQ(r.nom, "FETCH");
    EXPECT_EQ(r.numero, 12u);
    EXPECT_EQ(r.uid(), 5u);
    EXPECT_EQ(r.taille(), 4210u);
    EXPECT_EQ(r.drapeaux(), (std::vector<std::string>{"\\Seen", "$Label1"}));
    EXPECT_EQ(r.date_interne(), "05-Mar-2026 09:05:07 +0100");
    // ASSERT rather than EXPECT because the next line dereferences the pointer.
    ASSERT_NE(r.corps_entier(), nullptr);
    EXPECT_EQ(r.corps_entier()->texte, corps);
    auto e = r.enveloppe();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->sujet, "Sujet \"x\" \\");
    ASSERT_TRUE(e->de);
    ASSERT_EQ(e->de->size(), 1u);
    EXPECT_EQ((*e->de)[0].nom, "=?utf-8?q?Andr=C3=A9?=");
    EXPECT_EQ((*e->de)[0].partie_locale, "andre");
    EXPECT_EQ((*e->de)[0].hote, "exemple.fr");
    // Envelope fields sent as NIL come back as empty optionals, which is distinct from an empty
    // address list.
    EXPECT_FALSE(e->expediteur);
    ASSERT_TRUE(e->a);
    EXPECT_EQ((*e->a)[0].partie_locale, "undisclosed-recipients");
    // A NIL host inside an address is likewise an empty optional.
    EXPECT_FALSE((*e->a)[0].hote);
    EXPECT_FALSE(e->cc);
    EXPECT_EQ(e->message_id, "<id@x>");

    // BODY.PEEK[] answered as BODY[], sections with spaces, partial origins.
    const Reponse s = lire_ok(
        "* 3 FETCH (BODY[HEADER.FIELDS (DATE FROM)] {2}\r\nab BODY[]<0> \"x\" UID 9 body[] NIL)\r\n");
    // Attribute names are matched whole, including a section with spaces inside its brackets; the
    // lowercase "body[]" with NIL leaves no whole body.
    EXPECT_EQ(s.attribut("BODY[HEADER.FIELDS (DATE FROM)]")->texte, "ab");
    EXPECT_EQ(s.uid(), 9u);
    EXPECT_EQ(s.corps_entier(), nullptr);  // NIL body
    // The partial fetch stays under its own key "BODY[]<0>" and is not taken as the whole body.
    EXPECT_EQ(s.attribut("BODY[]<0>")->texte, "x");
}

// corps_entier returns the first whole-body attribute (BODY[], BODY.PEEK[] in any case, or RFC822)
// whose value is a string or literal; NIL and atom values are passed over, and section or partial
// fetches do not count.
TEST(ImapLecteur, WholeBodyIsTheFirstOneCarryingData) {
    const std::pair<const char*, const char*> cas[] = {
        {"* 1 FETCH (UID 4 BODY[] {3}\r\nabc)\r\n", "abc"},
        {"* 1 FETCH (body.peek[] \"quoted\")\r\n", "quoted"},
        {"* 1 FETCH (BODY[] NIL RFC822 {2}\r\nxy)\r\n", "xy"},
        {"* 1 FETCH (BODY[TEXT] {2}\r\nxy BODY[]<0> \"z\")\r\n", nullptr},
        {"* 1 FETCH (BODY[] ATOME)\r\n", nullptr},
        {"* 1 FETCH (UID 4)\r\n", nullptr},
        {"* 2 EXISTS\r\n", nullptr},
    };
    for (const auto& [octets, attendu] : cas) {
        Reponse r = lire_ok(octets);
        // std::as_const selects the const overload, so the non-const overload can then be compared
        // against it on the same element.
        const imap::Valeur* corps = std::as_const(r).corps_entier();
        if (!attendu) {
            EXPECT_EQ(corps, nullptr) << octets;
            continue;
        }
        ASSERT_NE(corps, nullptr) << octets;
        EXPECT_EQ(corps->texte, attendu);
        // The owner's form gives the same bytes, to be moved out.
        EXPECT_EQ(r.corps_entier(), corps);
    }
}

TEST(ImapLecteur, ListSearchAndOtherData) {
    // The quoted name contains an escaped quote and raw non-ASCII bytes; the reader removes the
    // escape and passes the other bytes through unchanged.
    auto l = lire_ok("* LIST (\\HasNoChildren \\Sent) \"/\" \"Envoy\\\"\xC3\xA9s\"\r\n").dossier();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->attributs, (std::vector<std::string>{"\\HasNoChildren", "\\Sent"}));
    EXPECT_EQ(l->separateur, "/");
    EXPECT_EQ(l->nom, "Envoy\"\xC3\xA9s");
    // A NIL separator gives an empty optional, and an atom is accepted as the folder name.
    auto inbox = lire_ok("* LIST () NIL INBOX\r\n").dossier();
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->nom, "INBOX");
    EXPECT_FALSE(inbox->separateur);
    // A folder name sent as a literal keeps its CR LF and spaces verbatim, since literals are
    // taken by byte count.
    auto litteral = lire_ok("* LIST (\\Noselect) \".\" {7}\r\nA B\r\n C\r\n").dossier();
    ASSERT_TRUE(litteral);
    EXPECT_EQ(litteral->nom, "A B\r\n C");

    // 4294967295 is the largest uint32 value and must still parse as a hit.
    EXPECT_EQ(lire_ok("* SEARCH 3 17 4294967295\r\n").recherche(), (std::vector<std::uint32_t>{3, 17, 4294967295u}));
    // A SEARCH line with no numbers gives an empty vector, not an error.
    EXPECT_TRUE(lire_ok("* SEARCH\r\n").recherche().empty());
    const Reponse exists = lire_ok("* 172 EXISTS\r\n");
    EXPECT_EQ(exists.nom, "EXISTS");
    EXPECT_EQ(exists.numero, 172u);
    // Nested lists are kept as a tree of Valeur: donnees[0] is the outer list, and following
    // liste[1] three times descends into (a (b (c))) down to the list holding "c".
    const Reponse nested = lire_ok("* FLAGS (\\Answered (a (b (c))) NIL)\r\n");
    ASSERT_EQ(nested.donnees.size(), 1u);
    EXPECT_EQ(nested.donnees[0].liste[1].liste[1].liste[1].liste[0].texte, "c");
    EXPECT_TRUE(nested.donnees[0].liste[2].est_nil());
}

TEST(ImapLecteur, UnknownUntaggedResponsesAreSkippedNotFatal) {
    // Unreadable data of a kind we don't know: kept as a name without data.
    const Reponse r = lire_ok("* XWEIRD (((\"unterminated\r\n");
    EXPECT_EQ(r.nom, "XWEIRD");
    EXPECT_TRUE(r.donnees.empty());
    // A "*" line with no name, or with only a number, still reads successfully with an empty name.
    for (const char* vide : {"*\r\n", "* \r\n", "* 7\r\n"}) EXPECT_EQ(lire_ok(vide).nom, "") << vide;
    // And the reader stays in step: the next response reads normally.
    reseau::SourceMemoire source("* XWEIRD )))\r\n* 4 EXISTS\r\na1 OK done\r\n");
    EXPECT_EQ(imap::lire_reponse(source)->nom, "XWEIRD");
    EXPECT_EQ(imap::lire_reponse(source)->numero, 4u);
    EXPECT_EQ(imap::lire_reponse(source)->etiquette, "a1");
}

TEST(ImapLecteur, GarbledInputGivesErrorTexts) {
    struct Cas {
        std::string octets;
        std::string texte;  // prefix of the expected error
    };
    // Input that stops short (missing literal bytes, no line end, empty source) reports the
    // connection lost, while malformed bytes report a parse error naming what failed; a count too
    // large for any integer is a literal-count error, and 1000 opening parentheses trip the
    // nesting limit.
    const Cas cas[] = {
        {"a1 WHAT is this\r\n", "Unable to parse status response"},
        {"a1\r\n", "Unable to parse status response"},
        {"\r\n", "Unable to parse status response"},
        {"a1 OK [UNCLOSED code\r\n", "Unable to parse status response"},
        {"* 1 FETCH (UID 5\r\n", "Unable to parse response (unterminated list)"},
        {"* 1 FETCH (UID \"5)\r\n", "Unable to parse response (unterminated quoted string)"},
        {"* 1 FETCH UID 5\r\n", "Unable to parse response (FETCH data)"},
        {"* 1 FETCH (BODY[] {5x}\r\n", "Unable to parse response (literal count)"},
        {"* 1 FETCH (BODY[] {99999999999999999999999}\r\n", "Unable to parse response (literal count)"},
        {"* 1 FETCH (BODY[] {10}\r\nabc", "Connection Lost"},
        {"* OK no line end", "Connection Lost"},
        {"", "Connection Lost"},
        {"* LIST (\\x \"/\" INBOX\r\n", "Unable to parse response (unterminated list)"},
        {"* 1 FETCH (BODY[HEADER\r\n", "Unable to parse response (unterminated section)"},
        {"* 1 FETCH (" + std::string(1000, '(') + "\r\n", "Unable to parse response (lists nested too deep)"},
    };
    for (const auto& c : cas) {
        auto r = lire(c.octets);
        ASSERT_FALSE(r.ok()) << c.octets;
        // rfind with position 0 can only match at the start, making this a prefix check on the
        // error text.
        EXPECT_EQ(r.texte_erreur().rfind(c.texte, 0), 0u) << c.octets << " -> " << r.texte_erreur();
    }
}

TEST(ImapLecteur, SizeCapOnLinesAndLiterals) {
    // A literal larger than the cap is refused before any byte of it is read.
    auto r = lire("* 1 FETCH (BODY[] {300000000}\r\n");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.texte_erreur(), "Literal of 300000000 bytes exceeds the limit of 268435456 bytes");
    // The cap counts the whole response: lines and literals.
    EXPECT_FALSE(lire("* 1 FETCH (BODY[] {6}\r\n123456)\r\n", 10).ok());
    EXPECT_TRUE(lire("* 1 FETCH (BODY[] {6}\r\n123456)\r\n", 64).ok());
    // A long line is fine under the cap.
    const std::string longue = "* SEARCH" + std::string(2'000'000, ' ') + "1\r\n";
    EXPECT_EQ(lire_ok(longue).recherche(), std::vector<std::uint32_t>{1});
}

TEST(ImapLecteur, WhatOneResponseMayHold) {
    // A literal past the kept length is read and dropped; the stream stays in step.
    reseau::SourceMemoire source("* 1 FETCH (UID 5 BODY[] {10}\r\n0123456789)\r\n* 2 EXISTS\r\n");
    // The third argument limits how many literal bytes are kept: the 10-byte literal exceeds 4, so
    // it is read off the stream and replaced by an ecarte value whose nombre holds the announced
    // length.
    auto r = imap::lire_reponse(source, imap::kTailleMaxReponse, 4);
    ASSERT_TRUE(r.ok()) << r.texte_erreur();
    const Valeur* corps = r->corps_entier();
    ASSERT_NE(corps, nullptr);
    EXPECT_EQ(corps->type, TypeValeur::ecarte);
    EXPECT_EQ(corps->nombre, 10u);
    EXPECT_TRUE(corps->texte.empty());
    // Reading "* 2 EXISTS" next shows that all 10 literal bytes and the rest of the first line
    // were consumed.
    EXPECT_EQ(imap::lire_reponse(source)->numero, 2u);
    // SEARCH hits are bare numbers, as many as the line holds, mixed with other data.
    std::string hits = "* SEARCH";
    for (int i = 0; i < 1'000'000; ++i) hits += " 7";
    // 1,000,000 sevens plus the final 9 give 1,000,001 hits; 4294967296 does not fit a uint32 and
    // "x" is not a number, so neither is counted.
    EXPECT_EQ(lire_ok(hits + " 4294967296 x 9\r\n").recherche().size(), 1'000'001u);
    // Other values are counted.
    std::string atomes = "* 1 FETCH (FLAGS (";
    // kValeursMaxReponse atoms inside FLAGS, together with the enclosing lists, exceed the value
    // limit, so the read fails with that error text.
    for (std::size_t i = 0; i < imap::kValeursMaxReponse; ++i) atomes += " a";
    EXPECT_EQ(lire(atomes + "))\r\n").texte_erreur(),
              "Le serveur a envoyé une réponse de plus de 524288 valeurs.");
}

// chaine_imap wraps text in double quotes and escapes backslash and quote with a backslash; other
// bytes, non-ASCII included, pass unchanged, and an empty input becomes two quotes.
TEST(ImapChaine, QuotesAndRefusesLineBreaks) {
    EXPECT_EQ(*imap::chaine_imap("INBOX"), "\"INBOX\"");
    EXPECT_EQ(*imap::chaine_imap("a\\b\"c d\xC3\xA9"), "\"a\\\\b\\\"c d\xC3\xA9\"");
    EXPECT_EQ(*imap::chaine_imap(""), "\"\"");
    // CR or LF cannot appear in a quoted string, so either is refused with an error naming the
    // character.
    EXPECT_EQ(imap::chaine_imap("mot\rpasse").texte_erreur(), "Invalid character in input: '\\r'");
    EXPECT_EQ(imap::chaine_imap("mot\npasse").texte_erreur(), "Invalid character in input: '\\n'");
}
