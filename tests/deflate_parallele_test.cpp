// Block-parallel Deflate: the joined stream inflates to the input with the
// input's CRC, with or without helper threads; a refused piece stops it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <thread>
#include <vector>

#include "lib/zip/deflate_parallele.hpp"

namespace velquin {
namespace {

std::vector<std::uint8_t> inflater(const std::vector<std::uint8_t>& flux, std::size_t taille) {
    std::vector<std::uint8_t> sortie(taille + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = const_cast<Bytef*>(flux.data());
    z.avail_in = static_cast<uInt>(flux.size());
    z.next_out = sortie.data();
    z.avail_out = static_cast<uInt>(sortie.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the final block";
    sortie.resize(sortie.size() - z.avail_out);
    inflateEnd(&z);
    return sortie;
}

TEST(DeflateParallele, FluxUniqueEtCrc) {
    const std::size_t bloc = DeflateParallele::kBloc;
    std::mt19937 alea(5);
    std::vector<std::uint8_t> entree(37 * bloc + 999);
    for (std::size_t i = 0; i < entree.size(); ++i) entree[i] = (i / 4096) % 3 == 0 ? static_cast<std::uint8_t>(alea()) : 'a' + i % 7;
    const auto attendu = static_cast<std::uint32_t>(crc32(0, entree.data(), static_cast<uInt>(entree.size())));

    std::vector<std::thread> fils;
    Executeur avec_fils = [&](std::function<void()> t) { fils.emplace_back(std::move(t)); };
    for (const Executeur& executeur : {Executeur{}, avec_fils}) {
        std::vector<std::uint8_t> flux;
        std::uint32_t crc = 0;
        ASSERT_TRUE(DeflateParallele::compresser(
            entree.data(), entree.size(), executeur,
            [&](const std::uint8_t* p, std::size_t n) {
                flux.insert(flux.end(), p, p + n);
                return true;
            },
            crc));
        EXPECT_EQ(crc, attendu);
        EXPECT_EQ(inflater(flux, entree.size()), entree);
    }
    for (auto& f : fils) f.join();
    fils.clear();

    // A refused piece ends the work; no helper touches the input afterwards.
    auto copie = std::make_unique<std::vector<std::uint8_t>>(entree);
    std::uint32_t crc = 0;
    int appels = 0;
    EXPECT_FALSE(DeflateParallele::compresser(copie->data(), copie->size(), avec_fils,
                                              [&](const std::uint8_t*, std::size_t) { return ++appels < 3; }, crc));
    copie.reset();
    for (auto& f : fils) f.join();
    EXPECT_EQ(appels, 3);
}

}  // namespace
}  // namespace velquin
