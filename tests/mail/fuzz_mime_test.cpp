// The message-analysis fuzz corpus (seeds and every input that ever crashed)
// replayed through the harness's entry point.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "entrees_mime.hpp"

namespace fs = std::filesystem;

TEST(CorpusFuzz, MessageAnalysis) {
    std::size_t n = 0;
    for (const auto& f : fs::directory_iterator(fs::path(VELQUIN_DOSSIER_SOURCE) / "fuzz" / "corpus" / "mime_analyse")) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        const std::string octets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(f.path().string());
        velquin::fuzz::mime_analyse(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size());
        ++n;
    }
    EXPECT_GT(n, 0u);
}
