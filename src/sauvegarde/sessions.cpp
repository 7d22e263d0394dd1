#include "sauvegarde/sessions.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "lib/fichiers/chemins.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/fichiers/fichiers.hpp"
#include "lib/pont/entetes.hpp"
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

Resultat<std::string> ajouter_octets(const std::string& id, const std::string& nom, const std::uint8_t* octets,
                                     std::uint64_t n, Methode methode, const Executeur& executeur) {
    return ajouter_entree(id, nom, [&](EcrivainZip& ecrivain, const std::string& choisi) {
        return ecrivain.ajouter(choisi, octets, n, methode, std::time(nullptr), executeur);
    });
}

// Deflate entries are compressed on the runtime's task pool.
Executeur executeur(const Contexte& ctx) {
    if (ctx.runtime == nullptr) return {};
    Runtime* runtime = ctx.runtime;
    return [runtime](std::function<void()> tache) { runtime->soumettre(std::move(tache)); };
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

Resultat<std::string> sauvegarde_ouvrir(const std::string& slug, const std::string& nom,
                                        const std::optional<std::string>& chemin) {
    auto final_ = chemin_final(slug, nom, chemin);
    if (!final_) return final_.erreur();
    if (chemin_avec_nul(*final_))
        return erreur("Impossible d'écrire la sauvegarde : " + std::string(kNul));
    fs::path partiel = final_->native() + ".partiel";
    auto ouvert = ouvrir_fichier_ordinaire(partiel, O_RDWR | O_CREAT | O_TRUNC);
    if (!ouvert) return erreur("Impossible d'écrire la sauvegarde : " + ouvert.texte_erreur());
    int fd = ouvert->liberer();

    std::string id = uuid_v4();
    SauvegardeOuverte session{std::make_unique<EcrivainZip>(fd), partiel, *final_, {}};
    auto insere = sauvegardes_ouvertes().avec_verrou([&](Sessions& sessions) -> Resultat<Rien> {
        sessions.emplace(id, std::move(session));
        return Rien{};
    });
    if (!insere) return insere.erreur();
    return id;
}

Resultat<std::string> sauvegarde_texte(const Contexte& ctx, const std::string& id, const std::string& nom,
                                       const std::string& contenu) {
    return ajouter_octets(id, nom, reinterpret_cast<const std::uint8_t*>(contenu.data()), contenu.size(),
                          Methode::deflate, executeur(ctx));
}

Resultat<std::string> sauvegarde_ajouter(const Contexte& ctx) {
    // A body in pieces is read no further once this returns.
    struct Lacher {
        CorpsEnPieces* pieces;
        ~Lacher() {
            if (pieces != nullptr) pieces->abandonner();
        }
    } lacher{ctx.requete.pieces.get()};
    auto corps = corps_brut(ctx.requete);
    if (!corps) return corps.erreur();
    auto id = entete_requise(ctx.requete.entetes, "id");
    if (!id) return id;
    auto nom = entete_requise(ctx.requete.entetes, "nom");
    if (!nom) return nom;
    auto compresser = entete_requise(ctx.requete.entetes, "compresser");
    Methode methode = !compresser || *compresser == "1" ? Methode::deflate : Methode::stocke;
    if (auto& pieces = ctx.requete.pieces) {
        return sauvegarde_ajouter_flux(ctx, *id, decoder_pourcent(*nom), methode, [&] { return pieces->suivant(); });
    }
    const Octets& octets = **corps;
    return ajouter_octets(*id, decoder_pourcent(*nom), octets.data(), octets.size(), methode, executeur(ctx));
}

Resultat<std::string> sauvegarde_ajouter_flux(const Contexte& ctx, const std::string& id, const std::string& nom,
                                              Methode methode,
                                              const std::function<std::span<const std::uint8_t>()>& suivant) {
    return ajouter_entree(id, nom, [&](EcrivainZip& ecrivain, const std::string& choisi) {
        return ecrivain.ajouter_flux(choisi, methode, std::time(nullptr), suivant, executeur(ctx));
    });
}

Resultat<SauvegardeFermee> sauvegarde_fermer(const std::string& id) {
    auto prise = sauvegardes_ouvertes().avec_verrou([&](Sessions& sessions) -> Resultat<SauvegardeOuverte> {
        auto noeud = sessions.extract(id);
        if (noeud.empty()) return erreur(kIntrouvable);
        return std::move(noeud.mapped());
    });
    if (!prise) return prise.erreur();
    SauvegardeOuverte session = std::move(prise).valeur();

    auto fini = session.ecrivain->terminer();
    if (!fini) return fini.erreur();
    if (::rename(session.chemin_partiel.c_str(), session.chemin_final.c_str()) != 0)
        return erreur(texte_erreur_systeme(errno));

    struct stat st {};
    std::uint64_t taille = ::stat(session.chemin_final.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return SauvegardeFermee{texte_chemin(session.chemin_final), texte_chemin(session.chemin_final.filename()), taille};
}

Resultat<Rien> sauvegarde_annuler(const std::string& id) {
    return sauvegardes_ouvertes().avec_verrou([&](Sessions& sessions) -> Resultat<Rien> {
        auto noeud = sessions.extract(id);
        if (noeud.empty()) return Rien{};
        noeud.mapped().ecrivain->abandonner();
        ::unlink(noeud.mapped().chemin_partiel.c_str());
        return Rien{};
    });
}

}  // namespace velquin
