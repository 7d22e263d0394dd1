/*
 * Buffers writes to a file descriptor in an 8 KiB vector whose bytes belong at debut_tampon_, and
 * writes them with pwrite at explicit offsets, so positionner only flushes and moves that base and
 * position() is always base plus buffered length. Failures are kept two ways: derniere_erreur
 * holds the latest errno until the caller clears it, and dommage holds the text of the first write
 * that lost bytes and is never cleared. The functions in the anonymous namespace adapt the object
 * to minizip's ioapi, passing it as the opaque pointer.
 */
#include "lib/zip/fichier_tamponne.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

// ecrire never lets the buffer grow past kCapacite, so this reserve is the only allocation it
// needs.
FichierTamponne::FichierTamponne(int fd) : fd_(fd) { tampon_.reserve(kCapacite); }

FichierTamponne::~FichierTamponne() {
    // fermer sets fd_ to -1, so a file already closed is not closed again here.
    if (fd_ >= 0) ::close(fd_);
}

void FichierTamponne::echec(int numero) {
    derniere_erreur_ = numero;
    // The latest errno replaces the previous one, but dommage keeps the first failure's text.
    if (!dommage_) dommage_ = texte_erreur_systeme(numero);
}

bool FichierTamponne::ecrire_a(const std::uint8_t* p, std::size_t n, std::uint64_t position) {
    // In ignored mode every write counts as done without reaching the file.
    if (ignore_) return true;
    while (n > 0) {
        ssize_t ecrit = ::pwrite(fd_, p, n, static_cast<off_t>(position));
        if (ecrit < 0) {
            if (errno == EINTR) continue;
            echec(errno);
            return false;
        }
        // A pwrite that writes nothing would make this loop spin forever, so it is reported as a
        // full disk.
        if (ecrit == 0) {
            echec(ENOSPC);
            return false;
        }
        p += ecrit;
        n -= static_cast<std::size_t>(ecrit);
        position += static_cast<std::uint64_t>(ecrit);
    }
    return true;
}

// Bytes that could not be written are dropped and the position still moves
// past them: the writer's offsets stay right, and `dommage` tells the file
// is no longer whole.
bool FichierTamponne::vider() {
    bool ok = ecrire_a(tampon_.data(), tampon_.size(), debut_tampon_);
    debut_tampon_ += tampon_.size();
    tampon_.clear();
    return ok;
}

bool FichierTamponne::ecrire(const void* octets, std::size_t n) {
    auto p = static_cast<const std::uint8_t*>(octets);
    bool ok = true;
    // Example: with 8000 bytes buffered and n = 500, the buffer is flushed and the 500 bytes are
    // buffered; n = 10000 is flushed past and written directly at the base.
    if (tampon_.size() + n > kCapacite) ok = vider();
    if (n >= kCapacite) {
        // The direct write is tried even after a failed flush, and a failure of either makes the
        // result false.
        ok = ecrire_a(p, n, debut_tampon_) && ok;
        debut_tampon_ += n;
    } else {
        tampon_.insert(tampon_.end(), p, p + n);
    }
    return ok;
}

bool FichierTamponne::positionner(std::uint64_t position) {
    // The buffered bytes belong to the old position, so they are flushed before the base moves.
    bool ok = vider();
    debut_tampon_ = position;
    return ok;
}

bool FichierTamponne::lire_a(std::uint64_t position, void* octets, std::size_t n) {
    // Flushing first makes bytes still in the buffer readable.
    if (!vider()) return false;
    auto p = static_cast<std::uint8_t*>(octets);
    while (n > 0) {
        ssize_t lu = ::pread(fd_, p, n, static_cast<off_t>(position));
        if (lu < 0 && errno == EINTR) continue;
        if (lu < 0) echec(errno);
        // A read that hits the end of the file fails without recording an errno.
        if (lu <= 0) return false;
        p += lu;
        n -= static_cast<std::size_t>(lu);
        position += static_cast<std::uint64_t>(lu);
    }
    return true;
}

bool FichierTamponne::fermer() {
    if (fd_ < 0) return true;
    bool ok = vider();
    // A close error is not recorded in ignored mode or when the flush already failed and recorded
    // its own.
    if (::close(fd_) != 0 && ok && !ignore_) {
        echec(errno);
        ok = false;
    }
    // The descriptor is dropped even when close fails, so it is never closed twice.
    fd_ = -1;
    return ok;
}

namespace {

FichierTamponne* soi(voidpf opaque) { return static_cast<FichierTamponne*>(opaque); }

voidpf z_ouvrir(voidpf opaque, const void*, int) { return opaque; }

// Reading through minizip always yields nothing; bytes are read back through lire_a directly.
uLong z_lire(voidpf, voidpf, void*, uLong) { return 0; }

uLong z_ecrire(voidpf opaque, voidpf, const void* octets, uLong n) {
    // Returning 0 reports the whole write as failed.
    return soi(opaque)->ecrire(octets, n) ? n : 0;
}

ZPOS64_T z_dire(voidpf opaque, voidpf) { return soi(opaque)->position(); }

long z_chercher(voidpf opaque, voidpf, ZPOS64_T decalage, int origine) {
    auto* f = soi(opaque);
    std::uint64_t cible;
    switch (origine) {
        case ZLIB_FILEFUNC_SEEK_SET: cible = decalage; break;
        case ZLIB_FILEFUNC_SEEK_CUR: cible = f->position() + decalage; break;
        default: return -1;  // the end is never asked for when writing a new archive
    }
    return f->positionner(cible) ? 0 : -1;
}

// The file stays open: its owner closes it after the last write.
int z_fermer(voidpf opaque, voidpf) { return soi(opaque)->vider() ? 0 : EOF; }

// The latest errno is minizip's error indicator; 0 means none.
int z_tester(voidpf opaque, voidpf) { return soi(opaque)->derniere_erreur(); }

}  // namespace

zlib_filefunc64_def FichierTamponne::fonctions() {
    zlib_filefunc64_def f{};
    f.zopen64_file = &z_ouvrir;
    f.zread_file = &z_lire;
    f.zwrite_file = &z_ecrire;
    f.ztell64_file = &z_dire;
    f.zseek64_file = &z_chercher;
    f.zclose_file = &z_fermer;
    f.zerror_file = &z_tester;
    // minizip keeps this pointer, so the object must stay where it is for as long as the archive
    // is open; copying is deleted for that reason.
    f.opaque = this;
    return f;
}

}  // namespace velquin
