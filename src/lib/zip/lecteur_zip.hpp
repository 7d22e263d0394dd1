#pragma once
// Reading zip archives by their central directory: stored, deflated and
// Zstandard entries, ZIP64, names as UTF-8 when flagged, else code page 437.
// Every entry's size and checksum are checked while it is read.
// Ours rather than minizip's reader: Debian's minizip refuses Zstandard entries.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/resultat.hpp"

namespace velquin {

inline constexpr const char* kPasUnZip = "Ce fichier n'est pas un .zip valide.";

struct EntreeZip {
    std::string nom_brut;
    std::optional<std::string> nom;  // none when flagged UTF-8 but not valid UTF-8
    std::uint16_t drapeaux = 0;
    std::uint16_t methode = 0;
    std::uint32_t crc = 0;
    std::uint64_t taille_compressee = 0;
    std::uint64_t taille = 0;
    std::uint64_t position = 0;  // of the local header in the file

    bool chiffree() const { return (drapeaux & 1u) != 0; }
    // The name as text, or the raw bytes made valid, for messages.
    std::string nom_affiche() const;
};

class FluxEntree;

class ArchiveZip {
public:
    // The file's system error when it cannot be opened, "Ce fichier n'est
    // pas un .zip valide." when its directory cannot be read.
    static Resultat<ArchiveZip> ouvrir(const std::filesystem::path& chemin);

    const std::vector<EntreeZip>& entrees() const { return entrees_; }

    // Fails for encrypted entries, unknown methods and broken local headers.
    Resultat<std::unique_ptr<FluxEntree>> ouvrir_entree(std::size_t index) const;

    struct Fichier;  // the open file, shared with the entries being read

private:
    std::shared_ptr<Fichier> fichier_;
    std::uint64_t fin_donnees_ = 0;  // where the central directory starts
    std::vector<EntreeZip> entrees_;
};

// The decompressed contents of one entry.
class FluxEntree {
public:
    virtual ~FluxEntree() = default;
    // Up to `n` bytes; 0 at the end, once the size and checksum are checked.
    // An entry growing past its declared size stops with an error.
    virtual Resultat<std::size_t> lire(std::uint8_t* dest, std::size_t n) = 0;
};

}  // namespace velquin
