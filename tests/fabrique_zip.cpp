#include "fabrique_zip.hpp"

#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <tuple>
#include <utility>

namespace velquin::test {

namespace {

void p16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void p32(std::string& s, std::uint32_t v) {
    p16(s, v & 0xFFFF);
    p16(s, v >> 16);
}

std::string deflater(const std::string& d) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    std::string sortie(deflateBound(&z, d.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(d.data()));
    z.avail_in = static_cast<uInt>(d.size());
    z.next_out = reinterpret_cast<Bytef*>(sortie.data());
    z.avail_out = static_cast<uInt>(sortie.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    sortie.resize(z.total_out);
    deflateEnd(&z);
    return sortie;
}

std::string zstd(const std::string& d) {
    std::string sortie(ZSTD_compressBound(d.size()), '\0');
    auto n = ZSTD_compress(sortie.data(), sortie.size(), d.data(), d.size(), 3);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd");
    sortie.resize(n);
    return sortie;
}

}  // namespace

std::string archive_zip(const std::vector<EntreeTest>& entrees) {
    std::string fichier, central;
    std::vector<std::tuple<std::uint32_t, std::string, std::string>> enregistres;  // position, common fields, extra
    for (const auto& e : entrees) {
        std::uint32_t position;
        std::string commun, extra;
        if (e.memes_donnees_que) {
            std::tie(position, commun, extra) = enregistres.at(*e.memes_donnees_que);
            commun.replace(22, 2, std::string{static_cast<char>(e.nom.size() & 0xFF), static_cast<char>(e.nom.size() >> 8)});
        } else {
            std::string compresse = e.brut                ? *e.brut
                                    : e.methode == 0      ? e.donnees
                                    : e.methode == 8      ? deflater(e.donnees)
                                                          : zstd(e.donnees);
            auto crc = e.brut ? 0u
                              : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.donnees.data()),
                                                                 static_cast<uInt>(e.donnees.size())));
            std::uint32_t taille = e.taille_annoncee.value_or(static_cast<std::uint32_t>(e.donnees.size()));
            position = static_cast<std::uint32_t>(fichier.size());
            const std::string& nom_local = e.nom_local.value_or(e.nom);
            p16(commun, e.methode == 93 ? 63 : 20);
            p16(commun, e.drapeaux);
            p16(commun, e.methode);
            p16(commun, 0);
            p16(commun, 0x21);
            p32(commun, crc);
            std::uint32_t compressee = e.compressee_annoncee.value_or(static_cast<std::uint32_t>(compresse.size()));
            if (e.taille_zip64) {
                p16(extra, 0x0001);
                p16(extra, 16);
                p32(extra, static_cast<std::uint32_t>(*e.taille_zip64));
                p32(extra, static_cast<std::uint32_t>(*e.taille_zip64 >> 32));
                p32(extra, compressee);
                p32(extra, 0);
                taille = compressee = 0xFFFFFFFF;
            }
            p32(commun, compressee);
            p32(commun, taille);
            p16(commun, static_cast<std::uint32_t>(nom_local.size()));
            p16(commun, static_cast<std::uint32_t>(extra.size()));
            p32(fichier, 0x04034b50);
            fichier += commun + nom_local + extra + compresse;
            commun.replace(22, 2, std::string{static_cast<char>(e.nom.size() & 0xFF), static_cast<char>(e.nom.size() >> 8)});
        }
        enregistres.emplace_back(position, commun, extra);
        p32(central, 0x02014b50);
        p16(central, (e.systeme << 8) | 63);
        central += commun;
        p16(central, 0);
        p16(central, 0);
        p16(central, 0);
        p32(central, e.attributs);
        p32(central, position);
        central += e.nom + extra;
    }
    auto debut = static_cast<std::uint32_t>(fichier.size());
    fichier += central;
    p32(fichier, 0x06054b50);
    p16(fichier, 0);
    p16(fichier, 0);
    p16(fichier, static_cast<std::uint32_t>(entrees.size()));
    p16(fichier, static_cast<std::uint32_t>(entrees.size()));
    p32(fichier, static_cast<std::uint32_t>(central.size()));
    p32(fichier, debut);
    p16(fichier, 0);
    return fichier;
}

std::string zstd_zeros(std::uint32_t blocs) {
    std::string f = "\x28\xb5\x2f\xfd\xc0\x38";  // magic, 8-byte content size, 128 KiB window
    std::uint64_t taille = std::uint64_t{blocs} << 17;
    for (int i = 0; i < 8; ++i) f += static_cast<char>((taille >> (8 * i)) & 0xFF);
    for (std::uint32_t b = 0; b < blocs; ++b) {
        std::uint32_t entete = (131072u << 3) | (1u << 1) | (b + 1 == blocs ? 1u : 0u);  // RLE, last block
        f += {static_cast<char>(entete & 0xFF), static_cast<char>((entete >> 8) & 0xFF),
              static_cast<char>((entete >> 16) & 0xFF), '\0'};
    }
    return f;
}

}  // namespace velquin::test
