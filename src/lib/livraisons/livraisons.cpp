#include "lib/livraisons/livraisons.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <exception>
#include <mutex>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <thread>

#include "lib/fichiers/chemins.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/livraisons/parcours.hpp"
#include "lib/marques/dossier_marque.hpp"
#include "lib/systeme/ouverture.hpp"
#include "lib/texte/chaine_json.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLegendes[] = {"Description.txt", "Légende.txt", "legendes.txt"};

// A caption file of an open delivery folder: a regular file (links
// followed) of at most LEGENDE_OCTETS_MAX bytes, read whole as UTF-8 text.
// A larger one is left out like one that cannot be read.
std::optional<std::string> lire_legende(int dossier, const char* nom) {
    auto fd = ouvrir_fichier_ordinaire(dossier, nom, O_RDONLY);
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || st.st_size > static_cast<off_t>(LEGENDE_OCTETS_MAX)) return std::nullopt;
    // The file may grow after the look at its size: one byte past the bound
    // is enough to tell.
    std::string texte;
    char tampon[65536];
    for (;;) {
        const std::size_t reste = LEGENDE_OCTETS_MAX + 1 - texte.size();
        ssize_t n = ::read(fd->get(), tampon, std::min(sizeof tampon, reste));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        texte.append(tampon, static_cast<std::size_t>(n));
        if (texte.size() > LEGENDE_OCTETS_MAX) return std::nullopt;
    }
    if (!utf8_valide(texte)) return std::nullopt;
    return texte;
}

// The first readable caption; only names the listing holds are tried, unless
// the folder could not be listed.
std::optional<std::string> legende(int dossier, const std::vector<EntreeDossier>* noms) {
    for (const char* nom : kLegendes) {
        if (noms != nullptr &&
            std::none_of(noms->begin(), noms->end(), [&](const EntreeDossier& e) { return e.nom == nom; }))
            continue;
        if (auto texte = lire_legende(dossier, nom)) return texte;
    }
    return std::nullopt;
}

// One delivery: its folder walked once for images and videos, the caption
// taken from that walk's listing.
Livraison livraison(int sorties, const std::string& chemin_sorties, const EntreeDossier& e, std::uint64_t date) {
    Livraison l;
    std::string chemin = chemin_sorties;
    if (!chemin.empty() && chemin.back() != '/') chemin += '/';
    chemin += e.nom;
    int fd = ::openat(sorties, e.nom.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        std::vector<EntreeDossier> noms;
        bool liste = parcourir_medias(
            fd, chemin, 2,
            [&](int, const EntreeDossier&, const std::string& p, TypeMedia t) {
                (t == TypeMedia::image ? l.images : l.videos).push_back(utf8_remplacer(p));
            },
            &noms);
        l.legende = legende(fd, liste ? &noms : nullptr);
        ::close(fd);
    } else if ((fd = ::openat(sorties, e.nom.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) >= 0) {
        // A folder that cannot be listed may still let its captions be read.
        l.legende = legende(fd, nullptr);
        ::close(fd);
    }
    l.date = date;
    l.nom = utf8_remplacer(e.nom);
    l.chemin = utf8_remplacer(chemin);
    return l;
}

// A string as the JSON library writes it, bytes that are not UTF-8 replaced
// the same way.
void chaine(std::string& sortie, const std::string& texte) {
    if (utf8_valide(texte)) ajouter_chaine_json(sortie, texte);
    else sortie += json_compact(JsonOrdonne(texte));
}

void liste_chaines(std::string& sortie, const std::vector<std::string>& liste) {
    sortie += '[';
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (i > 0) sortie += ',';
        chaine(sortie, liste[i]);
    }
    sortie += ']';
}

}  // namespace

void to_json(JsonOrdonne& j, const Livraison& l) {
    j = JsonOrdonne::object();
    j["nom"] = l.nom;
    j["chemin"] = l.chemin;
    j["date"] = l.date;
    j["images"] = l.images;
    j["videos"] = l.videos;
    j["legende"] = l.legende ? JsonOrdonne(*l.legende) : JsonOrdonne(nullptr);
}

void ecrire_json(std::string& sortie, const Livraison& l) {
    sortie += "{\"nom\":";
    chaine(sortie, l.nom);
    sortie += ",\"chemin\":";
    chaine(sortie, l.chemin);
    sortie += ",\"date\":";
    char nombre[24];
    sortie.append(nombre, std::to_chars(nombre, nombre + sizeof nombre, l.date).ptr);
    sortie += ",\"images\":";
    liste_chaines(sortie, l.images);
    sortie += ",\"videos\":";
    liste_chaines(sortie, l.videos);
    sortie += ",\"legende\":";
    if (l.legende) chaine(sortie, *l.legende);
    else sortie += "null";
    sortie += '}';
}

