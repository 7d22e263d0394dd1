// The zip reader. Ours rather than minizip's: Debian's minizip refuses
// Zstandard entries, which imported archives may hold.

#include "lib/zip/lecteur_zip.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib/fichiers/fichier_texte.hpp"
#include "lib/fichiers/fichiers.hpp"
#include "lib/zip/cp437.hpp"
#include "lib/systeme/descripteur.hpp"
#include "lib/systeme/erreur_systeme.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

namespace {

constexpr std::uint32_t kSigLocal = 0x04034b50;
constexpr std::uint32_t kSigCentral = 0x02014b50;
constexpr std::uint32_t kSigFin = 0x06054b50;
constexpr std::uint32_t kSigFin64 = 0x06064b50;
constexpr std::uint32_t kSigLocalisateur64 = 0x07064b50;
constexpr std::uint16_t kStocke = 0, kDeflate = 8, kZstd = 93;
// Each entry stream reads its compressed bytes from the file 64 KiB at a time.
constexpr std::size_t kTamponEntree = 65536;

// Zip fields are little-endian; u64 joins two u32 halves, low half first.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32); }

}  // namespace

// Flux holds this through a shared_ptr, so an opened entry stream stays readable after the
// ArchiveZip that opened it is gone.
struct ArchiveZip::Fichier {
    Descripteur fd;
    std::uint64_t taille = 0;
    // Exactly `n` bytes at `position`, or false.
    bool lire(std::uint64_t position, std::uint8_t* dest, std::size_t n) const {
        while (n > 0) {
            ssize_t lu = ::pread(fd.get(), dest, n, static_cast<off_t>(position));
            if (lu < 0 && errno == EINTR) continue;
            // A read of 0 bytes means the file ended before n bytes, which fails like an error
            // does.
            if (lu <= 0) return false;
            dest += lu;
            n -= static_cast<std::size_t>(lu);
            position += static_cast<std::uint64_t>(lu);
        }
        return true;
    }
};

// nom is empty when the name is flagged UTF-8 but is not valid UTF-8; the raw bytes are then shown
// with their bad sequences replaced.
std::string EntreeZip::nom_affiche() const { return nom ? *nom : utf8_remplacer(nom_brut); }

