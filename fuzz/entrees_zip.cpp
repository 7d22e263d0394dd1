/*
 * Writes the input into an in-memory file and opens it as a zip archive. The only error allowed is
 * kPasUnZip. On success, the check walks each entry: names must be UTF-8, safe path parts must be
 * non-empty, not "." or "..", and free of separators and NUL. Each openable entry is read in 8 KiB
 * chunks, and the bytes read may never exceed the entry's declared size.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "entrees.hpp"
#include "lib/texte/utf8.hpp"
#include "lib/zip/chemin_entree.hpp"
#include "lib/zip/lecteur_zip.hpp"

namespace velquin::fuzz {

namespace {

void verifier(bool condition) {
    if (!condition) std::abort();
}

// Enough to reach the end of most entries, small enough to keep the fuzzer fast.
constexpr std::uint64_t kLectureMax = 4u << 20;

void verifier_chemin(std::string_view nom) {
    auto parties = chemin_sur(nom);
    if (!parties) return;
    for (const auto& p : *parties) {
        verifier(!p.empty() && p != "." && p != "..");
        // The length 3 keeps the NUL in the set, which a plain C string would cut off.
        verifier(p.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
    }
}

}  // namespace

void lecteur_zip(const std::uint8_t* octets, std::size_t taille) {
    int fd = ::memfd_create("zip", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    Descripteur d(fd);
    std::size_t ecrit = 0;
    // The loop handles partial writes; a zero or negative count aborts.
    while (ecrit < taille) {
        ssize_t n = ::write(fd, octets + ecrit, taille - ecrit);
        if (n <= 0) std::abort();
        ecrit += static_cast<std::size_t>(n);
    }
    auto archive = ArchiveZip::lire(std::move(d));
    if (!archive) {
        verifier(archive.texte_erreur() == kPasUnZip);
        return;
    }
    std::uint64_t lus_total = 0;
    std::uint8_t tampon[8192];
    for (std::size_t i = 0; i < archive->entrees().size(); ++i) {
        const EntreeZip& e = archive->entrees()[i];
        if (e.nom) {
            verifier(utf8_valide(*e.nom));
            verifier_chemin(*e.nom);
        }
        verifier(utf8_valide(e.nom_affiche()));
        auto flux = archive->ouvrir_entree(i);
        if (!flux) continue;
        std::uint64_t lus = 0;
        // The total is shared across entries, so once it is spent the later entries are opened but
        // not read.
        while (lus_total < kLectureMax) {
            auto n = (*flux)->lire(tampon, sizeof tampon);
            if (!n || *n == 0) break;
            verifier(*n <= sizeof tampon);
            lus += *n;
            lus_total += *n;
            // Entry data must never exceed its declared uncompressed size.
            verifier(lus <= e.taille);
        }
    }
}

}  // namespace velquin::fuzz
