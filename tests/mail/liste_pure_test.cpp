// Folder roles, page arithmetic, the search command and list rows, without a server.

#include <gtest/gtest.h>

#include "mail/commandes/dossiers_roles.hpp"
#include "mail/commandes/liste_pages.hpp"
#include "mail/mime/dates.hpp"
#include "mail/mime/en_tetes_bruts.hpp"

namespace velquin::mail {
namespace {

// Only \HasNoChildren is passed, which gives no role, so each role here comes from the name alone.
// trier_dossiers then orders by rank: inbox, sent, drafts, archive, junk, trash, then autre,
// whatever order the names were given in.
TEST(RolesDossiers, NamesAndAttributesGiveRolesInRankOrder) {
    std::vector<DossierMail> d;
    for (const char* nom : {"Sent Items", "INBOX", "Drafts", "Trash", "Archive", "Spam", "Notes"})
        d.push_back({nom, role_dossier(nom, {"\\HasNoChildren"})});
    trier_dossiers(d);
    std::vector<std::pair<std::string, std::string>> vu;
    for (auto& x : d) vu.emplace_back(x.nom, x.role);
    EXPECT_EQ(vu, (std::vector<std::pair<std::string, std::string>>{{"INBOX", "inbox"},
                                                                    {"Sent Items", "sent"},
                                                                    {"Drafts", "drafts"},
                                                                    {"Archive", "archive"},
                                                                    {"Spam", "junk"},
                                                                    {"Trash", "trash"},
                                                                    {"Notes", "autre"}}));
}

TEST(RolesDossiers, Table) {
    struct Cas {
        const char* nom;
        std::vector<std::string> attributs;
        const char* role;
    };
    // Matching is looser than equality: "Consent" is taken as sent, and path forms such as
    // "INBOX/Drafts" or "INBOX.Sent" keep the role of their last part. A role attribute such as
    // \Trash or \Archive decides for an unrelated name, while \All and \Flagged give no role.
    const Cas liste[] = {
        {"Consent", {}, "sent"},
        {"Inbox", {}, "inbox"},
        {"INBOX/Drafts", {}, "drafts"},
        {"INBOX.Sent", {}, "sent"},
        {"Papiers", {"\\HasNoChildren", "\\Trash"}, "trash"},
        {"Envoyés", {}, "sent"},
        {"Courrier INDÉSIRABLE", {}, "junk"},  // full Unicode lower-casing
        {"Courrier ind&AOk-sirable", {}, "autre"},
        {"Tous", {"\\All"}, "autre"},
        {"Important", {"\\Flagged"}, "autre"},
        {"Corbeille", {}, "trash"},
        {"Sent Messages", {"\\Drafts"}, "sent"},  // sent is tested before drafts
        {"Boîte", {"\\Archive"}, "archive"},
    };
    for (const Cas& c : liste) EXPECT_EQ(role_dossier(c.nom, c.attributs), c.role) << c.nom;
    // Ranks follow the order checked in the first test, so trash is 5 and autre is 6. A role
    // string outside that set, here the capitalised "Inbox", gets 9 and sorts after autre.
    EXPECT_EQ(rang_categorie("trash"), 5);
    EXPECT_EQ(rang_categorie("autre"), 6);
    EXPECT_EQ(rang_categorie("Inbox"), 9);
}

// Entries of equal rank keep their input order, so the sort must be stable: both sent folders stay
// in the order given, and "Z" stays before "A" rather than being sorted by name.
TEST(RolesDossiers, SameRankKeepsServerOrder) {
    std::vector<DossierMail> d = {{"Z", "autre"}, {"Sent", "sent"}, {"A", "autre"}, {"Sent Messages", "sent"}};
    trier_dossiers(d);
    EXPECT_EQ(d[0].nom, "Sent");
    EXPECT_EQ(d[1].nom, "Sent Messages");
    EXPECT_EQ(d[2].nom, "Z");
    EXPECT_EQ(d[3].nom, "A");
}

// Pages are 40 sequence numbers counted back from the newest. With 100 messages, page 0 is
// 61..100, page 1 is 21..60, and page 2 stops at 1 with only 20 messages. A page that starts at or
// below zero gives nullopt.
TEST(PagesMails, SequenceSetsByPosition) {
    using P = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(plage_page(100, 0), P({61, 100}));
    EXPECT_EQ(plage_page(100, 1), P({21, 60}));
    EXPECT_EQ(plage_page(100, 2), P({1, 20}));
    EXPECT_EQ(plage_page(100, 3), std::nullopt);
    // With 41 messages the second page holds only message 1; with exactly 40 messages it is
    // already past the end.
    EXPECT_EQ(plage_page(41, 0), P({2, 41}));
    EXPECT_EQ(plage_page(41, 1), P({1, 1}));
    EXPECT_EQ(plage_page(40, 1), std::nullopt);
    EXPECT_EQ(plage_page(0, 0), std::nullopt);
    // At the largest 32-bit count and page, 40 times the page no longer fits in 32 bits, and the
    // expected answer is still nullopt rather than a wrapped range.
    EXPECT_EQ(plage_page(4'294'967'295u, 4'294'967'295u), std::nullopt);
}

// Hits are paged by their position in the vector, 40 at a time, in the order given; 12 hits fill
// page 0 and leave page 1 empty.
TEST(PagesMails, HitsPages) {
    std::vector<std::uint32_t> hits;
    for (std::uint32_t u = 100; u > 88; --u) hits.push_back(u);  // 12 hits
    EXPECT_EQ(uids_page(hits, 0), hits);
    EXPECT_TRUE(uids_page(hits, 1).empty());
    std::vector<std::uint32_t> beaucoup(85);
    for (std::uint32_t i = 0; i < 85; ++i) beaucoup[i] = 1000 - i;
    // With 85 hits listed from 1000 down, page 1 covers indices 40 to 79, so it starts at 1000 -
    // 40 = 960. Page 2 holds the last 5, indices 80 to 84, which are 920 down to 916.
    EXPECT_EQ(uids_page(beaucoup, 1).size(), 40u);
    EXPECT_EQ(uids_page(beaucoup, 1).front(), 960u);
    EXPECT_EQ(uids_page(beaucoup, 2), (std::vector<std::uint32_t>{920, 919, 918, 917, 916}));
}

TEST(PagesMails, SearchCommand) {
    // An absent, empty or whitespace-only query gives no criterion; no-break and ideographic
    // spaces count as whitespace.
    EXPECT_EQ(critere_recherche(std::nullopt), std::nullopt);
    EXPECT_EQ(critere_recherche(""), std::nullopt);
    EXPECT_EQ(critere_recherche(" \t\u00a0\u3000"), std::nullopt);
    // A query with other characters keeps its surrounding spaces. The two ORs in prefix form make
    // the search match subject, sender or recipient.
    EXPECT_EQ(*critere_recherche(" facture "),
              R"(OR OR SUBJECT " facture " FROM " facture " TO " facture ")");
    // Double quotes, CR and LF are dropped rather than escaped, and a backslash is doubled, so the
    // text cannot close the quoted string. The input reduces to dit bonjour a\b and is sent as
    // a\\b.
    EXPECT_EQ(*critere_recherche("dit \"bonjour\"\r\n a\\b"),
              R"(OR OR SUBJECT "dit bonjour a\\b" FROM "dit bonjour a\\b" TO "dit bonjour a\\b")");
    // Non-ASCII text goes through unchanged as UTF-8 inside the quotes.
    EXPECT_EQ(*critere_recherche("été"), "OR OR SUBJECT \"été\" FROM \"été\" TO \"été\"");
}

// The highest UID comes first, and rows with equal UIDs keep their input order; the two rows with
// UID 3 show this through their objet.
TEST(PagesMails, RowsSortHighestUidFirstStably) {
    std::vector<LigneMail> l(4);
    l[0].uid = 3;
    l[1].uid = 9;
    l[2].uid = 3;
    l[2].objet = "second";
    l[3].uid = 5;
    trier_par_uid(l);
    EXPECT_EQ(l[0].uid, 9u);
    EXPECT_EQ(l[1].uid, 5u);
    EXPECT_EQ(l[2].objet, "");
    EXPECT_EQ(l[3].objet, "second");
    // A page is written as a two-element array, the total and then the rows, so an empty page is
    // [100,[]].
    PageMails p{100, {}};
    EXPECT_EQ(json_compact(JsonOrdonne(p)), "[100,[]]");
    // The braces fill LigneMail in field order (uid, de_nom, de, a, objet, date, lu, taille), and
    // the row object is written with its keys in that same order.
    p.lignes.push_back(LigneMail{7, "N", "n@x.y", "a@x.y", "O", "2026-03-05T09:05:07+01:00", true, 42});
    EXPECT_EQ(json_compact(JsonOrdonne(p)),
              R"([100,[{"uid":7,"de_nom":"N","de":"n@x.y","a":"a@x.y","objet":"O",)"
              R"("date":"2026-03-05T09:05:07+01:00","lu":true,"taille":42}]])");
}

// decoder_expediteur reads only the first address and returns the display name, then the address.
// An absent or empty list gives two empty strings.
TEST(Enveloppes, FirstAddressOfAList) {
    using A = imap::Adresse;
    auto d = [](std::optional<std::vector<A>> l) { return decoder_expediteur(l); };
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(d(std::nullopt), P("", ""));
    EXPECT_EQ(d(std::vector<A>{}), P("", ""));
    // An encoded-word display name is decoded, and the address is the mailbox and the host joined
    // by @.
    EXPECT_EQ(d(std::vector<A>{{"=?UTF-8?Q?Ren=C3=A9_L?=", std::nullopt, "rene", "x.fr"}}), P("René L", "rene@x.fr"));
    // Without a display name, the name stays empty instead of repeating the address.
    EXPECT_EQ(d(std::vector<A>{{std::nullopt, std::nullopt, "zoe", "x.fr"}}), P("", "zoe@x.fr"));
    // A group start: the group's name alone.
    EXPECT_EQ(d(std::vector<A>{{std::nullopt, std::nullopt, "undisclosed-recipients", std::nullopt},
                               {std::nullopt, std::nullopt, std::nullopt, std::nullopt}}),
              P("", "undisclosed-recipients"));
    // An invalid byte in the mailbox becomes U+FFFD in the returned address.
    EXPECT_EQ(d(std::vector<A>{{"Jos\xe9", std::nullopt, "j\xff", "x.fr"}}).second, "j\ufffd@x.fr");
    // decoder_nom removes the double quotes around a quoted name and keeps the comma inside it.
    EXPECT_EQ(mime::decoder_nom("\"Dupont, Jean\""), "Dupont, Jean");
}

TEST(Enveloppes, Subjects) {
    // Two adjacent encoded words in different charsets are joined without the space between them.
    EXPECT_EQ(mime::decoder_objet("=?ISO-8859-1?Q?caf=E9?= =?UTF-8?B?w6AgbWlkaQ==?="), "caféà midi");
    EXPECT_EQ(mime::decoder_objet("Bonjour"), "Bonjour");
    // A cut multi-byte sequence is only checked to decode the same way on each call, not to a
    // fixed text.
    EXPECT_EQ(mime::decoder_objet("=?UTF-8?Q?cass=C3?="), mime::decoder_objet("=?UTF-8?Q?cass=C3?="));
    // Raw 8-bit bytes go through the parser's fallback charsets (UTF-8, then Latin-1).
    EXPECT_EQ(mime::decoder_objet("\xff"), "ÿ");
    // Text already in UTF-8 stays unchanged.
    EXPECT_EQ(mime::decoder_objet("déjà"), "déjà");
}

TEST(Dates, InternalDatesKeepTheirZoneInDigits) {
    struct Cas {
        const char* entree;
        std::optional<std::string> sortie;
    };
    // Internal dates keep their zone as digits, so +0000 gives +00:00 rather than Z. A
    // space-padded day and a lower-case month are accepted.
    const Cas liste[] = {
        {"05-Mar-2026 09:05:07 +0100", "2026-03-05T09:05:07+01:00"},
        {" 5-Mar-2026 09:05:07 +0000", "2026-03-05T09:05:07+00:00"},
        {"5-mar-2026 23:59:59 -0930", "2026-03-05T23:59:59-09:30"},
        {"29-Feb-2024 00:00:00 +0000", "2024-02-29T00:00:00+00:00"},
        {"29-Feb-2026 00:00:00 +0000", std::nullopt},
        {"05-Mai-2026 09:05:07 +0100", std::nullopt},
        {"05-Mar-2026 24:05:07 +0100", std::nullopt},
        {"05-Mar-2026 09:05:07", std::nullopt},
        {"", std::nullopt},
    };
    // 29 February is checked against the year: it is valid in 2024 and refused in 2026. An unknown
    // month, hour 24, a missing zone or an empty string also give nullopt.
    for (const Cas& c : liste) EXPECT_EQ(mime::date_interne_rfc3339(c.entree), c.sortie) << c.entree;
}

TEST(Texte, UnicodeLowerCase) {
    // Lowering covers accented Latin and Greek capitals, not only ASCII.
    EXPECT_EQ(mime::minuscules_unicode("ÉTÉ INDÉSIRABLE"), "été indésirable");
    EXPECT_EQ(mime::minuscules_unicode("ΣΟΦΊΑ"), "σοφία");
}

}  // namespace
}  // namespace velquin::mail
