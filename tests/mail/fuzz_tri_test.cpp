// The sorting batch's fuzz corpus (seeds and every input that ever crashed)
// replayed through the harness's entry point.

#include <gtest/gtest.h>

#include "corpus_fuzz.hpp"
#include "entrees_tri.hpp"

TEST(CorpusFuzz, SortingBatchAnalysis) {
    EXPECT_GT(velquin::test::rejouer_corpus("tri_analyse", velquin::fuzz::tri_analyse), 0u);
}
