// Replays a fuzz harness's corpus (its seeds and every input that ever
// crashed it) through the harness's entry point, as an ordinary test.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velquin::test::mail {

// Answers how many inputs were replayed: fuzz/corpus/<harnais>/*.
inline std::size_t rejouer_corpus(const std::string& harnais, void (*entree)(const std::uint8_t*, std::size_t)) {
    namespace fs = std::filesystem;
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

}  // namespace velquin::test::mail