namespace {

// Reads the central directory; none when the file is not an archive we accept.
struct Repertoire {
    std::uint64_t debut = 0;  // absolute position of the central directory
    std::vector<EntreeZip> entrees;
};

bool lire_zip64(const std::vector<std::uint8_t>& extra, EntreeZip& e, std::uint32_t taille32,
                std::uint32_t compressee32, std::uint32_t position32) {
    // The extra field is a run of records, each with a 2-byte id and a 2-byte length; a record
    // running past the end fails, and fewer than 4 trailing bytes are ignored.
    std::size_t i = 0;
    while (i + 4 <= extra.size()) {
        std::uint16_t id = u16(&extra[i]), longueur = u16(&extra[i + 2]);
        if (i + 4 + longueur > extra.size()) return false;
        // In the ZIP64 record (id 1), 8-byte values appear only for the fields whose 32-bit value
        // is 0xFFFFFFFF, always in this order: size, compressed size, offset. If only the offset
        // is saturated, the first 8 bytes are the offset.
        if (id == 0x0001) {
            const std::uint8_t* p = &extra[i + 4];
            std::size_t reste = longueur;
            auto prendre = [&](std::uint64_t& champ) {
                if (reste < 8) return false;
                champ = u64(p);
                p += 8;
                reste -= 8;
                return true;
            };
            if (taille32 == 0xFFFFFFFF && !prendre(e.taille)) return false;
            if (compressee32 == 0xFFFFFFFF && !prendre(e.taille_compressee)) return false;
            if (position32 == 0xFFFFFFFF && !prendre(e.position)) return false;
        }
        i += 4 + longueur;
    }
    return true;
}

std::optional<Repertoire> lire_repertoire(const ArchiveZip::Fichier& f) {
    // End of central directory record: 22 bytes and a comment of at most 65535.
    std::size_t queue = static_cast<std::size_t>(std::min<std::uint64_t>(f.taille, 22 + 65535));
    // Fewer than 22 bytes cannot hold an end record.
    if (queue < 22) return std::nullopt;
    std::vector<std::uint8_t> fin(queue);
    std::uint64_t base_queue = f.taille - queue;
    if (!f.lire(base_queue, fin.data(), queue)) return std::nullopt;
    std::optional<std::size_t> trouve;
    // The search goes backwards from the last place a record could start, so the record nearest
    // the end wins; a match counts only if its comment length, at offset 20, fits inside the file.
    for (std::size_t i = queue - 22 + 1; i-- > 0;) {
        if (u32(&fin[i]) == kSigFin && i + 22 + u16(&fin[i + 20]) <= queue) {
            trouve = i;
            break;
        }
    }
    if (!trouve) return std::nullopt;
    const std::uint8_t* r = &fin[*trouve];
    std::uint64_t position_fin = base_queue + *trouve;
    // The disk numbers at offsets 4 and 6 must both be 0.
    if (u16(r + 4) != 0 || u16(r + 6) != 0) return std::nullopt;  // multi-disk archives
    // Total entry count at offset 10, directory size at 12 and directory offset at 16, any of
    // which ZIP64 may replace below.
    std::uint64_t nombre = u16(r + 10), taille_rep = u32(r + 12), decalage_rep = u32(r + 16);

    // ZIP64: a locator just before the record points to the larger record.
    if (position_fin >= 20) {
        std::uint8_t loc[20];
        if (f.lire(position_fin - 20, loc, 20) && u32(loc) == kSigLocalisateur64) {
            // The locator holds the ZIP64 end record's offset at byte 8; that record holds the
            // count, size and offset at 32, 40 and 48, and the directory ends where it begins.
            std::uint64_t pos64 = u64(loc + 8);
            std::uint8_t r64[56];
            if (pos64 + 56 > f.taille || !f.lire(pos64, r64, 56) || u32(r64) != kSigFin64) return std::nullopt;
            nombre = u64(r64 + 32);
            taille_rep = u64(r64 + 40);
            decalage_rep = u64(r64 + 48);
            position_fin = pos64;
        }
    }
    // Data prepended to the archive shifts every recorded offset.
    if (decalage_rep > position_fin || taille_rep > position_fin - decalage_rep) return std::nullopt;
    // Example: a directory recorded at 5000 with size 300 whose end record is found at 5400 has
    // 100 bytes before the archive, and each recorded offset is shifted by 100.
    std::uint64_t avant = position_fin - (decalage_rep + taille_rep);
    // Each central header takes at least 46 bytes, so a larger count cannot fit in the directory;
    // a 460-byte directory allows at most 11 entries. This bounds the reserve below.
    if (nombre > taille_rep / 46 + 1) return std::nullopt;

    Repertoire rep;
    rep.debut = avant + decalage_rep;
    std::vector<std::uint8_t> cd(static_cast<std::size_t>(taille_rep));
    if (!f.lire(rep.debut, cd.data(), cd.size())) return std::nullopt;
    std::size_t i = 0;
    rep.entrees.reserve(static_cast<std::size_t>(nombre));
    for (std::uint64_t k = 0; k < nombre; ++k) {
        // The loop stops at the declared count, and each header must fit whole inside the bytes
        // read.
        if (i + 46 > cd.size() || u32(&cd[i]) != kSigCentral) return std::nullopt;
        const std::uint8_t* h = &cd[i];
        std::size_t ln = u16(h + 28), lx = u16(h + 30), lc = u16(h + 32);
        if (i + 46 + ln + lx + lc > cd.size()) return std::nullopt;
        EntreeZip e;
        e.drapeaux = u16(h + 8);
        e.methode = u16(h + 10);
        e.crc = u32(h + 16);
        std::uint32_t compressee32 = u32(h + 20), taille32 = u32(h + 24), position32 = u32(h + 42);
        e.taille_compressee = compressee32;
        e.taille = taille32;
        e.position = position32;
        e.nom_brut.assign(reinterpret_cast<const char*>(h + 46), ln);
        std::vector<std::uint8_t> extra(h + 46 + ln, h + 46 + ln + lx);
        if (!lire_zip64(extra, e, taille32, compressee32, position32)) return std::nullopt;
        e.position += avant;
        // Bit 11 means the name is UTF-8, kept only if valid; any other name is taken as CP437 and
        // converted.
        if ((e.drapeaux & (1u << 11)) != 0)
            e.nom = utf8_valide(e.nom_brut) ? std::optional<std::string>(e.nom_brut) : std::nullopt;
        else
            e.nom = cp437_vers_utf8(e.nom_brut);
        rep.entrees.push_back(std::move(e));
        i += 46 + ln + lx + lc;
    }
    return rep;
}

// Decompression of one entry's raw bytes, checking size and checksum.
class Flux : public FluxEntree {
public:
    // debut is the first byte of the compressed data, past the local header; restant_ counts the
    // compressed bytes still to be read from the file.
    Flux(std::shared_ptr<const ArchiveZip::Fichier> f, const EntreeZip& e, std::uint64_t debut)
        : fichier_(std::move(f)), nom_(e.nom_affiche()), methode_(e.methode), crc_attendu_(e.crc),
          taille_(e.taille), position_(debut), restant_(e.taille_compressee), entree_(kTamponEntree) {}

