#pragma once
// The interface files built into the program: a table of files keyed by
// path, brotli-compressed or, when that would save less than a page, stored
// as they are, and the lookup the application's scheme uses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::plateforme {

struct FichierEmbarque {
    std::string_view chemin;  // begins with "/"
    const std::uint8_t* compresse;
    std::size_t taille_compressee;
    std::size_t taille;
    bool brotli = true;  // false: `compresse` holds the bytes as they are
};

// The generated table, sorted by path, and the script hashes.
std::span<const FichierEmbarque> fichiers_interface();
std::span<const std::string_view> hachages_scripts();

// The lookup rules: trailing "/" removed, percent-escapes decoded, empty
// path -> index.html, then path, path.html, path/index.html, index.html.
const FichierEmbarque* chercher_fichier(std::span<const FichierEmbarque> table, std::string_view chemin_demande);

// The content type of a path's extension.
std::string_view type_contenu(std::string_view chemin);

// The file's bytes, decompressed; nullopt when the data is corrupt.
std::optional<std::vector<std::uint8_t>> decompresser(const FichierEmbarque& f);

}  // namespace velquin::plateforme
