// Every seed and every input that ever crashed a fuzzer, replayed through the
// same entry points as the harnesses.

#include <gtest/gtest.h>

#include "corpus_fuzz.hpp"
#include "entrees.hpp"
#include "entrees_envoi.hpp"

using velquin::test::rejouer_corpus;

TEST(CorpusFuzz, ImapResponseReader) { EXPECT_GT(rejouer_corpus("imap_reponse", velquin::fuzz::imap_reponse), 0u); }

TEST(CorpusFuzz, AccountFileReader) { EXPECT_GT(rejouer_corpus("compte", velquin::fuzz::compte), 0u); }

TEST(CorpusFuzz, SmtpReplyReader) { EXPECT_GT(rejouer_corpus("smtp_reponse", velquin::fuzz::smtp_reponse), 0u); }

TEST(CorpusFuzz, OutgoingMessageBuilder) {
    EXPECT_GT(rejouer_corpus("message_envoi", velquin::fuzz::message_envoi), 0u);
}
