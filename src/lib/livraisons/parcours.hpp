#pragma once
// Walks that find the image and video files of a folder tree.

#include <dirent.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquin {

inline constexpr std::size_t IMAGES_RECENTES_MAX = 80;

enum class TypeMedia { autre, image, video };

// One name of a folder listing and its type as the listing gives it (DT_*).
struct EntreeDossier {
    std::string nom;
    unsigned char type;
};

// A folder open for listing (readdir over a descriptor opened with openat);
// its descriptor serves the *at calls on its entries. Closed when it goes.
class DossierOuvert {
public:
    // `nom` relative to the folder `parent` (or AT_FDCWD); none when it
    // cannot be opened as a folder. Links are followed.
    static std::optional<DossierOuvert> ouvrir(int parent, const char* nom);

    DossierOuvert(DossierOuvert&& autre) noexcept : flux_(std::exchange(autre.flux_, nullptr)) {}
    DossierOuvert& operator=(DossierOuvert&& autre) noexcept {
        std::swap(flux_, autre.flux_);
        return *this;
    }
    DossierOuvert(const DossierOuvert&) = delete;
    DossierOuvert& operator=(const DossierOuvert&) = delete;
    ~DossierOuvert();

    int fd() const { return ::dirfd(flux_); }
    // The entries in listing order, "." and ".." left out; false when the
    // folder cannot be listed. Meant to be called once.
    bool lister(std::vector<EntreeDossier>& entrees);

private:
    explicit DossierOuvert(DIR* flux) : flux_(flux) {}
    DIR* flux_;
};

// What a walk hands over for each image or video: its parent folder's
// descriptor, its listing entry, its path in bytes and its kind.
using MediaTrouve = std::function<void(int, const EntreeDossier&, const std::string&, TypeMedia)>;

// One walk of an open folder (depth-first, names in byte order; folders,
// links followed, walked while `profondeur` is above 0, hidden ones never,
// nor a folder already on the walk's own path, the top one included: a link
// back to it is left out): `trouve` gets each image or video, its path being
// `chemin` joined with the names. `noms_racine`, when given, receives the
// top folder's listing. False when the top folder cannot be listed.
bool parcourir_medias(DossierOuvert& dossier, const std::string& chemin, unsigned profondeur,
                      const MediaTrouve& trouve, std::vector<EntreeDossier>* noms_racine = nullptr);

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
