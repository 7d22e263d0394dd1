/*
 * Writes a zip archive step by step for the page, as one session per id. sauvegarde_ouvrir chooses
 * and reserves the final path, creates "<final>.partiel", and stores the session under a fresh
 * uuid in the shared table. sauvegarde_texte and sauvegarde_ajouter add entries, sauvegarde_fermer
 * finishes the archive and renames the file into place, and sauvegarde_annuler drops it. Table
 * work is posted to one backups thread, so the calls run in posting order; compression runs on a
 * separate pool. A PriseDeChemin releases a path's reservation whenever a session ends or fails to
 * be stored.
 */
#include "sauvegarde/sessions.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <functional>
#include <thread>

#include "lib/fichiers/chemins.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/fichiers/fichiers.hpp"
#include "lib/pont/entetes.hpp"
#include "lib/pont/pool_extensible.hpp"
#include "lib/pont/runtime.hpp"
#include "sauvegarde/noms.hpp"
#include "lib/systeme/erreur_systeme.hpp"
#include "lib/systeme/ouverture.hpp"
#include "lib/systeme/uuid.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

using Sessions = std::map<std::string, SauvegardeOuverte>;

const char* const kIntrouvable = "Sauvegarde introuvable";
const char* const kNul = kCheminAvecNul;
const char* const kDejaOuverte = "Une sauvegarde vers ce fichier est déjà en cours";

