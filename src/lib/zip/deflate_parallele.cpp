#include "lib/zip/deflate_parallele.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velquin {

namespace {

constexpr int kNiveau = 6;
constexpr std::size_t kFenetre = 32 * 1024;

// One z_stream per thread, reset between blocks.
class Compresseur {
public:
    Compresseur() { pret_ = deflateInit2(&z_, kNiveau, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Compresseur() {
        if (pret_) deflateEnd(&z_);
    }
    Compresseur(const Compresseur&) = delete;
    Compresseur& operator=(const Compresseur&) = delete;

    bool bloc(const std::uint8_t* dictionnaire, std::size_t taille_dict, const std::uint8_t* octets,
              std::size_t n, bool dernier, std::vector<std::uint8_t>& sortie) {
        if (!pret_ || deflateReset(&z_) != Z_OK) return false;
        if (taille_dict > 0 && deflateSetDictionary(&z_, dictionnaire, static_cast<uInt>(taille_dict)) != Z_OK)
            return false;
        // The sync flush adds an empty stored block (5 bytes) past the bound.
        sortie.resize(deflateBound(&z_, n) + 64);
        z_.next_in = const_cast<Bytef*>(octets);
        z_.avail_in = static_cast<uInt>(n);
        std::size_t fait = 0;
        for (;;) {
            z_.next_out = sortie.data() + fait;
            z_.avail_out = static_cast<uInt>(sortie.size() - fait);
            int r = deflate(&z_, dernier ? Z_FINISH : Z_SYNC_FLUSH);
            fait = sortie.size() - z_.avail_out;
            if (r == Z_STREAM_END || (!dernier && r == Z_OK && z_.avail_out > 0)) break;
            if (r != Z_OK && r != Z_BUF_ERROR) return false;
            sortie.resize(sortie.size() * 2);
        }
        sortie.resize(fait);
        return true;
    }

private:
    z_stream z_{};
    bool pret_ = false;
};

struct Bloc {
    std::vector<std::uint8_t> sortie;
    std::uint32_t crc = 0;
    bool ok = false;
};

// One round of blocks, shared with the helper tasks (which may start after
// the round is over: they then find nothing left to take).
struct Tour {
    const std::uint8_t* octets;
    std::uint64_t n;
    std::size_t premier, nombre;  // block indexes
    std::vector<Bloc> blocs;
    std::atomic<std::size_t> suivant{0};
    std::mutex verrou;
    std::condition_variable fini;
    std::size_t faits = 0;

    // Takes and compresses blocks until none is left.
    void travailler() {
        thread_local Compresseur compresseur;
        for (;;) {
            std::size_t i = suivant.fetch_add(1);
            if (i >= nombre) return;
            std::uint64_t debut = (premier + i) * DeflateParallele::kBloc;
            std::size_t taille = static_cast<std::size_t>(std::min<std::uint64_t>(DeflateParallele::kBloc, n - debut));
            std::size_t dict = static_cast<std::size_t>(std::min<std::uint64_t>(kFenetre, debut));
            Bloc& b = blocs[i];
            b.ok = compresseur.bloc(octets + debut - dict, dict, octets + debut, taille, debut + taille == n, b.sortie);
            b.crc = static_cast<std::uint32_t>(crc32(0, octets + debut, static_cast<uInt>(taille)));
            std::lock_guard l(verrou);
            ++faits;
            fini.notify_all();
        }
    }

    // No block is taken any more; waits for those already taken (their
    // helpers read the input, which the caller frees when this returns).
    void abandonner() {
        std::size_t pris = std::min(suivant.exchange(nombre), nombre);
        std::unique_lock l(verrou);
        fini.wait(l, [&] { return faits >= pris; });
    }
};

}  // namespace

bool DeflateParallele::compresser(const std::uint8_t* octets, std::uint64_t n, const Executeur& executeur,
                                  const std::function<bool(const std::uint8_t*, std::size_t)>& ecrire,
                                  std::uint32_t& crc) {
    const std::size_t fils = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t total = std::max<std::size_t>(static_cast<std::size_t>((n + kBloc - 1) / kBloc), 1);
    const std::size_t par_tour = 4 * fils;
    // A round's blocks are taken by the helper tasks and by this thread.
    auto lancer = [&](std::size_t premier) -> std::shared_ptr<Tour> {
        if (premier >= total) return nullptr;
        auto tour = std::make_shared<Tour>();
        tour->octets = octets;
        tour->n = n;
        tour->premier = premier;
        tour->nombre = std::min(par_tour, total - premier);
        tour->blocs.resize(tour->nombre);
        if (executeur)
            for (std::size_t k = 1; k < std::min(fils, tour->nombre); ++k) executeur([tour] { tour->travailler(); });
        return tour;
    };
    std::uint32_t c = 0;
    auto tour = lancer(0);
    while (tour) {
        tour->travailler();
        {
            std::unique_lock l(tour->verrou);
            tour->fini.wait(l, [&] { return tour->faits == tour->nombre; });
        }
        // The next round is compressed while this one is written: at most
        // two rounds in flight.
        auto suivant = lancer(tour->premier + tour->nombre);
        for (std::size_t i = 0; i < tour->nombre; ++i) {
            Bloc& b = tour->blocs[i];
            std::uint64_t taille = std::min<std::uint64_t>(kBloc, n - (tour->premier + i) * kBloc);
            c = static_cast<std::uint32_t>(crc32_combine(c, b.crc, static_cast<z_off_t>(taille)));
            if (!b.ok || !ecrire(b.sortie.data(), b.sortie.size())) {
                if (suivant) suivant->abandonner();
                return false;
            }
            std::vector<std::uint8_t>().swap(b.sortie);
        }
        tour = std::move(suivant);
    }
    crc = c;
    return true;
}

}  // namespace velquin
