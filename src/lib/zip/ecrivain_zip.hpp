#pragma once
// A zip archive written entry by entry into a file, on minizip: every entry in
// ZIP64 form, Deflate level 6 or Stored, dated in UTC, mode 0100644 made by
// Unix; the central directory written when the archive is finished.

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"
#include "lib/zip/deflate_parallele.hpp"
#include "lib/zip/fichier_tamponne.hpp"

namespace velquin {

enum class Methode { deflate, stocke };

// MS-DOS date (high 16 bits) and time (low 16 bits) of a moment, in UTC;
// 1980-01-01 00:00:00 outside the years 1980 to 2107.
std::uint32_t date_dos(std::time_t moment);

class EcrivainZip {
public:
    // Takes ownership of a file descriptor open for writing.
    explicit EcrivainZip(int fd);
    // An archive never finished is disposed of without its central directory.
    ~EcrivainZip();
    EcrivainZip(const EcrivainZip&) = delete;
    EcrivainZip& operator=(const EcrivainZip&) = delete;

    // One whole entry. After a failure that wrote to the file the writer takes
    // further entries, but the archive can no longer be finished: `terminer`
    // answers that failure. With an executor, a Deflate entry is compressed
    // in blocks on its threads and written raw.
    Resultat<Rien> ajouter(std::string_view nom, const std::uint8_t* octets, std::uint64_t n, Methode methode,
                           std::time_t debut, const Executeur& executeur = {});

    // One whole entry whose bytes come in pieces from `suivant` (an empty
    // piece ends them): memory holds a piece and the blocks in flight, never
    // the entry.
    Resultat<Rien> ajouter_flux(std::string_view nom, Methode methode, std::time_t debut,
                                const std::function<std::span<const std::uint8_t>()>& suivant,
                                const Executeur& executeur = {});

    // Writes the central directory, flushes and closes the file.
    Resultat<Rien> terminer();

    // Closes the file without finishing the archive.
    void abandonner();

private:
    Erreur erreur_zip(int code);
    int ouvrir_entree(std::string_view nom, Methode methode, std::time_t debut, bool brut);
    Erreur echec_entree(int code, std::uint64_t debut_entree);
    bool version_45_au_repertoire(std::uint64_t debut);

    FichierTamponne fichier_;
    zipFile zip_ = nullptr;
    std::optional<std::string> dommage_;
};

}  // namespace velquin
