#include "lib/livraisons/parcours.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "lib/fichiers/chemins.hpp"
#include "lib/fichiers/fichier_texte.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kImages = {"png", "jpg", "jpeg", "webp"};
constexpr std::array<std::string_view, 3> kVideos = {"mp4", "mov", "m4v"};

template <std::size_t N>
bool a_extension(const std::string& nom, const std::array<std::string_view, N>& extensions) {
    auto point = nom.rfind('.');
    if (point == std::string::npos || point == 0) return false;
    std::string ext = nom.substr(point + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

template <std::size_t N>
void parcourir(const fs::path& dossier, unsigned profondeur, std::vector<fs::path>& liste,
               const std::array<std::string_view, N>& extensions) {
    if (chemin_avec_nul(dossier)) return;
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec) return;
    std::vector<fs::path> entrees;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entrees.push_back(it->path());
    }
    std::sort(entrees.begin(), entrees.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    for (const auto& chemin : entrees) {
        std::string nom = chemin.filename().native();
        std::error_code e;
        if (profondeur > 0 && !nom.starts_with('.') && fs::is_directory(chemin, e)) {
            parcourir(chemin, profondeur - 1, liste, extensions);
            continue;
        }
        if (a_extension(nom, extensions)) liste.push_back(chemin);
    }
}

template <std::size_t N>
void parcourir_en_texte(const fs::path& dossier, unsigned profondeur, std::vector<std::string>& liste,
                        const std::array<std::string_view, N>& extensions) {
    std::vector<fs::path> chemins;
    parcourir(dossier, profondeur, chemins, extensions);
    for (const auto& c : chemins) liste.push_back(texte_chemin(c));
}

}  // namespace

void images_dossier(const fs::path& dossier, unsigned profondeur, std::vector<std::string>& liste) {
    parcourir_en_texte(dossier, profondeur, liste, kImages);
}

void videos_dossier(const fs::path& dossier, unsigned profondeur, std::vector<std::string>& liste) {
    parcourir_en_texte(dossier, profondeur, liste, kVideos);
}

std::vector<std::string> images_depuis(const fs::path& marque, std::uint64_t depuis, const std::string& sous_dossier) {
    std::vector<fs::path> chemins;
    parcourir(marque / sous_dossier, 4, chemins, kImages);
    std::vector<std::string> recentes;
    for (const auto& c : chemins) {
        struct stat st {};
        if (::stat(c.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) continue;
        if (static_cast<std::uint64_t>(st.st_mtim.tv_sec) >= depuis) recentes.push_back(texte_chemin(c));
    }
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
