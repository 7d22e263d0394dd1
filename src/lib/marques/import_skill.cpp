#include "lib/marques/import_skill.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "lib/fichiers/chemins.hpp"
#include "lib/fichiers/fichier_provisoire.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/marques/dossier_marque.hpp"
#include "lib/zip/lecteur_zip.hpp"
#include "lib/systeme/descripteur.hpp"
#include "lib/systeme/erreur_systeme.hpp"
#include "lib/systeme/ouverture.hpp"
#include "lib/systeme/uuid.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSkill = "SKILL.md";
constexpr std::size_t kMorceau = 8192;


// Writes below the target folder only: every folder under it is opened
// without following symbolic links, and a link standing where a file goes
// is replaced, never written through. A file is written under a temporary
// name and moved over its own only once complete, so that a refused entry
// leaves nothing of itself (nor the folders made for it) and the file it
// would have replaced stays as it was. Counts every byte written against
// the import's cap and stops at the first one past it.
class Extraction {
public:
    Extraction(fs::path cible, const LimitesImport& limites) : cible_(std::move(cible)), limites_(limites) {}

    // A folder made by this extraction, to remove again when its entry fails.
    struct Cree {
        Descripteur parent;
        std::string nom;
    };

    Resultat<Descripteur> dossier(const std::vector<std::string>& parties, std::size_t n,
                                  std::vector<Cree>* crees = nullptr) {
        if (auto r = creer_dossiers(cible_); !r) return r.erreur();
        Descripteur courant(::open(cible_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (courant.get() < 0) return erreur_errno();
        for (std::size_t i = 0; i < n; ++i) {
            const char* nom = parties[i].c_str();
            if (::mkdirat(courant.get(), nom, 0777) == 0) {
                if (crees != nullptr) {
                    auto parent = courant.dupliquer();
                    if (!parent) return parent.erreur();
                    crees->push_back({std::move(*parent), parties[i]});
                }
            } else if (errno != EEXIST) {
                return erreur_errno();
            }
            Descripteur suivant(::openat(courant.get(), nom, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (suivant.get() < 0) return erreur_errno();
            courant = std::move(suivant);
        }
        return courant;
    }

    Resultat<Rien> fichier(const std::vector<std::string>& parties, FluxEntree& flux) {
        std::vector<Cree> crees;
        auto ecrit = ecrire_fichier(parties, flux, crees);
        if (!ecrit) {
            for (auto it = crees.rbegin(); it != crees.rend(); ++it)
                ::unlinkat(it->parent.get(), it->nom.c_str(), AT_REMOVEDIR);
        }
        return ecrit;
    }

private:
    Resultat<Rien> ecrire_fichier(const std::vector<std::string>& parties, FluxEntree& flux,
                                  std::vector<Cree>& crees) {
        auto parent = dossier(parties, parties.size() - 1, &crees);
        if (!parent) return parent.erreur();
        const std::string& nom = parties.back();
        // What stands at the name is judged first: a folder, a FIFO or a
        // device is refused before any byte is written.
        std::optional<mode_t> mode;  // the replaced file's, kept
        struct stat st {};
        if (::fstatat(parent->get(), nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) return erreur(texte_erreur_systeme(EISDIR));
            if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return erreur(kPasFichierOrdinaire, NatureErreur::pas_fichier_ordinaire);
            if (S_ISREG(st.st_mode)) {
                if (::faccessat(parent->get(), nom.c_str(), W_OK, AT_EACCESS) != 0) return erreur_errno();
                mode = st.st_mode & 07777;
            }
        } else if (errno != ENOENT) {
            return erreur_errno();
        }
        auto sortie = FichierProvisoire::creer(parent->get(), ".velquin-" + uuid_v4() + ".tmp", 0666);
        if (!sortie) return sortie.erreur();
        if (mode && ::fchmod(sortie->get(), *mode) != 0) return erreur_errno();
        std::uint8_t tampon[kMorceau];
        for (;;) {
            auto lu = flux.lire(tampon, sizeof tampon);
            if (!lu) return lu.erreur();
            if (*lu == 0) return sortie->remplacer(nom, false);
            std::size_t permis = static_cast<std::size_t>(std::min<std::uint64_t>(*lu, limites_.octets_max - ecrits_));
            auto ecrit = ecrire_entierement(sortie->get(), std::string_view(reinterpret_cast<char*>(tampon), permis));
            if (!ecrit) return ecrit;
            ecrits_ += permis;
            if (permis < *lu) return erreur(texte_trop_lourd(limites_));
        }
    }

    fs::path cible_;
    LimitesImport limites_;
    std::uint64_t ecrits_ = 0;
};

bool commence_par(const std::vector<std::string>& chemin, const std::vector<std::string>& prefixe) {
    return chemin.size() >= prefixe.size() && std::equal(prefixe.begin(), prefixe.end(), chemin.begin());
}

std::string nom_du_style(std::string dossier, const std::string& chemin) {
    while (!dossier.empty() && dossier.back() == '/') dossier.pop_back();
    auto barre = dossier.rfind('/');
    std::string nom = barre == std::string::npos ? dossier : dossier.substr(barre + 1);
    if (nom.empty()) nom = texte_chemin(fs::path(chemin).stem());
    return nom;
}

}  // namespace

Resultat<std::string> skill_importer(const std::string& marque, const std::string& chemin) {
    return importer_style(marque, chemin, limites_import());
}

Resultat<std::string> importer_style(const std::string& marque, const std::string& chemin,
                                     const LimitesImport& limites) {
    auto archive = ArchiveZip::ouvrir(chemin);
    if (!archive) return archive.erreur();
    const auto& entrees = archive->entrees();

    std::optional<std::string> nom_skill_md;
    for (std::size_t i = 0; i < entrees.size() && !nom_skill_md; ++i) {
        const auto& nom = entrees[i].nom;
        if (nom && nom->ends_with(kSkill) && archive->ouvrir_entree(i)) nom_skill_md = nom;
    }
    if (!nom_skill_md) return erreur("Pas de SKILL.md dans ce .zip.");

    std::string dossier_style = *nom_skill_md;
    while (dossier_style.ends_with(kSkill)) dossier_style.resize(dossier_style.size() - kSkill.size());
    std::string nom = nom_du_style(dossier_style, chemin);
    if (auto r = valider_nom_skill(nom); !r) return r.erreur();
    auto skills = dossier_skills(marque);
    if (!skills) return skills.erreur();

    auto prefixe = chemin_sur(dossier_style);
    Extraction extraction(*skills / nom, limites);
    for (std::size_t i = 0; i < entrees.size(); ++i) {
        const EntreeZip& e = entrees[i];
        auto flux = archive->ouvrir_entree(i);
        if (!flux) return flux.erreur();
        auto parties = e.nom ? chemin_sur(*e.nom) : std::nullopt;
        if (!parties || !prefixe || !commence_par(*parties, *prefixe)) continue;
        parties->erase(parties->begin(), parties->begin() + static_cast<std::ptrdiff_t>(prefixe->size()));
        bool dossier = e.nom_brut.ends_with('/') || e.nom_brut.ends_with('\\');
        std::size_t profondeur = dossier || parties->empty() ? parties->size() : parties->size() - 1;
        if (profondeur > limites.profondeur_max) return erreur(texte_trop_profond(limites));
        if (dossier) {
            if (auto d = extraction.dossier(*parties, parties->size()); !d) return d.erreur();
        } else if (!parties->empty()) {
            // A stored symbolic link is written as a plain file holding its target.
            if (auto r = extraction.fichier(*parties, **flux); !r) return r.erreur();
        }
    }
    return nom;
}

}  // namespace velquin
