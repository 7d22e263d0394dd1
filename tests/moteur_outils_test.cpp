// Python look-up and the image tools, with stand-in Python programs placed in
// the home folders that the extended search path lists first.

#include <gtest/gtest.h>

#include "lib/moteur/outils.hpp"
#include "moteur_support.hpp"

namespace velquin::test {
namespace {

// Tests the look-up of Python and the installer and checker of the image tools, both directly and
// through the bridge. python() writes a shell python3 that answers --version, the two pip
// installs, the browser install and the -c probe, and logs each install step to the journal.
// code() sets a step's exit code before a call. The home bin folders come first on the search
// path, so these scripts are found before any system Python.
class Outils : public MoteurTest {
protected:
    // A stand-in python3 in ~/.local/bin. Each step's exit code is read from
    // a file of the home folder ("0" when absent); every call is logged.
    void python() {
        ecrire_script(bin() / "python3", R"SH(#!/bin/bash
code() { cat "$HOME/code_$1" 2>/dev/null || echo 0; }
case "$*" in
  --version) echo "Python 3.11.2" ;;
  "-m pip install --user --upgrade pillow playwright")
    echo premier >> "$HOME/journal"; printf 'Collecting pillow\n' ; printf 'error: externally-managed-environment\n' >&2
    exit $(code premier) ;;
  "-m pip install --user --break-system-packages pillow playwright")
    echo second >> "$HOME/journal"; cat "$HOME/erreurs_second" >&2 2>/dev/null
    exit $(code second) ;;
  "-m playwright install chromium") echo navigateur >> "$HOME/journal"; exit $(code navigateur) ;;
  -c\ *) printf '%s' "$2" > "$HOME/sonde"; exit $(code sonde) ;;
  *) exit 99 ;;
esac
)SH");
    }
    // Writes the exit code that the python3 script reads for that step.
    void code(const std::string& etape, int c) { ecrire_tout(home / ("code_" + etape), std::to_string(c)); }
    std::string journal() { return lire_tout(home / "journal"); }
};

// A candidate is skipped when it is not executable or when --version fails, and the search moves
// on to the next name, "python".
TEST_F(Outils, TrouverPythonPasseLesCandidatsInutilisables) {
    // python3: not executable in ~/.local/bin, then failing on --version in
    // ~/.cargo/bin (its first executable match): on to "python".
    ecrire_script(bin() / "python3", "#!/bin/sh\necho 3\n");
    ::chmod((bin() / "python3").c_str(), 0644);
    ecrire_script(home / ".cargo/bin/python3", "#!/bin/sh\nexit 1\n");
    ecrire_script(home / ".npm-global/bin/python", "#!/bin/sh\necho 'Python 3.12.0'\n");
    EXPECT_EQ(trouver_python(), home / ".npm-global/bin/python");

    // Once the ~/.cargo/bin python3 reports a version, it wins over "python".
    ecrire_script(home / ".cargo/bin/python3", "#!/bin/sh\necho 'Python 3.11.2'\n");
    EXPECT_EQ(trouver_python(), home / ".cargo/bin/python3");
}

TEST_F(Outils, SansPythonUtilisable) {
    // One candidate is killed by a signal and the other exits 2, so neither is usable.
    ecrire_script(bin() / "python3", "#!/bin/sh\nkill -9 $$\n");
    ecrire_script(bin() / "python", "#!/bin/sh\nexit 2\n");
    EXPECT_EQ(trouver_python(), std::nullopt);
    EXPECT_EQ(pont.appeler("installer_outils").corps,
              "Python n'est pas installé : installe-le d'abord depuis python.org.");
    EXPECT_EQ(pont.appeler("verifier_outils").corps, R"({"python":null,"images":false})");
}

// The installer first runs the --user pip install. Only if that fails does it retry with
// --break-system-packages, and then it installs the browser. When the second pip fails, the
// browser step is skipped and the reply ends with the last line of that pip's error output. A
// browser failure has its own message.
TEST_F(Outils, Installation) {
    python();
    struct Cas {
        int premier, second, navigateur;
        std::string erreurs_second, journal, reponse;
    } cas[] = {
        {0, 0, 0, "", "premier\nnavigateur\n", "null"},
        {1, 0, 0, "", "premier\nsecond\nnavigateur\n", "null"},
        {1, 1, 0, "Collecting x\r\nERROR: No matching distribution found\r\n", "premier\nsecond\n",
         "\"L'installation a échoué : ERROR: No matching distribution found\""},
        {1, 1, 0, "ligne\nderni\xe8re", "premier\nsecond\n", "\"L'installation a échoué : derni\uFFFDre\""},
        {1, 1, 0, "", "premier\nsecond\n", "\"L'installation a échoué : \""},
        {0, 0, 1, "", "premier\nnavigateur\n",
         "\"Le navigateur des images n'a pas pu s'installer. Réessaie avec une bonne connexion.\""},
    };
    for (const auto& c : cas) {
        std::filesystem::remove(home / "journal");
        code("premier", c.premier);
        code("second", c.second);
        code("navigateur", c.navigateur);
        ecrire_tout(home / "erreurs_second", c.erreurs_second);
        auto r = pont.appeler("installer_outils");
        EXPECT_EQ(r.succes, c.reponse == "null");
        // A failure body is plain text, so it is dumped as JSON to compare with the escaped
        // expectation.
        EXPECT_EQ(r.succes ? r.corps : Json(r.corps).dump(), c.reponse);
        EXPECT_EQ(journal(), c.journal);
    }
}

TEST_F(Outils, Verification) {
    python();
    auto r = pont.appeler("verifier_outils");
    EXPECT_EQ(r.corps, R"({"python":"Python 3.11.2","images":true})");
    // The probe script is passed after -c and is recorded by the python3 script.
    EXPECT_EQ(lire_tout(home / "sonde"), kScriptSonde);
    EXPECT_EQ(kScriptSonde,
              "import PIL, playwright.sync_api as p\nwith p.sync_playwright() as w:\n  b=w.chromium.launch(); b.close()");

    // A failing probe keeps the version but reports images as false.
    code("sonde", 1);
    EXPECT_EQ(pont.appeler("verifier_outils").corps, R"({"python":"Python 3.11.2","images":false})");

    // A Python that prints its version on the error output.
    ecrire_script(bin() / "python3", "#!/bin/sh\necho ' Python 2.7.18 ' >&2\n[ \"$1\" = --version ]\n");
    EXPECT_EQ(pont.appeler("verifier_outils").corps, R"({"python":"Python 2.7.18","images":false})");
}

// derniere_ligne drops one final LF or CRLF and keeps the text after the last LF that remains. A
// lone CR stays, "a\n\n" gives an empty line, and invalid UTF-8 becomes U+FFFD.
TEST(DerniereLigne, Table) {
    struct Cas {
        std::string octets, ligne;
    } cas[] = {
        {"", ""},          {"\n", ""},         {"a\nb\n", "b"},      {"a\nb", "b"},
        {"a\r\n", "a"},    {"a\n\n", ""},      {"a\nb\r", "b\r"},    {"\xff\n", "\uFFFD"},
    };
    for (const auto& c : cas) EXPECT_EQ(derniere_ligne(c.octets), c.ligne) << c.octets;
}

}  // namespace
}  // namespace velquin::test
