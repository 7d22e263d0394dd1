// The engine-output fuzz corpus, replayed through the harness's entry point.

#include "corpus_fuzz.hpp"
#include "entrees_moteur.hpp"

TEST(CorpusFuzz, LignesMoteur) {
    EXPECT_GE(velquin::test::rejouer_corpus("lignes_moteur", velquin::fuzz::lignes_moteur), 6u);
}
