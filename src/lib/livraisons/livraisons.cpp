#include "lib/livraisons/livraisons.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "lib/fichiers/chemins.hpp"
#include "lib/livraisons/parcours.hpp"
#include "lib/marques/dossier_marque.hpp"
#include "lib/fichiers/fichier_texte.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> legende(const fs::path& dossier) {
    for (const char* nom : {"Description.txt", "Légende.txt", "legendes.txt"})
        if (auto texte = lire_texte_utf8(dossier / nom)) return std::move(*texte);
    return std::nullopt;
}

std::uint64_t date_du_lien(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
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

Resultat<std::vector<Livraison>> livraisons(const std::string& marque) {
    auto dossier = dossier_marque(marque);
    if (!dossier) return dossier.erreur();
    std::vector<Livraison> liste;
    std::error_code ec;
    if (chemin_avec_nul(*dossier)) return liste;
    fs::directory_iterator it(*dossier / "sorties", ec);
    if (ec) return liste;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        std::error_code e;
        if (!fs::is_directory(p, e)) continue;
        Livraison l;
        images_dossier(p, 2, l.images);
        videos_dossier(p, 2, l.videos);
        l.legende = legende(p);
        l.date = date_du_lien(p);
        l.nom = texte_chemin(p.filename());
        l.chemin = texte_chemin(p);
        liste.push_back(std::move(l));
    }
    std::stable_sort(liste.begin(), liste.end(), [](const Livraison& a, const Livraison& b) { return a.date > b.date; });
    return liste;
}

Resultat<std::vector<std::string>> images_recentes(const std::string& marque, std::uint64_t depuis) {
    auto dossier = dossier_marque(marque);
    if (!dossier) return dossier.erreur();
    auto images = images_depuis(*dossier, depuis, "sorties");
    if (images.empty()) {
        std::vector<std::string> apercus, rendus;
        for (auto& chemin : images_depuis(*dossier, depuis, "posts")) {
            if (chemin.find("/rendu/") != std::string::npos) {
                rendus.push_back(std::move(chemin));
                continue;
            }
            auto nom = nom_fichier(chemin);
            if (nom.starts_with("apercu") || nom.starts_with("planche")) apercus.push_back(std::move(chemin));
        }
        images = std::move(apercus);
        images.insert(images.end(), std::make_move_iterator(rendus.begin()), std::make_move_iterator(rendus.end()));
    }
    if (images.size() > IMAGES_RECENTES_MAX) images.resize(IMAGES_RECENTES_MAX);
    return images;
}

}  // namespace velquin
