/*
 * Writes a zip archive through minizip onto a FichierTamponne, whose file functions minizip is
 * given, so every byte minizip writes passes through that buffered writer. Each entry is opened in
 * ZIP64 form and then takes one of two paths: minizip deflates or stores the input itself, fed in
 * 1 MiB slices, or, with an executor, DeflateParallele compresses it and minizip writes the stream
 * raw and takes the size and CRC at the close. A failure that already put bytes in the file is
 * kept in dommage_, so later entries are still accepted but terminer answers that failure.
 * terminer closes minizip, which writes the central directory, then rewrites every central
 * header's version field in place and closes the file; abandonner and the destructor close without
 * finishing.
 */
#include "lib/zip/ecrivain_zip.hpp"

#include <zlib.h>

#include <algorithm>

#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

namespace {

constexpr int kNiveauDeflate = 6;
// Version made by: host system 3 (Unix) in the high byte, spec version 45 (4.5) in the low byte.
constexpr uLong kFaitParUnix = (3u << 8) | 45u;
// A Unix regular file with mode 644 goes in the high 16 bits of the external attributes, where
// Unix archivers read it.
constexpr uLong kModeFichier = 0100644u << 16;
// General purpose bit 11 marks the name as UTF-8; it is set only when the name has a byte of 0x80
// or above.
constexpr uLong kNomUtf8 = 1u << 11;
constexpr std::uint64_t kMorceau = 1u << 20;

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::uint32_t date_dos(std::time_t moment) {
    std::tm t{};
    // The date field keeps the year as 7 bits counted from 1980, so only 1980 to 2107 fit; outside
    // that range, or when gmtime_r fails, the fallback below is used.
    if (gmtime_r(&moment, &t) == nullptr || t.tm_year + 1900 < 1980 || t.tm_year + 1900 > 2107) {
        t = std::tm{};
        // tm_year 80 with tm_mon 0 and tm_mday 1 is the DOS epoch, which encodes as date 0x0021
        // and time 0.
        t.tm_year = 80;
        t.tm_mday = 1;
    }
    std::uint32_t date = static_cast<std::uint32_t>(((t.tm_year + 1900 - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    // Seconds are stored halved in 5 bits: 13:45:31 gives (13 << 11) | (45 << 5) | 15 = 28079, so
    // an odd second is rounded down.
    std::uint32_t heure = static_cast<std::uint32_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    return (date << 16) | heure;
}

EcrivainZip::EcrivainZip(int fd) : fichier_(fd) {
    // minizip keeps its own copy of the file functions.
    auto fonctions = fichier_.fonctions();
    // z_ouvrir ignores the path and mode and hands back the FichierTamponne itself, so the empty
    // name never opens anything.
    zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &fonctions);
}

EcrivainZip::~EcrivainZip() { abandonner(); }

Erreur EcrivainZip::erreur_zip(int code) {
    // An errno recorded by the file says more than minizip's own code, which for an I/O failure
    // only reports ZIP_ERRNO.
    if (fichier_.derniere_erreur() != 0) return erreur(texte_erreur_systeme(fichier_.derniere_erreur()));
    switch (code) {
        case ZIP_ERRNO: return erreur("zip writer I/O error");
        case ZIP_PARAMERROR: return erreur("zip writer: invalid parameter");
        case ZIP_BADZIPFILE: return erreur("zip writer: bad zip file");
        case ZIP_INTERNALERROR: return erreur("zip writer: internal error");
        default: return erreur(std::string("zip writer: ") + zError(code));
    }
}

int EcrivainZip::ouvrir_entree(std::string_view nom, Methode methode, std::time_t debut, bool brut) {
    zip_fileinfo info{};
    info.dosDate = date_dos(debut);
    info.external_fa = kModeFichier;
    const std::string nom_c(nom);
    const bool deflate = methode == Methode::deflate;
    // With raw set, minizip writes the given bytes as they are and the entry must be closed with
    // zipCloseFileInZipRaw64; method 0 with level 0 is Stored, and the final 1 forces ZIP64
    // headers.
    return zipOpenNewFileInZip4_64(zip_, nom_c.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   deflate ? Z_DEFLATED : 0, deflate ? kNiveauDeflate : 0, brut ? 1 : 0, -MAX_WBITS,
                                   DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, kFaitParUnix,
                                   ascii(nom) ? 0 : kNomUtf8, 1);
}

// A refusal before any byte reached the file (a name too long for the
// format) leaves the archive whole.
Erreur EcrivainZip::echec_entree(int code, std::uint64_t debut_entree) {
    auto e = erreur_zip(code);
    // The entry counts as having written when the position moved since it began or the file
    // recorded an errno; only then is the archive marked damaged, and only the first such failure
    // is kept.
    bool ecrit = fichier_.position() != debut_entree || fichier_.derniere_erreur() != 0;
    if (!dommage_ && ecrit) dommage_ = e.texte;
    return e;
}

Resultat<Rien> EcrivainZip::ajouter(std::string_view nom, const std::uint8_t* octets, std::uint64_t n,
                                    Methode methode, std::time_t debut, const Executeur& executeur) {
    return ajouter_flux(
        nom, methode, debut,
        [&]() -> std::span<const std::uint8_t> {
            // The lambda consumes octets and n by reference, at most 1 MiB per call: 2.5 MiB gives
            // pieces of 1, 1 and 0.5 MiB, then an empty span that ends the entry.
            auto morceau = static_cast<std::size_t>(std::min(n, kMorceau));
            std::span<const std::uint8_t> s(octets, morceau);
            octets += morceau;
            n -= morceau;
            return s;
        },
        executeur);
}

Resultat<Rien> EcrivainZip::ajouter_flux(std::string_view nom, Methode methode, std::time_t debut,
                                         const std::function<std::span<const std::uint8_t>()>& suivant,
                                         const Executeur& executeur) {
    if (zip_ == nullptr) return erreur("zip writer: archive already closed");
    // Clearing the errno lets erreur_zip and echec_entree judge this entry alone.
    fichier_.oublier_erreur();
    const bool abime_avant = fichier_.dommage().has_value();
    const std::uint64_t debut_entree = fichier_.position();
    // An empty Executeur means the caller gave no threads, so minizip compresses in the usual way.
    const bool parallele = methode == Methode::deflate && executeur;
    int r = ouvrir_entree(nom, methode, debut, parallele);
    if (r != ZIP_OK) return echec_entree(r, debut_entree);
    if (parallele) {
        // The stream is ours; minizip writes it as it comes and takes the
        // size and CRC at the close.
        DeflateParallele flux(executeur, [&](const std::uint8_t* morceau, std::size_t taille) {
            // The minizip code is kept in r so a refused write is reported with it; returning
            // false makes DeflateParallele stop.
            r = zipWriteInFileInZip(zip_, morceau, static_cast<unsigned>(taille));
            return r == ZIP_OK;
        });
        bool compresse = true;
        for (auto morceau = suivant(); compresse && !morceau.empty(); morceau = suivant())
            compresse = flux.ajouter(morceau.data(), morceau.size());
        std::uint32_t crc = 0;
        compresse = compresse && flux.finir(crc);
        if (!compresse) {
            // When r is still ZIP_OK the failure came from the compressor rather than minizip, and
            // Z_STREAM_ERROR is reported through zError.
            auto e = echec_entree(r != ZIP_OK ? r : Z_STREAM_ERROR, debut_entree);
            // The entry is closed even after a failure so minizip leaves it before the next one;
            // the error already taken is the one returned.
            zipCloseFileInZipRaw64(zip_, flux.taille(), crc);
            return e;
        }
        r = zipCloseFileInZipRaw64(zip_, flux.taille(), crc);
    } else {
        for (auto morceau = suivant(); !morceau.empty(); morceau = suivant()) {
            while (!morceau.empty()) {
                // Pieces from suivant can be larger than an unsigned count allows, so each is
                // written in slices of at most 1 MiB.
                auto n = static_cast<unsigned>(std::min<std::size_t>(morceau.size(), kMorceau));
                r = zipWriteInFileInZip(zip_, morceau.data(), n);
                if (r != ZIP_OK) {
                    auto e = echec_entree(r, debut_entree);
                    zipCloseFileInZip(zip_);
                    return e;
                }
                morceau = morceau.subspan(n);
            }
        }
        r = zipCloseFileInZip(zip_);
    }
    if (r != ZIP_OK) return echec_entree(r, debut_entree);
    // Damage that was there before this entry was already reported by the entry that caused it.
    if (!abime_avant && fichier_.dommage()) return echec_entree(ZIP_ERRNO, debut_entree);
    return Rien{};
}

// minizip asks for version 4.5 in the local headers of ZIP64 entries, but
// keeps 2.0 in the central directory unless an entry exceeds 4 GiB: every
// central header is set to 4.5 as well, so both agree.
bool EcrivainZip::version_45_au_repertoire(std::uint64_t debut) {
    // Starting at the first central header, each one is read, its version-needed field at offset 6
    // is raised to 45 when lower, and the walk moves to the next header.
    constexpr std::uint32_t kSignatureCentrale = 0x02014b50;
    std::uint64_t p = debut;
    for (;;) {
        std::uint8_t h[46];
        if (!fichier_.lire_a(p, h, 4)) return false;
        auto u16 = [&](int i) { return static_cast<std::uint32_t>(h[i] | (h[i + 1] << 8)); };
        // Any other signature means the central headers are over and the end records have been
        // reached.
        if ((u16(0) | (u16(2) << 16)) != kSignatureCentrale) return true;  // the end records
        if (!fichier_.lire_a(p, h, sizeof h)) return false;
        if (u16(6) < 45) {
            const std::uint8_t v[2] = {45, 0};
            if (!fichier_.positionner(p + 6) || !fichier_.ecrire(v, 2) || !fichier_.vider()) return false;
        }
        // A central header is 46 fixed bytes followed by the name, extra field and comment lengths
        // at offsets 28, 30 and 32: 8, 28 and 0 put the next header 82 bytes further on.
        p += 46 + u16(28) + u16(30) + u16(32);
    }
}

Resultat<Rien> EcrivainZip::terminer() {
    if (zip_ == nullptr) return erreur("zip writer: archive already closed");
    fichier_.oublier_erreur();
    // zipClose writes the central directory from the current position, which is where the walk in
    // version_45_au_repertoire starts.
    const std::uint64_t debut_repertoire = fichier_.position();
    int r = zipClose(zip_, nullptr);
    // zip_ is cleared before any check so that a later call, or the destructor, never closes
    // minizip twice.
    zip_ = nullptr;
    std::optional<Erreur> e;
    if (r != ZIP_OK) e = erreur_zip(r);
    else if (!version_45_au_repertoire(debut_repertoire)) e = erreur_zip(ZIP_ERRNO);
    // The file is closed in every case; the first error found is kept.
    if (!fichier_.fermer() && !e) e = erreur(texte_erreur_systeme(fichier_.derniere_erreur()));
    // Damage from an earlier entry takes precedence over every error of the close.
    if (dommage_) return erreur(*dommage_);
    if (e) return *e;
    return Rien{};
}

void EcrivainZip::abandonner() {
    // From here on writes succeed without reaching the file, including bytes still in the buffer,
    // so minizip's close leaves no central directory behind.
    fichier_.ignorer();
    if (zip_ != nullptr) zipClose(zip_, nullptr);
    zip_ = nullptr;
    fichier_.fermer();
}

}  // namespace velquin