Resultat<JsonTexte> livraisons_json(const std::string& marque) {
    auto liste = livraisons(marque);
    if (!liste) return liste.erreur();
    JsonTexte j;
    j.texte += '[';
    for (std::size_t i = 0; i < liste->size(); ++i) {
        if (i > 0) j.texte += ',';
        ecrire_json(j.texte, (*liste)[i]);
    }
    j.texte += ']';
    return j;
}

namespace {

// Folders walked by one thread before another is worth starting, and the
// most threads one listing uses.
constexpr std::size_t kDossiersParFil = 64;
constexpr std::size_t kFilsMax = 8;

// The delivery of one entry of "sorties", or none when the entry is not a
// folder (links followed); the date is the entry's own (of a link, not its target).
std::optional<Livraison> livraison_entree(int sorties, const std::string& chemin_sorties, const EntreeDossier& e) {
    struct stat st {};
    if (::fstatat(sorties, e.nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        struct stat cible {};
        if (::fstatat(sorties, e.nom.c_str(), &cible, 0) != 0 || !S_ISDIR(cible.st_mode)) return std::nullopt;
    } else if (!S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    std::uint64_t date = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    return livraison(sorties, chemin_sorties, e, date);
}

}  // namespace

Resultat<std::vector<Livraison>> livraisons(const std::string& marque) {
    auto dossier = dossier_marque(marque);
    if (!dossier) return dossier.erreur();
    std::vector<Livraison> liste;
    if (chemin_avec_nul(*dossier)) return liste;
    const fs::path chemin_sorties = *dossier / "sorties";
    int sorties = ::open(chemin_sorties.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (sorties < 0) return liste;
    std::vector<EntreeDossier> entrees;
    lister_dossier(sorties, entrees);
    // Many folders are walked by several threads, each taking the next
    // entry; the results keep the listing order. The helpers are started
    // for this call alone, never taken from the task pool, so that no other
    // work can hold them and this walk holds nothing others need.
    std::vector<std::optional<Livraison>> trouvees(entrees.size());
    std::atomic<std::size_t> suivante{0};
    std::exception_ptr panne;
    std::once_flag premiere_panne;
    auto travailler = [&] {
        try {
            for (std::size_t i; (i = suivante.fetch_add(1, std::memory_order_relaxed)) < entrees.size();)
                trouvees[i] = livraison_entree(sorties, chemin_sorties.native(), entrees[i]);
        } catch (...) {
            // Raised again on the calling thread (memory exhausted, say).
            std::call_once(premiere_panne, [&] { panne = std::current_exception(); });
            suivante = entrees.size();
        }
    };
    const std::size_t fils = std::min<std::size_t>({entrees.size() / kDossiersParFil,
                                                    std::max(1u, std::thread::hardware_concurrency()), kFilsMax});
    std::vector<std::jthread> aides;
    for (std::size_t i = 1; i < fils; ++i) {
        try {
            aides.emplace_back(travailler);
        } catch (const std::system_error&) {
            break;  // no more threads: the others share the work
        }
    }
    travailler();
    aides.clear();
    ::close(sorties);
    if (panne) std::rethrow_exception(panne);
    liste.reserve(trouvees.size());
    for (auto& l : trouvees)
        if (l) liste.push_back(std::move(*l));
    std::stable_sort(liste.begin(), liste.end(), [](const Livraison& a, const Livraison& b) { return a.date > b.date; });
    return liste;
}

Resultat<std::vector<std::string>> images_recentes(const std::string& marque, std::uint64_t depuis) {
    auto dossier = dossier_marque(marque);
    if (!dossier) return dossier.erreur();
    auto images = images_depuis(*dossier, depuis, "sorties");
    if (images.empty()) {
        std::vector<std::string> apercus, rendus;
        auto rendu = [](std::string_view chemin) { return chemin.find("/rendu/") != std::string_view::npos; };
        auto apercu = [](std::string_view chemin) {
            auto nom = nom_fichier(chemin);
            return nom.starts_with("apercu") || nom.starts_with("planche");
        };
        // Only the paths kept below are worth a look at their time.
        for (auto& chemin : images_depuis(*dossier, depuis, "posts",
                                          [&](std::string_view c) { return rendu(c) || apercu(c); })) {
            if (rendu(chemin)) rendus.push_back(std::move(chemin));
            else apercus.push_back(std::move(chemin));
        }
        images = std::move(apercus);
        images.insert(images.end(), std::make_move_iterator(rendus.begin()), std::make_move_iterator(rendus.end()));
    }
    if (images.size() > IMAGES_RECENTES_MAX) images.resize(IMAGES_RECENTES_MAX);
    return images;
}

}  // namespace velquin
