#include "lib/zip/deflate_parallele.hpp"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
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

enum class EtatBloc { libre, en_attente, pris, fait };

struct Bloc {
    std::vector<std::uint8_t> entree;  // the dictionary, then the block's bytes
    std::size_t dict = 0;
    std::size_t taille = 0;
    bool dernier = false;
    std::vector<std::uint8_t> sortie;
    std::uint32_t crc = 0;
    bool ok = false;
    EtatBloc etat = EtatBloc::libre;

    void compresser() {
        thread_local Compresseur compresseur;
        const std::uint8_t* octets = entree.data() + dict;
        ok = compresseur.bloc(entree.data(), dict, octets, taille, dernier, sortie);
        crc = static_cast<std::uint32_t>(crc32(0, octets, static_cast<uInt>(taille)));
    }
};

}  // namespace

// What the caller and its helpers share. Blocks are numbered in input order;
// block k lives in the ring's slot k % size. A slot is the caller's while
// free (it fills it), the helpers' from its hand-over to its end, and the
// caller's again until written. Helpers own a share of this, so one that
// starts or ends late touches nothing freed.
struct DeflateParallele::Partage {
    std::mutex verrou;
    std::condition_variable travail;  // helpers: a block to take, or the end
    std::condition_variable fini;     // caller: a block is done
    std::vector<Bloc> anneau;
    std::uint64_t soumis = 0;  // blocks handed over
    std::uint64_t pris = 0;    // blocks taken
    bool fin = false;

    // Caller's side.
    std::uint64_t ecrits = 0;
    std::uint32_t crc = 0;
    bool echec = false;

    Bloc& bloc(std::uint64_t numero) { return anneau[numero % anneau.size()]; }

    // Takes the next block handed over; the lock is released while it is
    // compressed.
    void prendre(std::unique_lock<std::mutex>& l) {
        Bloc& b = bloc(pris++);
        b.etat = EtatBloc::pris;
        l.unlock();
        b.compresser();
        l.lock();
        b.etat = EtatBloc::fait;
    }

    static void aider(const std::shared_ptr<Partage>& p) {
        std::unique_lock l(p->verrou);
        for (;;) {
            p->travail.wait(l, [&] { return p->fin || p->pris < p->soumis; });
            if (p->fin) return;
            p->prendre(l);
            p->fini.notify_one();
        }
    }
};

DeflateParallele::DeflateParallele(Executeur executeur, Ecrire ecrire, std::size_t fils)
    : partage_(std::make_shared<Partage>()),
      executeur_(std::move(executeur)),
      ecrire_(std::move(ecrire)),
      fils_(fils > 0 ? fils : std::max(1u, std::thread::hardware_concurrency())) {
    // Enough blocks ahead that the helpers never wait while the caller
    // compresses one or writes.
    partage_->anneau.resize(std::max<std::size_t>(4 * fils_, 4));
    partage_->anneau[0].entree.resize(kFenetre + kBloc);
}

DeflateParallele::~DeflateParallele() {
    std::lock_guard l(partage_->verrou);
    partage_->fin = true;
    partage_->travail.notify_all();
}

void DeflateParallele::demarrer_aides() {
    aides_lancees_ = true;
    if (!executeur_) return;
    for (std::size_t k = 0; k < fils_; ++k) executeur_([p = partage_] { Partage::aider(p); });
}

// Writes the blocks done in order and helps compress until every block
// before `numero` is written.
bool DeflateParallele::place_pour(std::uint64_t numero) {
    Partage& p = *partage_;
    std::unique_lock l(p.verrou);
    for (;;) {
        if (p.echec) return false;
        if (p.ecrits < p.soumis && p.bloc(p.ecrits).etat == EtatBloc::fait) {
            Bloc& b = p.bloc(p.ecrits);
            l.unlock();
            if (!b.ok || !ecrire_(b.sortie.data(), b.sortie.size())) {
                l.lock();
                p.echec = true;
                continue;
            }
            p.crc = static_cast<std::uint32_t>(crc32_combine(p.crc, b.crc, static_cast<z_off_t>(b.taille)));
            l.lock();
            b.etat = EtatBloc::libre;
            ++p.ecrits;
            continue;
        }
        if (p.ecrits >= numero) return true;
        if (p.pris < p.soumis) p.prendre(l);
        else p.fini.wait(l);
    }
}

// Hands the block being filled over; unless it is the last, starts the next
// one, primed with the end of this one.
bool DeflateParallele::soumettre(bool dernier) {
    Partage& p = *partage_;
    const std::uint64_t numero = p.soumis;
    Bloc& b = p.bloc(numero);
    b.dernier = dernier;
    {
        std::lock_guard l(p.verrou);
        b.etat = EtatBloc::en_attente;
        ++p.soumis;
    }
    p.travail.notify_one();
    if (dernier) return true;
    if (!aides_lancees_) demarrer_aides();
    const std::uint64_t suivant = numero + 1;
    if (suivant >= p.anneau.size() && !place_pour(suivant + 1 - p.anneau.size())) return false;
    Bloc& n = p.bloc(suivant);
    n.entree.resize(kFenetre + kBloc);
    n.dict = std::min(kFenetre, b.taille);
    std::memcpy(n.entree.data(), b.entree.data() + b.dict + b.taille - n.dict, n.dict);
    n.taille = 0;
    return true;
}

bool DeflateParallele::ajouter(const std::uint8_t* octets, std::size_t n) {
    Partage& p = *partage_;
    if (fini_ || p.echec) return false;
    taille_ += n;
    while (n > 0) {
        Bloc& b = p.bloc(p.soumis);
        // A full block is handed over once more bytes come: only then is it
        // known not to be the last.
        if (b.taille == kBloc) {
            if (!soumettre(false)) return false;
            continue;
        }
        std::size_t k = std::min(n, kBloc - b.taille);
        std::memcpy(b.entree.data() + b.dict + b.taille, octets, k);
        b.taille += k;
        octets += k;
        n -= k;
    }
    return true;
}

bool DeflateParallele::finir(std::uint32_t& crc) {
    Partage& p = *partage_;
    if (fini_) return false;
    fini_ = true;
    bool ok = !p.echec && soumettre(true) && place_pour(p.soumis);
    {
        std::lock_guard l(p.verrou);
        p.fin = true;
    }
    p.travail.notify_all();
    crc = p.crc;
    return ok;
}

bool DeflateParallele::compresser(const std::uint8_t* octets, std::uint64_t n, const Executeur& executeur,
                                  const Ecrire& ecrire, std::uint32_t& crc) {
    DeflateParallele flux(executeur, ecrire);
    while (n > 0) {
        auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 30));
        if (!flux.ajouter(octets, k)) return false;
        octets += k;
        n -= k;
    }
    return flux.finir(crc);
}

}  // namespace velquin
