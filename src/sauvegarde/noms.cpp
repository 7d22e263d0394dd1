/*
 * Applies string rules for backup names. It filters slugs and archive names down to allowed ASCII
 * characters, recognises .zip names and user-chosen .zip paths, flattens archive entry names into
 * unique slash-joined paths, and decodes percent escapes. filtrer and morceaux are the shared
 * helpers.
 */
#include "sauvegarde/noms.hpp"

#include <vector>

#include "lib/fichiers/chemins.hpp"
#include "lib/texte/pourcent.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

namespace {

// ASCII only: each byte of a multibyte UTF-8 character fails these ranges, whatever the signedness
// of char.
bool lettre_ou_chiffre(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

template <class Garder>
std::string filtrer(std::string_view s, Garder garder) {
    std::string r;
    for (char c : s)
        if (garder(c)) r += c;
    return r;
}

// Splits on any one of the separator characters and keeps empty pieces: "a//b/" on "/" gives "a",
// "", "b", "". An empty input gives one empty piece, because the loop also stops at i == size.
std::vector<std::string_view> morceaux(std::string_view s, std::string_view separateurs) {
    std::vector<std::string_view> r;
    std::size_t debut = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || separateurs.find(s[i]) != std::string_view::npos) {
            r.push_back(s.substr(debut, i - debut));
            debut = i + 1;
        }
    }
    return r;
}

}  // namespace

// Lowercases only ASCII letters in the last four bytes, so ".ZIP" and ".Zip" match; the bare name
// ".zip" matches too.
bool finit_par_zip(std::string_view s) {
    if (s.size() < 4) return false;
    std::string fin;
    for (char c : s.substr(s.size() - 4)) fin += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return fin == ".zip";
}

Resultat<std::filesystem::path> dossier_sauvegardes(std::string_view slug) {
    // Example: "Acme & Co." keeps "AcmeCo", so slugs that differ only in dropped characters share
    // one folder.
    auto garde = filtrer(slug, [](char c) { return lettre_ou_chiffre(c) || c == '-' || c == '_'; });
    if (garde.empty()) return erreur("Entreprise invalide");
    return dossier_base() / "Sauvegardes" / garde;
}

Resultat<std::string> nom_sauvegarde(std::string_view nom) {
    auto garde = filtrer(nom, [](char c) { return lettre_ou_chiffre(c) || c == ' ' || c == '-' || c == '.' || c == '_'; });
    // A leading dot is refused, which also rules out the bare name ".zip".
    if (garde.empty() || garde.front() == '.' || !finit_par_zip(garde)) return erreur("Nom de sauvegarde invalide");
    return garde;
}

// Examples: "/tmp/./x.ZIP/." has last part "x.ZIP" and passes. "/tmp/.zip" fails, because its dot
// is at 0. A relative path fails before any split.
bool chemin_zip_choisi(std::string_view chemin) {
    if (chemin.empty() || chemin.front() != '/') return false;
    // The last part, as a path reader sees it: empty and "." parts skipped.
    std::string_view dernier;
    for (auto m : morceaux(chemin, "/"))
        if (!m.empty() && m != ".") dernier = m;
    if (dernier.empty() || dernier == "..") return false;
    auto point = dernier.rfind('.');
    if (point == std::string_view::npos || point == 0) return false;
    return finit_par_zip(dernier) && dernier.size() - point == 4;
}

// Both "/" and "\" separate. Empty, "." and ".." parts are dropped, not resolved, so "a/../b"
// becomes "a/b". On a clash, the number goes before the last part's extension: "d/f.txt" taken
// gives "d/f (2).txt", then "d/f (3).txt". A dot only in a folder part is no extension:
// "v1.2/notes" gives "v1.2/notes (2)".
Resultat<std::string> nom_unique_archive(std::set<std::string>& noms, std::string_view nom) {
    std::string joint;
    for (auto m : morceaux(nom, "/\\")) {
        if (m.empty() || m == "." || m == "..") continue;
        if (!joint.empty()) joint += '/';
        joint += m;
    }
    if (joint.empty()) return erreur("Nom de fichier vide");
    std::string choisi = joint;
    if (noms.count(choisi) != 0) {
        auto debut_dernier = joint.rfind('/');
        debut_dernier = debut_dernier == std::string::npos ? 0 : debut_dernier + 1;
        auto point = joint.rfind('.');
        bool extension = point != std::string::npos && point > debut_dernier;
        std::string tige = extension ? joint.substr(0, point) : joint;
        std::string ext = extension ? joint.substr(point) : std::string();
        for (unsigned long n = 2;; ++n) {
            choisi = tige + " (" + std::to_string(n) + ")" + ext;
            if (noms.count(choisi) == 0) break;
        }
    }
    noms.insert(choisi);
    return choisi;
}

// Decoding comes first, then invalid UTF-8 is replaced.
std::string decoder_pourcent(std::string_view s) { return utf8_remplacer(decoder_pourcents(s)); }

}  // namespace velquin
