/*
 * Lists an enterprise's .zip backups newest first, turns that list into the JSON the page's
 * command answers, and prunes older archives that share a name prefix. lister_sauvegardes is the
 * one source: json_sauvegardes serializes its result for operation_sauvegardes_locales, and
 * sauvegarde_ranger walks the same newest-first order to choose which files to unlink.
 */
#include "sauvegarde/liste.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "lib/fichiers/chemins.hpp"
#include "lib/base/json.hpp"
#include "sauvegarde/noms.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

// Appends "cle":"valeur" with no leading comma; both the key and the value go through the JSON
// library, so quotes and control characters are escaped.
void ecrire_chaine(std::string& sortie, std::string_view cle, const std::string& valeur) {
    sortie += Json(std::string(cle)).dump();
    sortie += ':';
    sortie += json_compact(Json(valeur));
}

}  // namespace

// An invalid slug is an error, while a folder that cannot be opened is an empty list. An iteration
// error partway stops the walk and keeps what was already gathered.
Resultat<std::vector<SauvegardeLocale>> lister_sauvegardes(std::string_view slug) {
    auto dossier = dossier_sauvegardes(slug);
    if (!dossier) return dossier.erreur();
    std::vector<SauvegardeLocale> liste;
    std::error_code ec;
    fs::directory_iterator it(*dossier, ec);
    if (ec) return liste;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string nom = it->path().filename().native();
        if (!finit_par_zip(nom)) continue;
        struct stat st {};
        // lstat, so a link named *.zip is measured as the link, not its target. An entry removed
        // between listing and lstat is skipped.
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        // date is unsigned, so a modification time before the epoch is left out rather than
        // wrapped.
        if (st.st_mtim.tv_sec < 0) continue;
        // nom is made valid UTF-8 for display and comparison; fichier keeps the raw bytes so that
        // unlink reaches the real file.
        liste.push_back({utf8_remplacer(nom), texte_chemin(*dossier / nom), static_cast<std::uint64_t>(st.st_size),
                         static_cast<std::uint64_t>(st.st_mtim.tv_sec), *dossier / nom});
    }
    // Dates are whole seconds; archives with the same second keep the directory's order.
    std::stable_sort(liste.begin(), liste.end(),
                     [](const SauvegardeLocale& a, const SauvegardeLocale& b) { return a.date > b.date; });
    return liste;
}

// Example: premier false, cle "taille", n 42 appends ,"taille":42.
void ecrire_champ_nombre(std::string& sortie, bool premier, std::string_view cle, std::uint64_t n) {
    if (!premier) sortie += ',';
    sortie += Json(std::string(cle)).dump();
    sortie += ':';
    sortie += std::to_string(n);
}

// Example: one archive gives [{"nom":"a.zip","chemin":"...","taille":42,"date":1700000000}]; an
// empty list gives [].
std::string json_sauvegardes(const std::vector<SauvegardeLocale>& liste) {
    std::string s = "[";
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (i > 0) s += ',';
        s += '{';
        ecrire_chaine(s, "nom", liste[i].nom);
        s += ',';
        ecrire_chaine(s, "chemin", liste[i].chemin);
        ecrire_champ_nombre(s, false, "taille", liste[i].taille);
        ecrire_champ_nombre(s, false, "date", liste[i].date);
        s += '}';
    }
    s += ']';
    return s;
}

Operation operation_sauvegardes_locales() {
    return [](const Contexte& ctx, std::string_view commande) -> Reponse {
        auto slug = arg::tirer(arg::texte("slug"), commande, ctx.requete);
        if (!slug) return Reponse::echec(slug.texte_erreur());
        auto liste = lister_sauvegardes(*slug);
        if (!liste) return Reponse::echec(liste.texte_erreur());
        return Reponse::valeur(json_sauvegardes(*liste));
    };
}

// Prefixes shorter than four bytes are refused. Example: garder 2 with five matching archives
// skips the two newest and unlinks the other three, answering 3 when all succeed. A failed unlink
// is only left out of the count.
Resultat<std::size_t> sauvegarde_ranger(const std::string& slug, const std::string& prefixe, std::size_t garder) {
    if (prefixe.size() < 4) return erreur("Préfixe trop court");
    auto liste = lister_sauvegardes(slug);
    if (!liste) return liste.erreur();
    std::size_t a_garder = std::max<std::size_t>(garder, 1);
    std::size_t vus = 0, supprimees = 0;
    for (const auto& s : *liste) {
        // The prefix is matched against the UTF-8-repaired name, starting at its first byte.
        if (s.nom.compare(0, prefixe.size(), prefixe) != 0) continue;
        if (vus++ < a_garder) continue;
        if (::unlink(s.fichier.c_str()) == 0) ++supprimees;
    }
    return supprimees;
}

}  // namespace velquin
