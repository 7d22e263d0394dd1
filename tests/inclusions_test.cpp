// The layers of src/: every include of ours points down (or stays in its own
// folder), and only the desktop layer includes GTK, WebKit or libsecret.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace velquin {
namespace {

namespace fs = std::filesystem;

// A folder may include its own files and those of folders of a lower rank.
const std::map<std::string, int> kRangs = {
    {"lib/base", 0},
    {"lib/texte", 1},      {"lib/systeme", 1},
    {"lib/fichiers", 2},   {"lib/pont", 2},
    {"lib/zip", 3},
    {"lib/marques", 4},
    {"lib/livraisons", 5}, {"lib/moteur", 5}, {"sauvegarde", 5}, {"mail", 5}, {"plateforme/base", 5},
    {"plateforme/bureau", 6},
    {"app", 7},
};

// The layer a path below src/ belongs to ("mail/imap/client.hpp" is in "mail").
std::string couche(const std::string& chemin) {
    // Walks the map in key order and returns the first name followed by "/" that starts the path.
    // The added slash keeps "lib/base" from matching a folder such as "lib/basex". No key plus "/"
    // begins another key, so at most one name can match.
    for (const auto& [nom, rang] : kRangs)
        if (chemin.rfind(nom + "/", 0) == 0) return nom;
    // An empty name means the path lies in no layer, as for "outils/x.cpp". faute reports this.
    return {};
}

// One include directive found in a source file.
struct Inclusion {
    std::string fichier;  // below src/
    std::string cible;    // as written
    bool systeme;         // <...>
};

std::vector<Inclusion> inclusions(const fs::path& racine) {
    // Group 1 keeps the opening delimiter and group 2 the target. Spaces are allowed before and
    // after the "#".
    static const std::regex ligne(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Inclusion> out;
    for (const auto& e : fs::recursive_directory_iterator(racine)) {
        const auto ext = e.path().extension();
        // Only .cpp and .hpp files are read, so the rules never see .h files or other files.
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
        std::ifstream f(e.path());
        std::string l;
        std::smatch m;
        // The file is stored relative to the root with forward slashes, so it can be compared with
        // the kRangs prefixes. The delimiter becomes the systeme flag.
        while (std::getline(f, l))
            if (std::regex_search(l, m, ligne))
                out.push_back({fs::relative(e.path(), racine).generic_string(), m[2], m[1] == "<"});
    }
    return out;
}

// Which include breaks the layers, or empty.
std::string faute(const Inclusion& i) {
    const std::string de = couche(i.fichier);
    // The including file's own layer is checked first, so a file outside the layers fails even for
    // a system include.
    if (de.empty()) return "folder outside the layers";
    if (i.systeme) {
        // This matches on the first folder of the header path, e.g. "gtk/gtk.h" or
        // "webkit2/webkit2.h". Any file under "plateforme/" passes, not only "plateforme/bureau".
        static const std::regex bureau(R"(^(gtk|gdk|webkit|webkit2|libsecret|jsc)/)");
        if (std::regex_search(i.cible, bureau) && de.rfind("plateforme/", 0) != 0) return "desktop header outside plateforme/";
        return {};
    }
    // A quoted target is read as a path below src/ and looked up like the including file.
    const std::string vers = couche(i.cible);
    if (vers.empty()) return "include of no layer";
    // An include within the same folder is always allowed. Otherwise the target's rank must be
    // strictly lower, so two layers of equal rank may not include each other: "lib/texte" (1)
    // including "lib/systeme" (1) is an upward include. at() cannot throw here, because couche
    // only returns keys of kRangs.
    if (vers != de && kRangs.at(vers) >= kRangs.at(de)) return "upward include";
    return {};
}

TEST(Couches, InclusionsVersLeBasSeulement) {
    const auto toutes = inclusions(fs::path(VELQUIN_DOSSIER_TESTS) / ".." / "src");
    // This guards against a wrong root path. Without it, an empty walk would make the loop below
    // pass with nothing checked.
    ASSERT_GT(toutes.size(), 100u);
    for (const auto& i : toutes) {
        const std::string f = faute(i);
        EXPECT_TRUE(f.empty()) << i.fichier << " includes " << i.cible << ": " << f;
    }
}

TEST(Couches, LesFautesSontVues) {
    struct Cas {
        Inclusion i;
        const char* faute;
    };
    // Each case pairs one include with the message faute must return. An empty message means the
    // include is allowed.
    const Cas cas[] = {
        {{"lib/pont/gestionnaire.hpp", "lib/moteur/etat.hpp", false}, "upward include"},
        {{"lib/texte/casse.cpp", "lib/systeme/fils.hpp", false}, "upward include"},
        {{"mail/commandes/liste.cpp", "lib/moteur/etat.hpp", false}, "upward include"},
        {{"plateforme/base/coffre_secret.cpp", "plateforme/bureau/bureau.hpp", false}, "upward include"},
        {{"mail/mime/analyse.cpp", "gtk/gtk.h", true}, "desktop header outside plateforme/"},
        {{"lib/pont/coffre.cpp", "libsecret/secret.h", true}, "desktop header outside plateforme/"},
        {{"outils/x.cpp", "lib/base/json.hpp", false}, "folder outside the layers"},
        {{"mail/imap/client.cpp", "mail/reseau/canal_tls.hpp", false}, ""},
        {{"app/demarrer.cpp", "plateforme/bureau/bureau.hpp", false}, ""},
        {{"plateforme/bureau/bureau.cpp", "webkit2/webkit2.h", true}, ""},
        {{"lib/fichiers/chemins.cpp", "lib/texte/utf8.hpp", false}, ""},
    };
    for (const auto& c : cas) EXPECT_EQ(faute(c.i), c.faute) << c.i.fichier << " -> " << c.i.cible;
}

}  // namespace
}  // namespace velquin
