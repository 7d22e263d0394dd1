// Block-parallel Deflate: the joined stream inflates to the input with the
// input's CRC whatever the pieces it came in, with or without helper threads;
// a refused piece or an abandoned stream stops it.

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <memory>
#include <mutex>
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

std::vector<std::uint8_t> entree_melangee(std::size_t n) {
    std::mt19937 alea(5);
    std::vector<std::uint8_t> entree(n);
    for (std::size_t i = 0; i < n; ++i) entree[i] = (i / 4096) % 3 == 0 ? static_cast<std::uint8_t>(alea()) : 'a' + i % 7;
    return entree;
}

std::uint32_t crc_de(const std::vector<std::uint8_t>& v) {
    return static_cast<std::uint32_t>(crc32(0, v.data(), static_cast<uInt>(v.size())));
}

// Helper tasks on threads of their own, joined at the end.
struct Fils {
    std::mutex verrou;
    std::vector<std::thread> fils;
    Executeur executeur() {
        return [this](std::function<void()> t) {
            std::lock_guard l(verrou);
            fils.emplace_back(std::move(t));
        };
    }
    ~Fils() {
        for (auto& f : fils) f.join();
    }
};

TEST(DeflateParallele, FluxUniqueEtCrc) {
    const std::size_t bloc = DeflateParallele::kBloc;
    Fils fils;
    // Sizes around block boundaries, more blocks than the ring holds (two
    // threads: a ring of 8), the empty input; with and without helpers.
    for (std::size_t taille : {std::size_t{0}, std::size_t{1}, bloc - 1, bloc, bloc + 1, 2 * bloc, 37 * bloc + 999}) {
        const auto entree = entree_melangee(taille);
        for (const Executeur& executeur : {Executeur{}, fils.executeur()}) {
            SCOPED_TRACE(testing::Message() << taille << (executeur ? " with helpers" : " alone"));
            std::vector<std::uint8_t> flux;
            std::uint32_t crc = 1;
            DeflateParallele deflate(
                executeur,
                [&](const std::uint8_t* p, std::size_t n) {
                    flux.insert(flux.end(), p, p + n);
                    return true;
                },
                2);
            // Pieces of uneven sizes: one byte, less than a block, more than two.
            const std::size_t pas[] = {1, 7, bloc - 3, 2 * bloc + 5, 50'000};
            for (std::size_t fait = 0, k = 0; fait < taille; ++k) {
                std::size_t n = std::min(pas[k % 5], taille - fait);
                ASSERT_TRUE(deflate.ajouter(entree.data() + fait, n));
                fait += n;
            }
            ASSERT_TRUE(deflate.finir(crc));
            EXPECT_EQ(deflate.taille(), taille);
            EXPECT_EQ(crc, crc_de(entree));
            EXPECT_EQ(inflater(flux, entree.size()), entree);
        }
    }
}

TEST(DeflateParallele, EcritureRefuseeOuAbandon) {
    const auto entree = entree_melangee(37 * DeflateParallele::kBloc);
    Fils fils;
    // A refused piece ends the work; no helper touches the input afterwards.
    {
        auto copie = std::make_unique<std::vector<std::uint8_t>>(entree);
        std::uint32_t crc = 0;
        int appels = 0;
        EXPECT_FALSE(DeflateParallele::compresser(copie->data(), copie->size(), fils.executeur(),
                                                  [&](const std::uint8_t*, std::size_t) { return ++appels < 3; }, crc));
        copie.reset();
        EXPECT_EQ(appels, 3);
    }
    // A stream dropped unfinished, with blocks still being compressed:
    // nothing is written after it is gone.
    {
        int appels = 0;
        auto deflate = std::make_unique<DeflateParallele>(fils.executeur(), [&](const std::uint8_t*, std::size_t) {
            ++appels;
            return true;
        });
        ASSERT_TRUE(deflate->ajouter(entree.data(), entree.size()));
        deflate.reset();
        const int vus = appels;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(appels, vus);
    }
}

}  // namespace
}  // namespace velquin
