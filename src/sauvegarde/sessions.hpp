#pragma once
// Backup sessions: an archive opened, filled entry by entry, then closed
// (renamed over its final path) or cancelled (deleted).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "lib/pont/arguments.hpp"
#include "lib/pont/commande.hpp"
#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"
#include "lib/zip/ecrivain_zip.hpp"

namespace velquin {

struct SauvegardeOuverte {
    std::unique_ptr<EcrivainZip> ecrivain;
    std::filesystem::path chemin_partiel;
    std::filesystem::path chemin_final;
    std::set<std::string> noms;
    // The final path as sessions compare it (`cle_chemin`): no other session
    // opens on it until this one is closed or cancelled.
    std::string cle;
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

// The final path as two sessions compare it: its folder resolved (links,
// ".", ".." and repeated "/"), then its name.
std::string cle_chemin(const std::filesystem::path& chemin_final);

Resultat<std::string> sauvegarde_dossier(const std::string& slug);

// The session commands answer through `rappel`. Whatever takes the table's
// lock runs on the backups' own thread, one at a time in the order it comes,
// and Deflate entries are compressed on threads of their own: a command that
// waits for a large entry holds no thread of the runtime.
void sauvegarde_ouvrir(const Contexte& ctx, Rappel<std::string> rappel, const std::string& slug,
                       const std::string& nom, const std::optional<std::string>& chemin);
void sauvegarde_texte(const Contexte& ctx, Rappel<std::string> rappel, std::string id, std::string nom,
                      std::string contenu);
// Raw body, in pieces (Requete::pieces); headers "id", "nom" (percent-encoded),
// "compresser". The pieces are read while the lock is held: memory holds a
// piece and the blocks in flight, never the whole entry.
void sauvegarde_ajouter(const Contexte& ctx, Rappel<std::string> rappel);
// Takes the session out under the lock; finishes and renames the archive on
// the runtime's task pool (on the backups' thread without a runtime).
void sauvegarde_fermer(const Contexte& ctx, Rappel<SauvegardeFermee> rappel, std::string id);
void sauvegarde_annuler(const Contexte& ctx, Rappel<Rien> rappel, std::string id);

}  // namespace velquin
