#include "lib/livraisons/parcours.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <optional>
#include <utility>
#include <string_view>

#include "lib/fichiers/chemins.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

// The file's kind by the extension of its name, ASCII capitals folded.
TypeMedia type_media(std::string_view nom) {
    auto point = nom.rfind('.');
    if (point == std::string_view::npos || point == 0) return TypeMedia::autre;
    auto ext = nom.substr(point + 1);
    if (ext.size() < 3 || ext.size() > 4) return TypeMedia::autre;
    char bas[4];
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        bas[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view e(bas, ext.size());
    if (e == "png" || e == "jpg" || e == "jpeg" || e == "webp") return TypeMedia::image;
    if (e == "mp4" || e == "mov" || e == "m4v") return TypeMedia::video;
    return TypeMedia::autre;
}

void joindre(std::string& chemin, std::string_view nom) {
    if (!chemin.empty() && chemin.back() != '/') chemin += '/';
    chemin += nom;
}

// Whether the entry is a folder, links followed; the listing's type answers
// without a stat except for links and file systems that give no type.
bool est_dossier(int parent, const EntreeDossier& e) {
    if (e.type == DT_DIR) return true;
    if (e.type != DT_LNK && e.type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(parent, e.nom.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// A folder's identity: the same device and inode is the same folder,
// whatever path or link led there.
using Identite = std::pair<dev_t, ino_t>;

std::optional<Identite> identite(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return Identite{st.st_dev, st.st_ino};
}

struct Parcours {
    const MediaTrouve& trouve;
    std::vector<EntreeDossier>* noms_racine;
    // The folders from the top down to the one being walked.
    std::vector<Identite> ancetres;

    bool deja_sur_le_chemin(const Identite& id) const {
        return std::find(ancetres.begin(), ancetres.end(), id) != ancetres.end();
    }

    bool dossier(DossierOuvert& d, std::string& chemin, unsigned profondeur, bool racine) {
        std::vector<EntreeDossier> entrees;
        if (!d.lister(entrees)) return false;
        std::sort(entrees.begin(), entrees.end(),
                  [](const EntreeDossier& a, const EntreeDossier& b) { return a.nom < b.nom; });
        const std::size_t longueur = chemin.size();
        for (const auto& e : entrees) {
            joindre(chemin, e.nom);
            if (profondeur > 0 && e.nom[0] != '.' && est_dossier(d.fd(), e)) {
                // A folder that cannot be opened, or that leads back up the
                // path (a looping link), is left out.
                if (auto sous = DossierOuvert::ouvrir(d.fd(), e.nom.c_str())) {
                    auto id = identite(sous->fd());
                    if (id && !deja_sur_le_chemin(*id)) {
                        ancetres.push_back(*id);
                        dossier(*sous, chemin, profondeur - 1, false);
                        ancetres.pop_back();
                    }
                }
            } else if (TypeMedia t = type_media(e.nom); t != TypeMedia::autre) {
                trouve(d.fd(), e, chemin, t);
            }
            chemin.resize(longueur);
        }
        if (racine && noms_racine != nullptr) *noms_racine = std::move(entrees);
        return true;
    }
};

}  // namespace

std::optional<DossierOuvert> DossierOuvert::ouvrir(int parent, const char* nom) {
    int fd = ::openat(parent, nom, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    DIR* flux = ::fdopendir(fd);
    if (flux == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    return DossierOuvert(flux);
}

DossierOuvert::~DossierOuvert() {
    if (flux_ != nullptr) ::closedir(flux_);
}

bool DossierOuvert::lister(std::vector<EntreeDossier>& entrees) {
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(flux_);
        if (e == nullptr) return errno == 0;
        std::string_view nom = e->d_name;
        if (nom == "." || nom == "..") continue;
        entrees.push_back({std::string(nom), e->d_type});
    }
}

bool parcourir_medias(DossierOuvert& dossier, const std::string& chemin, unsigned profondeur,
                      const MediaTrouve& trouve, std::vector<EntreeDossier>* noms_racine) {
    Parcours p{trouve, noms_racine, {}};
    if (auto id = identite(dossier.fd())) p.ancetres.push_back(*id);
    std::string courant = chemin;
    return p.dossier(dossier, courant, profondeur, true);
}

void medias_dossier(const fs::path& dossier, unsigned profondeur, std::vector<std::string>* images,
                    std::vector<std::string>* videos, std::vector<EntreeDossier>* noms_racine) {
    if (chemin_avec_nul(dossier)) return;
    auto d = DossierOuvert::ouvrir(AT_FDCWD, dossier.c_str());
    if (!d) return;
    parcourir_medias(
        *d, dossier.native(), profondeur,
        [&](int, const EntreeDossier&, const std::string& chemin, TypeMedia t) {
            auto* liste = t == TypeMedia::image ? images : videos;
            if (liste != nullptr) liste->push_back(utf8_remplacer(chemin));
        },
        noms_racine);
}

std::vector<std::string> images_depuis(const fs::path& marque, std::uint64_t depuis, const std::string& sous_dossier,
                                       const std::function<bool(std::string_view)>& retenir) {
    std::vector<std::string> recentes;
    fs::path dossier = marque / sous_dossier;
    if (chemin_avec_nul(dossier)) return recentes;
    auto d = DossierOuvert::ouvrir(AT_FDCWD, dossier.c_str());
    if (!d) return recentes;
    parcourir_medias(*d, dossier.native(), 4, [&](int parent, const EntreeDossier& e, const std::string& chemin, TypeMedia t) {
        if (t != TypeMedia::image || (retenir && !retenir(chemin))) return;
        struct stat st {};
        if (::fstatat(parent, e.nom.c_str(), &st, 0) != 0 || st.st_mtim.tv_sec < 0) return;
        if (static_cast<std::uint64_t>(st.st_mtim.tv_sec) >= depuis) recentes.push_back(utf8_remplacer(chemin));
    });
    std::sort(recentes.begin(), recentes.end());
    return recentes;
}

std::string nom_fichier(std::string_view chemin) {
    std::string_view dernier;
    bool trouve = false;
    while (!chemin.empty()) {
        auto fin = chemin.find('/');
        std::string_view partie = chemin.substr(0, fin);
        if (!partie.empty() && partie != ".") {
            dernier = partie;
            trouve = true;
        }
        if (fin == std::string_view::npos) break;
        chemin.remove_prefix(fin + 1);
    }
    if (!trouve || dernier == "..") return {};
    return std::string(dernier);
}

}  // namespace velquin
