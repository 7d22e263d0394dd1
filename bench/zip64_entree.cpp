// Writes an archive whose first entry, stored, is larger than 4 GiB (zeros
// read in 1 MiB pieces from a sparse file, so memory stays small), then a
// small text entry placed past 4 GiB. Driven by bench/zip64_plus_4gio.sh.
//   zip64_entree <archive.zip> <entry size in bytes>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "lib/zip/ecrivain_zip.hpp"

using namespace velquin;

int main(int argc, char** argv) {
    if (argc != 3) return std::fprintf(stderr, "usage: zip64_entree <archive.zip> <bytes>\n"), 2;
    const std::string zip = argv[1];
    const std::uint64_t taille = std::strtoull(argv[2], nullptr, 10);

    const std::string creux = zip + ".zeros";
    int source = ::open(creux.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (source < 0 || ::ftruncate(source, static_cast<off_t>(taille)) != 0) return std::perror("zeros"), 1;
    ::unlink(creux.c_str());

    int fd = ::open(zip.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::perror("archive"), 1;
    EcrivainZip ecrivain(fd);
    std::vector<std::uint8_t> tampon(1 << 20);
    bool lu_ok = true;
    auto r = ecrivain.ajouter_flux("gros.bin", Methode::stocke, std::time(nullptr), [&]() -> std::span<const std::uint8_t> {
        ssize_t n = ::read(source, tampon.data(), tampon.size());
        if (n < 0) lu_ok = false;
        return {tampon.data(), n > 0 ? static_cast<std::size_t>(n) : 0};
    });
    if (!lu_ok) return std::perror("read"), 1;
    const std::string texte = "après le gros fichier\n";
    if (r) r = ecrivain.ajouter("apres.txt", reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size(),
                                Methode::deflate, std::time(nullptr));
    if (r) r = ecrivain.terminer();
    if (!r) return std::fprintf(stderr, "%s\n", r.texte_erreur().c_str()), 1;
    return 0;
}
