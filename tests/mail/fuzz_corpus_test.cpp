// Every seed and every input that ever crashed a fuzzer, replayed through the
// same entry points as the harnesses.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "entrees.hpp"

namespace fs = std::filesystem;

namespace {

std::size_t rejouer(const std::string& harnais, void (*entree)(const std::uint8_t*, std::size_t)) {
    const fs::path dossier = fs::path(VELQUIN_DOSSIER_SOURCE) / "fuzz" / "corpus" / harnais;
    std::size_t n = 0;
    for (const auto& f : fs::directory_iterator(dossier)) {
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

TEST(CorpusFuzz, ImapResponseReader) { EXPECT_GT(rejouer("imap_reponse", velquin::fuzz::imap_reponse), 0u); }

TEST(CorpusFuzz, AccountFileReader) { EXPECT_GT(rejouer("compte", velquin::fuzz::compte), 0u); }

TEST(CorpusFuzz, SmtpReplyReader) { EXPECT_GT(rejouer("smtp_reponse", velquin::fuzz::smtp_reponse), 0u); }
