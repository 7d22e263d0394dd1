#include "marques/skills.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "fichiers/chemins.hpp"
#include "marques/dossier_marque.hpp"
#include "fichiers/fichier_texte.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

bool espace_unicode(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence starting with this byte (valid text assumed).
std::size_t longueur_sequence(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

char32_t decoder(std::string_view s) {
    auto c = static_cast<unsigned char>(s[0]);
    std::size_t n = longueur_sequence(c);
    char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t i = 1; i < n && i < s.size(); ++i) v = (v << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return v;
}

std::string_view rogner_espaces(std::string_view s) {
    while (!s.empty()) {
        std::size_t n = longueur_sequence(static_cast<unsigned char>(s[0]));
        if (n > s.size() || !espace_unicode(decoder(s))) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        std::size_t debut = s.size() - 1;
        while (debut > 0 && (static_cast<unsigned char>(s[debut]) & 0xC0) == 0x80) --debut;
        if (!espace_unicode(decoder(s.substr(debut)))) break;
        s.remove_suffix(s.size() - debut);
    }
    return s;
}

}  // namespace

void to_json(JsonOrdonne& j, const FicheSkill& f) {
    j = JsonOrdonne::object();
    j["nom"] = f.nom;
    j["description"] = f.description;
}

std::string description_skill(std::string_view texte) {
    constexpr std::string_view kCle = "description:";
    while (!texte.empty()) {
        std::size_t fin = texte.find('\n');
        std::string_view ligne = texte.substr(0, fin);
        if (fin != std::string_view::npos && !ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);
        if (ligne.starts_with(kCle)) {
            auto d = rogner_espaces(ligne.substr(kCle.size()));
            while (!d.empty() && d.front() == '"') d.remove_prefix(1);
            while (!d.empty() && d.back() == '"') d.remove_suffix(1);
            return std::string(d);
        }
        if (fin == std::string_view::npos) break;
        texte.remove_prefix(fin + 1);
    }
    return {};
}

void trier_skills(std::vector<FicheSkill>& fiches) {
    std::stable_sort(fiches.begin(), fiches.end(),
                     [](const FicheSkill& a, const FicheSkill& b) { return a.nom < b.nom; });
}

Resultat<std::vector<FicheSkill>> skills(const std::string& marque) {
    auto dossier = dossier_skills(marque);
    if (!dossier) return dossier.erreur();
    std::vector<FicheSkill> fiches;
    std::error_code ec;
    if (chemin_avec_nul(*dossier)) return fiches;
    fs::directory_iterator it(*dossier, ec);
    if (ec) return fiches;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        auto texte = lire_texte_utf8(it->path() / "SKILL.md");
        if (!texte) continue;
        fiches.push_back({texte_chemin(it->path().filename()), description_skill(*texte)});
    }
    trier_skills(fiches);
    return fiches;
}

Resultat<std::string> skill_lire(const std::string& marque, const std::string& nom) {
    if (auto r = valider_nom_skill(nom); !r) return r.erreur();
    auto dossier = dossier_skills(marque);
    if (!dossier) return dossier.erreur();
    return lire_texte_utf8(*dossier / nom / "SKILL.md");
}

Resultat<Rien> skill_ecrire(const std::string& marque, const std::string& nom, const std::string& contenu) {
    if (auto r = valider_nom_skill(nom); !r) return r;
    auto dossier = dossier_skills(marque);
    if (!dossier) return dossier.erreur();
    auto style = *dossier / nom;
    if (auto r = creer_dossiers(style); !r) return r;
    std::error_code ec;
    if (fs::exists(style / "SKILL.md", ec)) (void)copier_fichier(style / "SKILL.md", style / "SKILL.avant.md");
    return ecrire_octets(style / "SKILL.md", contenu);
}

}  // namespace velquin
