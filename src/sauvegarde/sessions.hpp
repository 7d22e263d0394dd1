#pragma once
// Backup sessions: an archive opened, filled entry by entry, then closed
// (renamed over its final path) or cancelled (deleted).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "lib/pont/arguments.hpp"
#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"
#include "lib/zip/ecrivain_zip.hpp"

namespace velquin {

struct SauvegardeOuverte {
    std::unique_ptr<EcrivainZip> ecrivain;
    std::filesystem::path chemin_partiel;
    std::filesystem::path chemin_final;
    std::set<std::string> noms;
};

struct SauvegardeFermee {
    std::string chemin;
    std::string nom;
    std::uint64_t taille = 0;
};
void to_json(JsonOrdonne& j, const SauvegardeFermee& s);

// The process's open sessions, by id, behind one lock. A holder that fails
// by an exception leaves the lock unusable: later takers get "verrou".
class TableSauvegardes {
public:
    template <class F>
    auto avec_verrou(F f) -> decltype(f(std::declval<std::map<std::string, SauvegardeOuverte>&>())) {
        std::lock_guard<std::mutex> garde(verrou_);
        if (empoisonne_) return erreur("verrou");
        try {
            return f(sessions_);
        } catch (...) {
            empoisonne_ = true;
            throw;
        }
    }

private:
    std::mutex verrou_;
    bool empoisonne_ = false;
    std::map<std::string, SauvegardeOuverte> sessions_;
};

TableSauvegardes& sauvegardes_ouvertes();

Resultat<std::string> sauvegarde_dossier(const std::string& slug);
Resultat<std::string> sauvegarde_ouvrir(const std::string& slug, const std::string& nom,
                                        const std::optional<std::string>& chemin);
Resultat<std::string> sauvegarde_texte(const Contexte& ctx, const std::string& id, const std::string& nom,
                                       const std::string& contenu);
// Raw body: the file's bytes, whole or in pieces (Requete::pieces); headers
// "id", "nom" (percent-encoded), "compresser".
Resultat<std::string> sauvegarde_ajouter(const Contexte& ctx);
// As `sauvegarde_ajouter`, the entry's bytes coming in pieces from `suivant`
// (an empty piece ends them) while the lock is held: memory holds a piece and
// the blocks in flight, never the whole entry.
Resultat<std::string> sauvegarde_ajouter_flux(const Contexte& ctx, const std::string& id, const std::string& nom,
                                              Methode methode,
                                              const std::function<std::span<const std::uint8_t>()>& suivant);
Resultat<SauvegardeFermee> sauvegarde_fermer(const std::string& id);
Resultat<Rien> sauvegarde_annuler(const std::string& id);

}  // namespace velquin
