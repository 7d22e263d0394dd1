#pragma once
// Walks that find the image and video files of a folder tree.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

inline constexpr std::size_t IMAGES_RECENTES_MAX = 80;

enum class TypeMedia { autre, image, video };

// One name of a folder listing and its type as the listing gives it (DT_*).
struct EntreeDossier {
    std::string nom;
    unsigned char type;
};

// The entries of an open folder in listing order, "." and ".." left out,
// read from the descriptor's position (all of them for a folder just
// opened); false when it cannot be listed. The descriptor stays open.
bool lister_dossier(int fd, std::vector<EntreeDossier>& entrees);

// What a walk hands over for each image or video: its parent folder's
// descriptor, its listing entry, its path in bytes and its kind.
using MediaTrouve = std::function<void(int, const EntreeDossier&, const std::string&, TypeMedia)>;

// One walk of an open folder (depth-first, names in byte order; folders,
// links followed, walked while `profondeur` is above 0, hidden ones never,
// nor a folder already on the walk's own path, the top one included, so a
// link back up is left out): `trouve` gets each image or video, its path
// being `chemin` joined with the names. `noms_racine`, when given, receives
// the top folder's listing. False when the top folder cannot be listed.
bool parcourir_medias(int fd, const std::string& chemin, unsigned profondeur, const MediaTrouve& trouve,
                      std::vector<EntreeDossier>* noms_racine = nullptr);

// The images and videos of a folder tree in one walk, as parcourir_medias
// finds them. Appends the paths as text.
void medias_dossier(const std::filesystem::path& dossier, unsigned profondeur, std::vector<std::string>* images,
                    std::vector<std::string>* videos, std::vector<EntreeDossier>* noms_racine = nullptr);

// The images under marque / sous_dossier (depth 4) modified at or after
// `depuis` (Unix seconds), in byte order of their path text. `retenir`, when
// given, picks the paths worth a look at their time.
std::vector<std::string> images_depuis(const std::filesystem::path& marque, std::uint64_t depuis,
                                       const std::string& sous_dossier,
                                       const std::function<bool(std::string_view)>& retenir = {});

// The last component of a path as text; empty when it ends in no name.
std::string nom_fichier(std::string_view chemin);

}  // namespace velquin
