/*
 * Reads, writes and copies whole files through POSIX descriptors, with an Fd holder that closes
 * each one on every return. Each entry point first refuses a path holding a NUL. System failures
 * then come back as errno's text.
 */
#include "marques/fichier_texte.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "fichiers/fichiers.hpp"
#include "systeme/erreur_systeme.hpp"
#include "texte/utf8.hpp"

namespace velquin {

namespace {

// Owns one descriptor and closes it at scope end. A negative value from a failed open is left
// alone, and copying is deleted so the descriptor is closed once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Must run right after the failing call. In a return statement it is evaluated before the Fd
// destructors close anything.
Erreur erreur_errno() { return erreur(texte_erreur_systeme(errno)); }

// write may take fewer bytes than asked, so the loop advances until all are written and retries on
// EINTR.
bool tout_ecrire(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t e = ::write(fd, p, n);
        if (e < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += e;
        n -= static_cast<std::size_t>(e);
    }
    return true;
}

}  // namespace

// native() keeps the whole string, while c_str would stop at the first NUL.
bool chemin_avec_nul(const std::filesystem::path& chemin) {
    return chemin.native().find('\0') != std::string::npos;
}

// Reads to end of file with no size bound, then checks the whole text as UTF-8.
Resultat<std::string> lire_texte_utf8(const std::filesystem::path& chemin) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    Fd fd(::open(chemin.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return erreur_errno();
    std::string texte;
    char tampon[65536];
    for (;;) {
        ssize_t lu = ::read(fd.get(), tampon, sizeof tampon);
        if (lu < 0) {
            if (errno == EINTR) continue;
            return erreur_errno();
        }
        if (lu == 0) break;
        texte.append(tampon, static_cast<std::size_t>(lu));
    }
    if (!utf8_valide(texte)) return erreur(kPasUtf8);
    return texte;
}

Resultat<Rien> ecrire_octets(const std::filesystem::path& chemin, std::string_view octets) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    // Creates with 0666 before the umask, or truncates an existing file.
    Fd fd(::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return erreur_errno();
    if (!tout_ecrire(fd.get(), octets.data(), octets.size())) return erreur_errno();
    return Rien{};
}

Resultat<Rien> copier_fichier(const std::filesystem::path& source, const std::filesystem::path& cible) {
    if (chemin_avec_nul(source) || chemin_avec_nul(cible)) return erreur(kCheminAvecNul);
    Fd entree(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (entree.get() < 0) return erreur_errno();
    struct stat st {};
    if (::fstat(entree.get(), &st) != 0) return erreur_errno();
    if (!S_ISREG(st.st_mode)) return erreur("La source n'est pas un fichier ordinaire.");
    // O_TRUNC replaces an existing target. The source's permission bits apply here only when the
    // file is created, and the umask can reduce them.
    Fd sortie(::open(cible.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777));
    if (sortie.get() < 0) return erreur_errno();
    char tampon[131072];
    for (;;) {
        ssize_t lu = ::read(entree.get(), tampon, sizeof tampon);
        if (lu < 0) {
            if (errno == EINTR) continue;
            return erreur_errno();
        }
        if (lu == 0) break;
        if (!tout_ecrire(sortie.get(), tampon, static_cast<std::size_t>(lu))) return erreur_errno();
    }
    ::fchmod(sortie.get(), st.st_mode & 0777);
    return Rien{};
}

Resultat<Rien> creer_dossiers(const std::filesystem::path& chemin) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    std::error_code ec;
    // Also creates missing parents and succeeds when the folder already exists.
    std::filesystem::create_directories(chemin, ec);
    if (ec) return erreur(texte_erreur_systeme(ec));
    return Rien{};
}

}  // namespace velquin
