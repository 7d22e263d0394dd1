/*
 * Finds image and video files by walking folders through raw descriptors. lister_dossier reads
 * entries with getdents64. Parcours::dossier sorts them, enters sub-folders with openat, and keeps
 * the device and inode of each folder on the current path so a looping link is skipped. Each media
 * file goes to a callback along with its parent descriptor. medias_dossier and images_depuis open
 * a top folder by path and wrap that walk; images_depuis also checks modification times.
 * nom_fichier takes a path's last name.
 */
#include "lib/livraisons/parcours.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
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
    // The last dot decides, so "a.tar.png" is an image. A name with no dot, or whose only dot
    // comes first (".png"), is autre.
    auto point = nom.rfind('.');
    if (point == std::string_view::npos || point == 0) return TypeMedia::autre;
    auto ext = nom.substr(point + 1);
    // Only 3- or 4-byte extensions can match, which also keeps the copy within bas's 4 bytes.
    if (ext.size() < 3 || ext.size() > 4) return TypeMedia::autre;
    char bas[4];
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        // Only ASCII capitals are folded: "PHOTO.JPG" matches jpg, and other bytes are compared
        // unchanged.
        bas[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view e(bas, ext.size());
    if (e == "png" || e == "jpg" || e == "jpeg" || e == "webp") return TypeMedia::image;
    if (e == "mp4" || e == "mov" || e == "m4v") return TypeMedia::video;
    return TypeMedia::autre;
}

// Adds "/" only when needed: "a/" + "b" gives "a/b", and "" + "b" gives "b".
void joindre(std::string& chemin, std::string_view nom) {
    if (!chemin.empty() && chemin.back() != '/') chemin += '/';
    chemin += nom;
}

