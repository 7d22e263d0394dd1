// The message-analysis fuzz corpus (seeds and every input that ever crashed)
// replayed through the harness's entry point.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "entrees_mime.hpp"

namespace fs = std::filesystem;

namespace {

std::size_t rejouer(const char* harnais, void (*entree)(const std::uint8_t*, std::size_t)) {
    std::size_t n = 0;
    for (const auto& f : fs::directory_iterator(fs::path(VELQUIN_DOSSIER_SOURCE) / "fuzz" / "corpus" / harnais)) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        const std::string octets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(f.path().string());
        entree(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size());
        ++n;
    }
    return n;
}

}  // namespace

TEST(CorpusFuzz, MessageAnalysis) { EXPECT_GT(rejouer("mime_analyse", velquin::fuzz::mime_analyse), 0u); }

TEST(CorpusFuzz, ListRows) { EXPECT_GT(rejouer("ligne_mail", velquin::fuzz::ligne_mail), 0u); }
