// The zip reader's fuzz corpus, replayed through the harness's entry point.

#include "corpus_fuzz.hpp"
#include "entrees.hpp"

TEST(CorpusFuzz, LecteurZip) { EXPECT_GT(velquin::test::rejouer_corpus("lecteur_zip", velquin::fuzz::lecteur_zip), 10u); }
