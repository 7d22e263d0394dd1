#include "mail/compte/fichier.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "lib/fichiers/fichier_texte.hpp"
#include "lib/fichiers/fichiers.hpp"
#include "lib/systeme/descripteur.hpp"
#include "lib/systeme/erreur_systeme.hpp"
#include "lib/systeme/uuid.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/compte/ordre.hpp"

namespace velquin::mail {

namespace fs = std::filesystem;

bool cle_valide(std::string_view cle) {
    return !cle.empty() && cle.find_first_of("\\/.") == std::string_view::npos;
}

Resultat<fs::path> chemin_compte(const Application& app, std::string_view cle) {
    if (!cle_valide(cle)) return erreur(kEntrepriseInvalide);
    auto dossier = app.dossier_donnees();
    if (dossier.empty()) return erreur("unknown path");
    auto cree = creer_dossiers(dossier);
    if (!cree) return cree.erreur();
    return dossier / ("mail-" + std::string(cle) + ".json");
}

Resultat<Rien> enregistrer_compte(const fs::path& chemin, const Compte& compte) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    // A dot name: never taken for an account file by the listing.
    fs::path temporaire = chemin.parent_path() / ("." + chemin.filename().string() + "." + uuid_v4() + ".tmp");
    int fd = ::open(temporaire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return erreur_errno();
    auto echec = [&](Erreur e) -> Resultat<Rien> {
        if (fd >= 0) ::close(fd);
        ::unlink(temporaire.c_str());
        return e;
    };
    auto ecrit = ecrire_entierement(fd, ecrire_compte(compte));
    if (!ecrit) return echec(ecrit.erreur());
    if (::fsync(fd) != 0) return echec(erreur_errno());
    int ferme = ::close(std::exchange(fd, -1));
    if (ferme != 0) return echec(erreur_errno());
    if (::rename(temporaire.c_str(), chemin.c_str()) != 0) return echec(erreur_errno());
    return Rien{};
}

void to_json(JsonOrdonne& j, const CompteEnregistre& c) {
    j = JsonOrdonne::object();
    j["cle"] = c.cle;
    j["compte"] = c.compte;
}

std::vector<CompteEnregistre> lister_comptes(const fs::path& dossier, std::string_view slug) {
    std::vector<CompteEnregistre> comptes;
    if (dossier.empty() || chemin_avec_nul(dossier)) return comptes;
    std::error_code ec;
    fs::directory_iterator it(dossier, ec), fin;
    const std::string prefixe = std::string(slug) + "~";
    for (; !ec && it != fin; it.increment(ec)) {
        std::string nom = utf8_remplacer(it->path().filename().native());
        if (nom.size() < 10 || !nom.starts_with("mail-") || !nom.ends_with(".json")) continue;
        std::string cle = nom.substr(5, nom.size() - 10);
        if (cle != slug && !cle.starts_with(prefixe)) continue;
        auto texte = lire_texte_utf8(it->path());
        if (!texte) continue;
        auto compte = lire_compte(*texte);
        if (!compte) continue;
        comptes.push_back({std::move(cle), std::move(compte).valeur()});
    }
    return comptes;
}

void trier_comptes(std::vector<CompteEnregistre>& comptes) {
    std::stable_sort(comptes.begin(), comptes.end(), [](const CompteEnregistre& a, const CompteEnregistre& b) {
        return ordre_compte(a.cle) < ordre_compte(b.cle);
    });
}

}  // namespace velquin::mail
