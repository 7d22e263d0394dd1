// SMTP replies and the DATA body, without a server.

#include <gtest/gtest.h>

#include "mail/smtp/data.hpp"
#include "mail/smtp/reponse.hpp"

using namespace velquin;
using namespace velquin::mail;

// Feeds raw bytes through an in-memory source to lire_reponse and corps_data, with no network.
// Several replies are read one after another from one source, so each call must stop exactly at
// the end of its reply; multi-line texts are joined with LF in message(), a bare LF ends a line as
// CRLF does, 354 counts as positive and 535 as permanent. The malformed cases pin the exact error
// text for each way a reply can be wrong, including the caps on line length and line count.
TEST(SmtpReponse, SingleAndMultiLineReplies) {
    reseau::SourceMemoire source(
        "220 mx.exemple.test ESMTP\r\n"
        "250-mx.exemple.test\r\n250-AUTH PLAIN LOGIN\r\n250-SMTPUTF8\r\n250 STARTTLS\r\n"
        "354\r\n"
        "535 5.7.8 Authentication credentials invalid\n");
    auto a = smtp::lire_reponse(source);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->code, 220);
    EXPECT_EQ(a->lignes, std::vector<std::string>{"mx.exemple.test ESMTP"});
    auto e = smtp::lire_reponse(source);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e->code, 250);
    EXPECT_EQ(e->message(), "mx.exemple.test\nAUTH PLAIN LOGIN\nSMTPUTF8\nSTARTTLS");
    auto d = smtp::lire_reponse(source);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->code, 354);
    EXPECT_TRUE(d->positive());
    auto refus = smtp::lire_reponse(source);
    ASSERT_TRUE(refus.ok());
    EXPECT_TRUE(refus->permanente());
    EXPECT_EQ(refus->message(), "5.7.8 Authentication credentials invalid");
}

TEST(SmtpReponse, MalformedReplies) {
    // Too few digits, a letter right after the code, or a first digit of 6 all give the same
    // error; input ending before a final line is a lost connection.
    const std::pair<std::string, std::string> cas[] = {
        {"hello\r\n", "incomplete response"},
        {"25\r\n", "incomplete response"},
        {"250x ok\r\n", "incomplete response"},
        {"650 what\r\n", "incomplete response"},
        {"250-a\r\n251 b\r\n", "reply lines with different codes"},
        {"250-a\r\n", "Connection Lost"},
        {"", "Connection Lost"},
        {"250 " + std::string(smtp::kLigneMaxSmtp, 'x') + "\r\n", "Line longer than 65536 bytes"},
    };
    for (const auto& [octets, texte] : cas) {
        reseau::SourceMemoire source(octets);
        auto r = smtp::lire_reponse(source);
        ASSERT_FALSE(r.ok()) << octets.substr(0, 40);
        EXPECT_EQ(r.texte_erreur(), texte) << octets.substr(0, 40);
    }
    std::string sans_fin;
    // One continuation line more than kLignesMaxSmtp, with no final line, must hit the line cap
    // before the end of input.
    for (std::size_t i = 0; i <= smtp::kLignesMaxSmtp; ++i) sans_fin += "250-x\r\n";
    reseau::SourceMemoire source(sans_fin);
    EXPECT_EQ(smtp::lire_reponse(source).texte_erreur(), "reply of more than 4096 lines");
}

TEST(SmtpData, DotStuffingAndCrlf) {
    // Bare LF and bare CR each become CRLF, a leading dot is doubled, a missing final line end is
    // added and the terminator follows; an empty message gives only the terminator.
    const std::pair<std::string, std::string> cas[] = {
        {"a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
        {"a\nb", "a\r\nb\r\n.\r\n"},
        {".debut\r\n..deux\r\nmilieu.\r\n.\r\n", "..debut\r\n...deux\r\nmilieu.\r\n..\r\n.\r\n"},
        {"seul\rcr\n.", "seul\r\ncr\r\n..\r\n.\r\n"},
        {"", ".\r\n"},
    };
    for (const auto& [message, attendu] : cas) EXPECT_EQ(smtp::corps_data(message), attendu) << message;
}