// Whether the entry is a folder, links followed; the listing's type answers
// without a stat except for links and file systems that give no type.
bool est_dossier(int parent, const EntreeDossier& e) {
    // DT_DIR answers without a system call, and any other known type except a link is not a
    // folder.
    if (e.type == DT_DIR) return true;
    if (e.type != DT_LNK && e.type != DT_UNKNOWN) return false;
    struct stat st {};
    // Follows the link. A dangling link or a failed stat counts as not a folder.
    return ::fstatat(parent, e.nom.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// A folder's identity: the same device and inode is the same folder,
// whatever path or link led there.
using Identite = std::pair<dev_t, ino_t>;

// Empty when fstat fails. A sub-folder is then skipped, and a top folder starts with an empty
// ancetres.
std::optional<Identite> identite(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return Identite{st.st_dev, st.st_ino};
}

// The state of one walk: the callback, where the top listing goes, and the stack of folder
// identities.
struct Parcours {
    const MediaTrouve& trouve;
    std::vector<EntreeDossier>* noms_racine;
    // The folders from the top down to the one being walked.
    std::vector<Identite> ancetres;

    bool deja_sur_le_chemin(const Identite& id) const {
        return std::find(ancetres.begin(), ancetres.end(), id) != ancetres.end();
    }

    // chemin is shared by every level and cut back to its length after each entry, so sibling
    // names never pile up. Returns false only when this folder cannot be listed; failures below it
    // are ignored.
    bool dossier(int fd, std::string& chemin, unsigned profondeur, bool racine) {
        std::vector<EntreeDossier> entrees;
        if (!lister_dossier(fd, entrees)) return false;
        // std::string's operator< compares bytes, which gives the walk its byte order of names.
        std::sort(entrees.begin(), entrees.end(),
                  [](const EntreeDossier& a, const EntreeDossier& b) { return a.nom < b.nom; });
        const std::size_t longueur = chemin.size();
        for (const auto& e : entrees) {
            joindre(chemin, e.nom);
            // At depth 0, folders are no longer entered. A name starting with a dot is never
            // entered as a folder.
            if (profondeur > 0 && e.nom[0] != '.' && est_dossier(fd, e)) {
                // A folder that cannot be opened, or that leads back up the
                // path (a looping link), is left out.
                int sous = ::openat(fd, e.nom.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
                if (sous >= 0) {
                    if (auto id = identite(sous); id && !deja_sur_le_chemin(*id)) {
                        // The push and pop around the call keep ancetres equal to the path from
                        // the top to here. A folder reached by two separate, non-looping paths is
                        // walked twice.
                        ancetres.push_back(*id);
                        dossier(sous, chemin, profondeur - 1, false);
                        ancetres.pop_back();
                    }
                    ::close(sous);
                }
            } else if (TypeMedia t = type_media(e.nom); t != TypeMedia::autre) {
                // fd is the open parent and stays valid only during this call.
                trouve(fd, e, chemin, t);
            }
            chemin.resize(longueur);
        }
        // The listing is moved out only after the loop that reads it, and only at the top level.
        if (racine && noms_racine != nullptr) *noms_racine = std::move(entrees);
        return true;
    }
};

}  // namespace

// Appends without clearing, so anything already in entrees stays.
bool lister_dossier(int fd, std::vector<EntreeDossier>& entrees) {
    // The descriptor read straight, one system call per buffer of entries:
    // readdir would need fdopendir, three more system calls per folder (a
    // stat and two fcntl): measured 15 to 25 % slower on large trees.
    alignas(dirent64) char tampon[32768];
    for (;;) {
        // Each call fills the buffer with as many whole records as fit and advances the
        // descriptor's position; 0 means the end.
        long n = ::syscall(SYS_getdents64, fd, tampon, sizeof tampon);
        if (n < 0 && errno == EINTR) continue;
        // Entries appended from earlier buffers stay in the vector even though false is returned.
        if (n < 0) return false;
        if (n == 0) return true;
        for (long p = 0; p < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(tampon + p);
            // d_reclen is the record's full size, padding included, so p lands on the next record.
            p += e->d_reclen;
            std::string_view nom = e->d_name;
            if (nom == "." || nom == "..") continue;
            entrees.push_back({std::string(nom), e->d_type});
        }
    }
}

bool parcourir_medias(int fd, const std::string& chemin, unsigned profondeur, const MediaTrouve& trouve,
                      std::vector<EntreeDossier>* noms_racine) {
    // The top folder's identity goes first, so a link back to the top is skipped.
    Parcours p{trouve, noms_racine, {}};
    if (auto id = identite(fd)) p.ancetres.push_back(*id);
    // Copied because the walk grows and cuts the path in place.
    std::string courant = chemin;
    return p.dossier(fd, courant, profondeur, true);
}

void medias_dossier(const fs::path& dossier, unsigned profondeur, std::vector<std::string>* images,
                    std::vector<std::string>* videos, std::vector<EntreeDossier>* noms_racine) {
    // A path holding NUL, or a folder that cannot be opened, appends nothing and reports nothing.
    if (chemin_avec_nul(dossier)) return;
    int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    parcourir_medias(
        fd, dossier.native(), profondeur,
        [&](int, const EntreeDossier&, const std::string& chemin, TypeMedia t) {
            // A null list drops that kind of media.
            auto* liste = t == TypeMedia::image ? images : videos;
            if (liste != nullptr) liste->push_back(utf8_remplacer(chemin));
        },
        noms_racine);
    ::close(fd);
}

std::vector<std::string> images_depuis(const fs::path& marque, std::uint64_t depuis, const std::string& sous_dossier,
                                       const std::function<bool(std::string_view)>& retenir) {
    std::vector<std::string> recentes;
    fs::path dossier = marque / sous_dossier;
    if (chemin_avec_nul(dossier)) return recentes;
    int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return recentes;
    parcourir_medias(fd, dossier.native(), 4, [&](int parent, const EntreeDossier& e, const std::string& chemin, TypeMedia t) {
        // retenir runs before the stat, so only the paths it keeps cost a system call.
        if (t != TypeMedia::image || (retenir && !retenir(chemin))) return;
        struct stat st {};
        // Follows links for the time. A failed stat or a time before 1970 leaves the file out.
        if (::fstatat(parent, e.nom.c_str(), &st, 0) != 0 || st.st_mtim.tv_sec < 0) return;
        // Whole seconds are compared, and a file dated exactly at depuis is kept.
        if (static_cast<std::uint64_t>(st.st_mtim.tv_sec) >= depuis) recentes.push_back(utf8_remplacer(chemin));
    });
    ::close(fd);
    // Sorts the replaced text, so the order is by path string rather than by walk.
    std::sort(recentes.begin(), recentes.end());
    return recentes;
}

// Splits on "/" and skips empty and "." parts: "a/b/" gives "b", "a/b/." gives "b", and "/" or
// "a/.." give empty.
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
