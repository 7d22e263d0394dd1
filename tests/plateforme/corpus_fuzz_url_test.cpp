// The URL matcher's fuzz corpus, replayed through the harness's entry point.

#include "corpus_fuzz.hpp"
#include "entrees.hpp"

TEST(CorpusFuzz, MotifsUrl) { EXPECT_GT(velquin::test::rejouer_corpus("motifs_url", velquin::fuzz::motifs_url), 10u); }
