#pragma once
// Walks that find the image and video files of a folder tree.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velquin {

inline constexpr std::size_t IMAGES_RECENTES_MAX = 80;

// Depth-first, names in byte order; folders (links followed) are walked while
// `profondeur` is above 0, hidden ones never. Appends the paths as text.
void images_dossier(const std::filesystem::path& dossier, unsigned profondeur, std::vector<std::string>& liste);
void videos_dossier(const std::filesystem::path& dossier, unsigned profondeur, std::vector<std::string>& liste);

// The images under marque / sous_dossier (depth 4) modified at or after
// `depuis` (Unix seconds), in byte order of their path text.
std::vector<std::string> images_depuis(const std::filesystem::path& marque, std::uint64_t depuis,
                                       const std::string& sous_dossier);

// The last component of a path as text; empty when it ends in no name.
std::string nom_fichier(std::string_view chemin);

}  // namespace velquin
