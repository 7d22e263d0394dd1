#pragma once
// Replays every file of fuzz/corpus/<harness>/ (seeds and every input that
// ever crashed the fuzzer) through the harness's entry point.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velquin::test {

inline std::size_t rejouer_corpus(const std::string& harnais, void (*entree)(const std::uint8_t*, std::size_t)) {
    const auto dossier = std::filesystem::path(VELQUIN_CORPUS_FUZZ) / harnais;
    std::size_t n = 0;
    for (const auto& f : std::filesystem::directory_iterator(dossier)) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        const std::string octets((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(f.path().string());
        entree(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size());
        ++n;
    }
    return n;
}

}  // namespace velquin::test