    ~Flux() override {
        // Only the context that preparer created for the entry's method is freed.
        if (zlib_pret_) inflateEnd(&z_);
        if (zstd_) ZSTD_freeDCtx(zstd_);
    }

    Resultat<Rien> preparer() {
        if (methode_ == kDeflate) {
            std::memset(&z_, 0, sizeof z_);
            // Zip entries hold raw Deflate with no zlib header, hence the negative window bits;
            // Stored needs no setup.
            if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return erreur("Décompression impossible : " + nom_);
            zlib_pret_ = true;
        } else if (methode_ == kZstd) {
            zstd_ = ZSTD_createDCtx();
            if (zstd_ == nullptr) return erreur("Décompression impossible : " + nom_);
        }
        return Rien{};
    }

    Resultat<std::size_t> lire(std::uint8_t* dest, std::size_t n) override {
        // After a call that verified the end and returned 0, later calls keep returning 0.
        if (fini_ || n == 0) return std::size_t{0};
        // One byte of room past the declared size reveals an entry that grows beyond it.
        std::uint64_t reste_annonce = taille_ - total_;
        // Example: declared size 1000, 990 bytes already produced and n = 4096 gives place 11, so
        // an eleventh byte makes total_ 1001 and triggers the error below.
        std::size_t place = reste_annonce < n ? static_cast<std::size_t>(reste_annonce) + 1 : n;
        for (;;) {
            // The input buffer is refilled only when it is used up and compressed bytes remain in
            // the file.
            if (debut_ == fin_ && restant_ > 0) {
                std::size_t a_lire = static_cast<std::size_t>(std::min<std::uint64_t>(restant_, entree_.size()));
                if (!fichier_->lire(position_, entree_.data(), a_lire)) return erreur("Entrée illisible : " + nom_);
                position_ += a_lire;
                restant_ -= a_lire;
                debut_ = 0;
                fin_ = a_lire;
            }
            bool entree_epuisee = debut_ == fin_ && restant_ == 0;
            auto produit = decompresser(dest, place, entree_epuisee);
            if (!produit) return produit;
            // As soon as any bytes come out they are counted, checked against the declared size,
            // added to the CRC and returned.
            if (*produit > 0) {
                total_ += *produit;
                if (total_ > taille_)
                    return erreur("Entrée plus grande que sa taille annoncée, extraction arrêtée : " + nom_);
                crc_ = crc32_z(crc_, dest, *produit);
                return produit;
            }
            // With no output, the loop goes on only while input is being consumed; a finished
            // stream or one that can take nothing more leads to the final checks.
            if (termine_ || !progres_) break;
        }
        // The end is accepted only when the compressed data really ended and produced exactly the
        // declared size, and then only with a matching CRC.
        if (!termine_ || total_ != taille_) return erreur("Entrée tronquée ou corrompue : " + nom_);
        if (crc_ != crc_attendu_) return erreur("Somme de contrôle incorrecte : " + nom_);
        fini_ = true;
        return std::size_t{0};
    }

private:
    // Bytes produced into `dest`; sets termine_ at the end of the data and
    // progres_ when input was consumed.
    Resultat<std::size_t> decompresser(std::uint8_t* dest, std::size_t place, bool entree_epuisee) {
        // progres_ is reset on each call, so lire sees only whether this call consumed input.
        progres_ = false;
        if (termine_) return std::size_t{0};
        std::size_t dispo = fin_ - debut_;
        if (methode_ == kStocke) {
            std::size_t n = std::min(dispo, place);
            std::memcpy(dest, entree_.data() + debut_, n);
            debut_ += n;
            progres_ = n > 0;
            // Stored data ends when every compressed byte has been copied, since both sizes are
            // the same.
            termine_ = debut_ == fin_ && restant_ == 0;
            return n;
        }
        if (methode_ == kDeflate) {
            z_.next_in = entree_.data() + debut_;
            z_.avail_in = static_cast<uInt>(dispo);
            z_.next_out = dest;
            // avail_out is a uInt, so the output room is capped at 1 GiB.
            z_.avail_out = static_cast<uInt>(std::min<std::size_t>(place, 1u << 30));
            int r = inflate(&z_, Z_NO_FLUSH);
            std::size_t consomme = dispo - z_.avail_in;
            std::size_t produit = static_cast<std::size_t>(z_.next_out - dest);
            debut_ += consomme;
            progres_ = consomme > 0;
            // Z_BUF_ERROR with no output only means no progress was possible right now; lire
            // decides from progres_ and termine_ whether that is an error.
            if (r == Z_STREAM_END) termine_ = true;
            else if (r != Z_OK && !(r == Z_BUF_ERROR && produit == 0))
                return erreur("Données compressées invalides : " + nom_);
            return produit;
        }
        ZSTD_inBuffer in{entree_.data() + debut_, dispo, 0};
        ZSTD_outBuffer out{dest, place, 0};
        std::size_t r = ZSTD_decompressStream(zstd_, &out, &in);
        if (ZSTD_isError(r)) return erreur("Données compressées invalides : " + nom_);
        debut_ += in.pos;
        progres_ = in.pos > 0;
        // A frame ends with r == 0; the data ends once its input is used up too.
        termine_ = r == 0 && (entree_epuisee || (debut_ == fin_ && restant_ == 0));
        return out.pos;
    }

