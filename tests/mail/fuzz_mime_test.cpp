// The message-analysis fuzz corpus (seeds and every input that ever crashed)
// replayed through the harness's entry point.

#include <gtest/gtest.h>

#include "corpus_fuzz.hpp"
#include "entrees_mime.hpp"

using velquin::test::rejouer_corpus;

TEST(CorpusFuzz, MessageAnalysis) { EXPECT_GT(rejouer_corpus("mime_analyse", velquin::fuzz::mime_analyse), 0u); }

TEST(CorpusFuzz, ListRows) { EXPECT_GT(rejouer_corpus("ligne_mail", velquin::fuzz::ligne_mail), 0u); }

TEST(CorpusFuzz, HeaderDecoding) { EXPECT_GT(rejouer_corpus("mots_encodes", velquin::fuzz::mots_encodes), 0u); }
