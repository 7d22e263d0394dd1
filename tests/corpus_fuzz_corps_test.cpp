// The call-body fuzz corpus, replayed through the harness's entry point.

#include "corpus_fuzz.hpp"
#include "entrees_corps.hpp"

TEST(CorpusFuzz, CorpsJson) { EXPECT_GE(velquin::test::rejouer_corpus("corps_json", velquin::fuzz::corps_json), 6u); }