    std::shared_ptr<const ArchiveZip::Fichier> fichier_;
    std::string nom_;
    std::uint16_t methode_;
    std::uint32_t crc_attendu_;
    std::uint64_t taille_;
    std::uint64_t position_;
    std::uint64_t restant_;
    std::vector<std::uint8_t> entree_;
    // debut_ and fin_ bound the unread part of entree_.
    std::size_t debut_ = 0, fin_ = 0;
    std::uint64_t total_ = 0;
    uLong crc_ = 0;
    bool termine_ = false, progres_ = false, fini_ = false;
    z_stream z_{};
    bool zlib_pret_ = false;
    ZSTD_DCtx* zstd_ = nullptr;
};

}  // namespace

Resultat<ArchiveZip> ArchiveZip::ouvrir(const std::filesystem::path& chemin) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    auto f = std::make_shared<Fichier>();
    // O_CLOEXEC keeps the descriptor from leaking into child processes.
    f->fd = Descripteur(::open(chemin.c_str(), O_RDONLY | O_CLOEXEC));
    if (!f->fd.valide()) return erreur_errno();
    struct stat st {};
    // A path that exists but is not a regular file is answered as not a zip.
    if (::fstat(f->fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return erreur(kPasUnZip);
    f->taille = static_cast<std::uint64_t>(st.st_size);
    auto rep = lire_repertoire(*f);
    if (!rep) return erreur(kPasUnZip);
    ArchiveZip a;
    a.fichier_ = std::move(f);
    // Every entry's header and data must lie before the central directory, which ouvrir_entree
    // checks against this bound.
    a.fin_donnees_ = rep->debut;
    a.entrees_ = std::move(rep->entrees);
    return a;
}

Resultat<std::unique_ptr<FluxEntree>> ArchiveZip::ouvrir_entree(std::size_t index) const {
    // at() throws for an index past the last entry.
    const EntreeZip& e = entrees_.at(index);
    std::string nom = e.nom_affiche();
    if (e.chiffree()) return erreur("Entrée chiffrée, non prise en charge : " + nom);
    if (e.methode != kStocke && e.methode != kDeflate && e.methode != kZstd)
        return erreur("Méthode de compression non prise en charge (" + std::to_string(e.methode) + ") : " + nom);
    std::uint8_t h[30];
    if (e.position + 30 > fin_donnees_ || !fichier_->lire(e.position, h, 30) || u32(h) != kSigLocal)
        return erreur("En-tête local invalide : " + nom);
    // Data starts after the 30-byte local header and that header's own name and extra lengths, at
    // offsets 26 and 28, which can differ from the central header's.
    std::uint64_t debut = e.position + 30 + u16(h + 26) + u16(h + 28);
    // The compressed bytes must fit between the data start and the central directory; the
    // subtraction is done only after checking that debut does not pass the bound.
    if (debut > fin_donnees_ || e.taille_compressee > fin_donnees_ - debut)
        return erreur("Entrée hors de l'archive : " + nom);
    auto flux = std::make_unique<Flux>(fichier_, e, debut);
    if (auto r = flux->preparer(); !r) return r.erreur();
    return std::unique_ptr<FluxEntree>(std::move(flux));
}

}  // namespace velquin