// True for an empty string too, so an empty or whitespace-only chosen path counts as no path.
bool blanc(const std::string& s) {
    return s.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

// The enterprise's backups folder, created when missing.
Resultat<fs::path> creer_dossier_sauvegardes(const std::string& slug) {
    auto dossier = dossier_sauvegardes(slug);
    if (!dossier) return dossier;
    if (auto r = creer_dossiers(*dossier); !r) return r.erreur();
    return dossier;
}

// A non-blank chosen path wins but must be an absolute .zip path. Otherwise the folder is created
// and the name filtered. Example: chemin " " and nom "Paie #1.zip" give
// <base>/Sauvegardes/<slug>/Paie 1.zip.
Resultat<fs::path> chemin_final(const std::string& slug, const std::string& nom,
                                const std::optional<std::string>& chemin) {
    if (chemin && !blanc(*chemin)) {
        if (!chemin_zip_choisi(*chemin)) return erreur("Choisis un fichier .zip");
        return fs::path(*chemin);
    }
    auto dossier = creer_dossier_sauvegardes(slug);
    if (!dossier) return dossier;
    auto garde = nom_sauvegarde(nom);
    if (!garde) return garde.erreur();
    return *dossier / *garde;
}

// One entry into the session `id`, the lock held from the lookup to the
// last byte; `ecrire` writes it under the chosen name.
Resultat<std::string> ajouter_entree(const std::string& id, const std::string& nom,
                                     const std::function<Resultat<Rien>(EcrivainZip&, const std::string&)>& ecrire) {
    // The table lock covers the lookup, the naming and the whole write, so entries into every
    // session follow one another. The unique name is recorded before ecrire runs, so it stays
    // taken even when the write fails, and the next entry with that name gets a number.
    return sauvegardes_ouvertes().avec_verrou([&](Sessions& sessions) -> Resultat<std::string> {
        auto it = sessions.find(id);
        if (it == sessions.end()) return erreur(kIntrouvable);
        if (nom.find('\0') != std::string::npos) return erreur(kNul);
        auto& session = it->second;
        auto choisi = nom_unique_archive(session.noms, nom);
        if (!choisi) return choisi;
        auto r = ecrire(*session.ecrivain, *choisi);
        if (!r) return r.erreur();
        return choisi;
    });
}

// The backups' own thread: everything that takes the table's lock waits
// here, in order, rather than on a thread of the runtime. Like the
// sessions, it is left as it is at exit.
PoolExtensible& file_sauvegardes() {
    // One thread only, allocated once and never freed.
    static auto* file = new PoolExtensible(1);
    return *file;
}

// The compressor's helpers, one thread per processor, started as needed.
Executeur executeur_compression() {
    // hardware_concurrency may answer 0; max keeps at least one thread.
    static auto* fils = new PoolExtensible(std::max(1u, std::thread::hardware_concurrency()));
    return [](std::function<void()> tache) { fils->poster(std::move(tache)); };
}

// Runs `travail` (which returns a Resultat<T>) and answers its result, or the
// text of an exception it let out.
template <class T, class F>
void repondre_de(const Rappel<T>& rappel, F& travail) {
    // The callback gets either travail's result or the text of a std::exception it threw; other
    // exception types are not caught here.
    try {
        rappel(travail());
    } catch (const std::exception& e) {
        rappel(erreur(e.what()));
    }
}

// Queues `travail` on the backups' thread; its result is the answer.
template <class T, class F>
void en_file(Rappel<T> rappel, F travail) {
    file_sauvegardes().poster([rappel = std::move(rappel), travail = std::move(travail)]() mutable {
        repondre_de(rappel, travail);
    });
}

// The final paths of the sessions open or being opened.
class CheminsPris {
public:
    // False when the key is already held, so a second session to the same canonical path is
    // refused.
    bool prendre(const std::string& cle) {
        std::lock_guard l(verrou_);
        return cles_.insert(cle).second;
    }
    void rendre(const std::string& cle) {
        std::lock_guard l(verrou_);
        cles_.erase(cle);
    }

private:
    std::mutex verrou_;
    std::set<std::string> cles_;
};

CheminsPris& chemins_pris() {
    static CheminsPris chemins;
    return chemins;
}

// Gives a final path back when dropped, unless kept.
struct PriseDeChemin {
    std::string cle;
    bool gardee = false;
    ~PriseDeChemin() {
        if (!gardee) chemins_pris().rendre(cle);
    }
};

// The final path, checked free and taken, and the unfinished file created:
// a session ready to go into the table.
Resultat<SauvegardeOuverte> preparer_session(const std::string& slug, const std::string& nom,
                                             const std::optional<std::string>& chemin) {
    // Order matters here. The path is chosen, names with NUL are rejected, and the key is reserved
    // before the partial file is created with O_TRUNC, so two sessions never truncate each other's
    // file. A failed open releases the key through prise.
    auto final_ = chemin_final(slug, nom, chemin);
    if (!final_) return final_.erreur();
    if (chemin_avec_nul(*final_))
        return erreur("Impossible d'écrire la sauvegarde : " + std::string(kNul));
    std::string cle = cle_chemin(*final_);
    if (!chemins_pris().prendre(cle)) return erreur(kDejaOuverte);
    PriseDeChemin prise{cle};
    // The partial file sits beside the final one, so the rename at close stays within one folder.
    fs::path partiel = final_->native() + ".partiel";
    auto ouvert = ouvrir_fichier_ordinaire(partiel, O_RDWR | O_CREAT | O_TRUNC);
    if (!ouvert) return erreur("Impossible d'écrire la sauvegarde : " + ouvert.texte_erreur());
    int fd = ouvert->liberer();
    // From here the key belongs to the session and is released when the session ends.
    prise.gardee = true;
    return SauvegardeOuverte{std::make_unique<EcrivainZip>(fd), partiel, *final_, {}, std::move(cle)};
}

// Finishes a session taken out of the table and gives its path back.
Resultat<SauvegardeFermee> terminer(SauvegardeOuverte& session) {
    // The key is released whether finishing succeeds or not; on an error the partial file is left
    // as it is.
    PriseDeChemin prise{session.cle};
    auto fini = session.ecrivain->terminer();
    if (!fini) return fini.erreur();
    if (::rename(session.chemin_partiel.c_str(), session.chemin_final.c_str()) != 0)
        return erreur(texte_erreur_systeme(errno));

    struct stat st {};
    // A failed stat reports size 0 after a successful rename.
    std::uint64_t taille = ::stat(session.chemin_final.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return SauvegardeFermee{texte_chemin(session.chemin_final), texte_chemin(session.chemin_final.filename()), taille};
}

}  // namespace

void to_json(JsonOrdonne& j, const SauvegardeFermee& s) {
    j = JsonOrdonne::object();
    j["chemin"] = s.chemin;
    j["nom"] = s.nom;
    j["taille"] = s.taille;
}

TableSauvegardes& sauvegardes_ouvertes() {
    static TableSauvegardes table;
    return table;
}

Resultat<std::string> sauvegarde_dossier(const std::string& slug) {
    auto dossier = creer_dossier_sauvegardes(slug);
    if (!dossier) return dossier.erreur();
    return texte_chemin(*dossier);
}

// The parent folder is resolved through links and "..", so two spellings of one folder give one
// key; the file name itself is kept as given. When the parent cannot be resolved, for instance
// because it does not exist, the whole path is only normalised lexically.
std::string cle_chemin(const fs::path& chemin_final) {
    std::error_code ec;
    fs::path dossier = fs::canonical(chemin_final.parent_path(), ec);
    if (ec) return chemin_final.lexically_normal().native();
    return (dossier / chemin_final.filename()).native();
}

void sauvegarde_ouvrir(const Contexte&, Rappel<std::string> rappel, const std::string& slug, const std::string& nom,
                       const std::optional<std::string>& chemin) {
    // The path checks and the file creation run on the caller's thread; only the insertion is
    // queued.
    auto preparee = preparer_session(slug, nom, chemin);
    if (!preparee) return rappel(preparee.erreur());
    auto session = std::make_shared<SauvegardeOuverte>(std::move(preparee).valeur());
    en_file(std::move(rappel), [session]() -> Resultat<std::string> {
        // When the insertion fails, the key is released as this lambda ends.
        PriseDeChemin prise{session->cle};
        std::string id = uuid_v4();
        auto insere = sauvegardes_ouvertes().avec_verrou([&](Sessions& sessions) -> Resultat<Rien> {
            sessions.emplace(id, std::move(*session));
            return Rien{};
        });
        if (!insere) return insere.erreur();
        prise.gardee = true;
        return id;
    });
}

void sauvegarde_texte(const Contexte&, Rappel<std::string> rappel, std::string id, std::string nom,
                      std::string contenu) {
    en_file(std::move(rappel), [id = std::move(id), nom = std::move(nom), contenu = std::move(contenu)] {
        return ajouter_entree(id, nom, [&](EcrivainZip& ecrivain, const std::string& choisi) {
            return ecrivain.ajouter(choisi, reinterpret_cast<const std::uint8_t*>(contenu.data()), contenu.size(),
                                    Methode::deflate, std::time(nullptr), executeur_compression());
        });
    });
}

// The "id" and "nom" headers are required. A JSON payload or a request without pieces is answered
// "Fichier vide". Any answer abandons the rest of the body.
void sauvegarde_ajouter(const Contexte& ctx, Rappel<std::string> rappel) {
    // Once answered, the body is read no further.
    std::shared_ptr<CorpsEnPieces> pieces = ctx.requete.pieces;
    Rappel<std::string> repondre = [rappel = std::move(rappel), pieces](Resultat<std::string> r) {
        if (pieces) pieces->abandonner();
        rappel(std::move(r));
    };
    // The file's bytes come in pieces; a JSON payload carries none.
    if (!ctx.requete.brute() || !pieces) return repondre(erreur("Fichier vide"));
    auto id = entete_requise(ctx.requete.entetes, "id");
    if (!id) return repondre(id);
    auto nom = entete_requise(ctx.requete.entetes, "nom");
    if (!nom) return repondre(nom);
    auto compresser = entete_requise(ctx.requete.entetes, "compresser");
    // A missing "compresser" header or "1" compresses; any other value, "0" for example, stores
    // the bytes as they are.
    Methode methode = !compresser || *compresser == "1" ? Methode::deflate : Methode::stocke;
    en_file(std::move(repondre), [pieces, id = std::move(*id), nom = decoder_pourcent(*nom), methode] {
        return ajouter_entree(id, nom, [&](EcrivainZip& ecrivain, const std::string& choisi) {
            // The pieces are pulled as the body arrives, on the backups thread with the table lock
            // held, so other sessions' entries wait until this body ends.
            return ecrivain.ajouter_flux(
                choisi, methode, std::time(nullptr), [&] { return pieces->suivant(); }, executeur_compression());
        });
    });
}

void sauvegarde_fermer(const Contexte& ctx, Rappel<SauvegardeFermee> rappel, std::string id) {
    Runtime* runtime = ctx.runtime;
    // The session is taken out of the table first, so later calls with this id answer "Sauvegarde
    // introuvable" even while it is still being finished.
    file_sauvegardes().poster([rappel = std::move(rappel), id = std::move(id), runtime] {
        // Taken out under the lock; finished outside it, so that closing one
        // archive does not hold up the others.
        using Prise = std::shared_ptr<SauvegardeOuverte>;
        Resultat<Prise> prise = erreur(kIntrouvable);
        // avec_verrou may throw; the exception's text becomes the answer instead of leaving the
        // callback unanswered.
        try {
            prise = sauvegardes_ouvertes().avec_verrou([&](Sessions& sessions) -> Resultat<Prise> {
                auto noeud = sessions.extract(id);
                if (noeud.empty()) return erreur(kIntrouvable);
                return std::make_shared<SauvegardeOuverte>(std::move(noeud.mapped()));
            });
        } catch (const std::exception& e) {
            prise = erreur(e.what());
        }
        if (!prise) return rappel(prise.erreur());
        auto finir = [rappel, session = std::move(prise).valeur()] {
            auto travail = [&] { return terminer(*session); };
            repondre_de(rappel, travail);
        };
        // Finishing runs on the runtime when there is one, otherwise on the backups thread itself.
        if (runtime != nullptr) runtime->soumettre(std::move(finir));
        else finir();
    });
}

// An unknown id succeeds, so cancelling twice is harmless. The writer is abandoned and the partial
// file unlinked under the lock, and prise releases the path's key when the lambda returns.
void sauvegarde_annuler(const Contexte&, Rappel<Rien> rappel, std::string id) {
    en_file(std::move(rappel), [id = std::move(id)] {
        return sauvegardes_ouvertes().avec_verrou([&](Sessions& sessions) -> Resultat<Rien> {
            auto noeud = sessions.extract(id);
            if (noeud.empty()) return Rien{};
            PriseDeChemin prise{noeud.mapped().cle};
            noeud.mapped().ecrivain->abandonner();
            ::unlink(noeud.mapped().chemin_partiel.c_str());
            return Rien{};
        });
    });
}

}  // namespace velquin
