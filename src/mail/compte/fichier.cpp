/*
 * Places, writes and lists the per-mailbox account files "mail-<key>.json". chemin_compte turns a
 * checked key into a path in the data folder. enregistrer_compte writes through a uniquely named
 * dot-prefixed temporary file in the same folder, locked with flock, renamed over the target and
 * synced. lister_comptes selects a company's files by key prefix and parses them with lire_compte,
 * and trier_comptes orders them by ordre_compte.
 */
#include "mail/compte/fichier.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "lib/fichiers/fichier_provisoire.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/fichiers/fichiers.hpp"
#include "lib/systeme/descripteur.hpp"
#include "lib/systeme/erreur_systeme.hpp"
#include "lib/systeme/uuid.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/compte/ordre.hpp"

namespace velquin::mail {

namespace fs = std::filesystem;

// A key containing '/', '\' or '.' could name a file outside the data folder, for example "../x".
// Refusing those characters keeps "mail-<key>.json" a plain name inside it.
bool cle_valide(std::string_view cle) {
    return !cle.empty() && cle.find_first_of("\\/.") == std::string_view::npos;
}

Resultat<fs::path> chemin_compte(const Application& app, std::string_view cle) {
    if (!cle_valide(cle)) return erreur(kEntrepriseInvalide);
    auto dossier = app.dossier_donnees();
    // The application reports no data folder by an empty path; this is checked before any folder
    // is created.
    if (dossier.empty()) return erreur("unknown path");
    auto cree = creer_dossiers(dossier);
    if (!cree) return cree.erreur();
    // Example: key "acme~2" gives "<data folder>/mail-acme~2.json".
    return dossier / ("mail-" + std::string(cle) + ".json");
}

namespace {

// ".mail-<key>.json.<uuid>.tmp": a temporary account file of ours.
bool temporaire_de_compte(std::string_view nom) {
    // 36 is the length of a UUID in its 8-4-4-4-12 hex text form.
    constexpr std::size_t kUuid = 36;
    if (!nom.starts_with(".mail-") || !nom.ends_with(".tmp")) return false;
    nom.remove_suffix(4);
    // After ".tmp" is removed, at least the UUID plus one byte must remain, so substr cannot start
    // before the beginning.
    if (nom.size() < kUuid + 1) return false;
    auto id = nom.substr(nom.size() - kUuid);
    nom.remove_suffix(kUuid);
    // What precedes the UUID must end in ".json.". Example: ".mail-acme.json.<uuid>.tmp" passes,
    // while ".mail-acme.<uuid>.tmp" does not.
    if (!nom.ends_with(".json.")) return false;
    for (std::size_t i = 0; i < kUuid; ++i) {
        // The dashes sit at offsets 8, 13, 18 and 23; every other byte must be a hex digit in
        // either case.
        bool tiret = i == 8 || i == 13 || i == 18 || i == 23;
        if (tiret ? id[i] != '-' : !std::isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return true;
}

// What a write killed before its rename left: removed once no other write
// of the folder can be under way (the caller holds the folder's lock).
void retirer_temporaires(int dossier) {
    // A fresh descriptor for the same folder is given to fdopendir, because closedir closes the
    // descriptor it owns and the caller's descriptor must stay open for the write that follows.
    Descripteur copie(::openat(dossier, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!copie.valide()) return;
    DIR* liste = ::fdopendir(copie.liberer());
    if (liste == nullptr) return;
    while (const dirent* e = ::readdir(liste))
        if (temporaire_de_compte(e->d_name)) ::unlinkat(dossier, e->d_name, 0);
    ::closedir(liste);
}

}  // namespace

Resultat<Rien> enregistrer_compte(const fs::path& chemin, const Compte& compte) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    // A bare file name has no parent, so the current folder is used.
    fs::path parent = chemin.parent_path().empty() ? fs::path(".") : chemin.parent_path();
    Descripteur dossier(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dossier.valide()) return erreur_errno();
    // Other local users must not learn which mailboxes are configured.
    struct stat st {};
    if (::fstat(dossier.get(), &st) != 0) return erreur_errno();
    // The folder mode is changed only when group or other bits are set and the folder belongs to
    // the effective user; masking with 0700 keeps the owner bits only. A folder owned by someone
    // else is left as it is.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid() && ::fchmod(dossier.get(), st.st_mode & 0700) != 0)
        return erreur_errno();
    // Writers of the folder take turns; where the file system has no such
    // lock, temporary files are left for a later write to remove.
    bool seul = ::flock(dossier.get(), LOCK_EX) == 0;
    if (seul) retirer_temporaires(dossier.get());

    const std::string nom = chemin.filename().string();
    // A dot name: never taken for an account file by the listing.
    auto temporaire = FichierProvisoire::creer(dossier.get(), "." + nom + "." + uuid_v4() + ".tmp", 0600);
    if (!temporaire) return temporaire.erreur();
    if (auto ecrit = ecrire_entierement(temporaire->get(), ecrire_compte(compte)); !ecrit) return ecrit;
    if (auto r = temporaire->remplacer(nom, true); !r) return r;
    // The rename itself reaches the disk.
    if (::fsync(dossier.get()) != 0 && errno != EINVAL) return erreur_errno();
    return Rien{};
}

void to_json(JsonOrdonne& j, const CompteEnregistre& c) {
    j = JsonOrdonne::object();
    j["cle"] = c.cle;
    j["compte"] = c.compte;
}

std::vector<CompteEnregistre> lister_comptes(const fs::path& dossier, std::string_view slug) {
    std::vector<CompteEnregistre> comptes;
    // An empty path or one holding a NUL yields an empty list rather than an error.
    if (dossier.empty() || chemin_avec_nul(dossier)) return comptes;
    std::error_code ec;
    fs::directory_iterator it(dossier, ec), fin;
    const std::string prefixe = std::string(slug) + "~";
    // An iteration error ends the scan and keeps the rows already found.
    for (; !ec && it != fin; it.increment(ec)) {
        std::string nom = utf8_remplacer(it->path().filename().native());
        // "mail-" and ".json" together take 10 bytes. Example: "mail-acme~2.json" gives the key
        // "acme~2", and "mail-.json" gives an empty key.
        if (nom.size() < 10 || !nom.starts_with("mail-") || !nom.ends_with(".json")) continue;
        std::string cle = nom.substr(5, nom.size() - 10);
        // The "~" in the prefix keeps slug "acme" from matching "acme2" while matching "acme~2".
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
    // Because the sort is stable, keys with the same order number, including every key without one
    // (order 1), keep the listing order.
    std::stable_sort(comptes.begin(), comptes.end(), [](const CompteEnregistre& a, const CompteEnregistre& b) {
        return ordre_compte(a.cle) < ordre_compte(b.cle);
    });
}

}  // namespace velquin::mail
