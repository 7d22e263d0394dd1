#pragma once
// A small zip writer for tests: stored, deflated and Zstandard entries, with
// flags, sizes and attributes set at will to build broken or hostile archives.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin::test {

struct EntreeTest {
    std::string nom;
    std::string donnees;
    std::uint16_t methode = 8;  // 0 stored, 8 deflate, 93 Zstandard
    std::uint16_t drapeaux = 0x0800;  // UTF-8 names unless told
    std::optional<std::uint32_t> taille_annoncee;  // a lie about the size
    std::uint32_t attributs = 0;
    std::uint16_t systeme = 3;  // Unix
    // Hostile shapes:
    std::optional<std::string> brut;                    // compressed bytes as given (checksum 0)
    std::optional<std::uint32_t> compressee_annoncee;   // a lie about the compressed size
    std::optional<std::string> nom_local;               // the local header names another file
    std::optional<std::size_t> memes_donnees_que;       // no local record: points at entry k's
    std::optional<std::uint64_t> taille_zip64;          // declared size in a ZIP64 field
};

std::string archive_zip(const std::vector<EntreeTest>& entrees);

// A Zstandard frame of `blocs` RLE blocks of 128 KiB of zeros: it honestly
// decompresses to blocs * 128 KiB from 4 bytes a block.
std::string zstd_zeros(std::uint32_t blocs);

}  // namespace velquin::test
