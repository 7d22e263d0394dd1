// Creation runs through the bridge, with a stand-in engine in a temporary home.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "lib/fichiers/chemins.hpp"
#include "lib/moteur/environnement.hpp"
#include "lib/systeme/fils.hpp"
#include "lib/moteur/lancements.hpp"
#include "moteur_support.hpp"

namespace velquin::test {
namespace {

// Tests engine runs started through the bridge. moteur() places a shell script as the engine in
// the home folder, and that script records its arguments, environment and working folder for the
// test to read back. lancer starts a run and returns its id. Each output line then comes as a
// claude-evt or claude-err event, and one claude-fin event carries the exit code. Call fin before
// reading a run's lines, because it waits for the background readers to end. The last tests check
// the order in which the engine and other executables are looked up.
class Lancements : public MoteurTest {
protected:
    // By default the run targets brand Maison. The reply body is the run id as a JSON string.
    std::string lancer(const Json& args = {{"marque", "Maison"}, {"message", "Bonjour"}}) {
        auto r = pont.appeler("lancer", args);
        EXPECT_TRUE(r.succes) << r.corps;
        return Json::parse(r.corps).get<std::string>();
    }

    // The `ligne` of every event of that name for one run.
    std::vector<std::string> lignes(const std::string& nom, const std::string& run) {
        std::vector<std::string> v;
        for (const auto& c : charges(pont.application(), nom)) {
            auto j = Json::parse(c);
            // Every payload must start with the run key, so the id is written first in each event.
            EXPECT_EQ(c.substr(0, 7), R"({"run":)");
            if (j["run"] == run) v.push_back(j["ligne"].get<std::string>());
        }
        return v;
    }

    // Waits for the run's readers to end and answers its "claude-fin" line.
    std::string fin(const std::string& run) {
        // Waits up to 20 seconds for the background threads and expects exactly one fin event.
        // When there is none it returns "?", so later comparisons fail instead of indexing an
        // empty vector.
        EXPECT_TRUE(attendre_fils(std::chrono::seconds(20)));
        auto f = lignes("claude-fin", run);
        EXPECT_EQ(f.size(), 1u);
        return f.empty() ? "?" : f[0];
    }

    std::filesystem::path marque() const { return home / "Documents/Pelmora/marques/Maison"; }
};

// Splits a file on NUL bytes, as written by printf '%s\0' and env -0. Text after the last NUL is
// dropped; both writers end every entry with a NUL.
std::vector<std::string> lire_nul(const std::filesystem::path& p) {
    std::vector<std::string> v;
    std::string tout = lire_tout(p), courant;
    for (char c : tout) {
        if (c == '\0') {
            v.push_back(courant);
            courant.clear();
        } else {
            courant += c;
        }
    }
    return v;
}

// Matching is case-sensitive. Four names match exactly, and two prefixes match as shown.
// "CLAUDE_CODE" without the underscore, and names that only contain a match, do not.
TEST(VariablesClaude, NomsReconnus) {
    struct Cas {
        const char* nom;
        bool marque;
    } cas[] = {{"CLAUDECODE", true},         {"CLAUDE_PID", true},      {"CLAUDE_EFFORT", true},
               {"ANTHROPIC_BASE_URL", true}, {"CLAUDE_CODE_", true},    {"CLAUDE_CODE_ENTRYPOINT", true},
               {"CLAUDE_AGENT_SDK", true},   {"CLAUDE_AGENT_SDK_X", true}, {"CLAUDE_CODEX", false},
               {"claudecode", false},        {"CLAUDE_CODE", false},    {"CLAUDE", false},
               {"ANTHROPIC_API_KEY", false}, {"XCLAUDECODE", false}};
    for (const auto& c : cas) EXPECT_EQ(est_variable_claude(c.nom), c.marque) << c.nom;
}

TEST_F(Lancements, LigneDeCommandeEnvironnementEtDossier) {
    // Records argv separated by NUL bytes, the environment, the working folder, whether stdin is a
    // terminal and what stdin holds, then prints one result line.
    moteur(R"(printf '%s\0' "$@" > "$HOME/args"
env -0 > "$HOME/env"
pwd > "$HOME/pwd"
[ -t 0 ] && echo tty > "$HOME/stdin"; cat > "$HOME/stdin_lu"
echo '{"type":"result"}'
)");
    // Seven of these nine names match est_variable_claude; v6 and v7 only look alike.
    Variable v1("CLAUDE_CODE_ENTRYPOINT", "cli"), v2("CLAUDE_CODE_", "x"), v3("CLAUDE_AGENT_SDK", "1"),
        v4("CLAUDECODE", "1"), v5("ANTHROPIC_BASE_URL", "http://x"), v6("CLAUDE_CODEX", "reste"),
        v7("claudecode", "reste"), v8("CLAUDE_PID", "1"), v9("CLAUDE_EFFORT", "high");
    EXPECT_EQ(variables_claude_heritees().size(), 7u);

    struct Cas {
        Json args;
        std::optional<std::string> reprise;
    } cas[] = {
        {{{"marque", "Maison"}, {"message", "un « brief » ; $(rm -rf /)\n"}, {"session", nullptr}}, std::nullopt},
        {{{"marque", "Maison"}, {"message", "un « brief » ; $(rm -rf /)\n"}}, std::nullopt},
        {{{"marque", "Maison"}, {"message", "un « brief » ; $(rm -rf /)\n"}, {"session", ""}}, std::nullopt},
        {{{"marque", "Maison"}, {"message", "un « brief » ; $(rm -rf /)\n"}, {"session", "abc 'def'"}}, "abc 'def'"},
    };
    for (const auto& c : cas) {
        // The message holds shell metacharacters. It must reach the engine as one argument,
        // untouched.
        std::string run = lancer(c.args);
        EXPECT_EQ(fin(run), "0");
        EXPECT_EQ(lignes("claude-evt", run), std::vector<std::string>{R"({"type":"result"})"});

        auto args = lire_nul(home / "args");
        auto attendu = arguments_moteur("un « brief » ; $(rm -rf /)\n", c.reprise);
        EXPECT_EQ(args, attendu);
        // Resuming adds two arguments at the end: "--resume" at index 20 and the session at 21.
        ASSERT_EQ(args.size(), c.reprise ? 22u : 20u);
        EXPECT_EQ(args[6], systeme_moteur);
        if (c.reprise) EXPECT_EQ(args[20], "--resume");

        auto env = lire_nul(home / "env");
        auto a = [&](const std::string& entree) { return std::find(env.begin(), env.end(), entree) != env.end(); };
        // PATH is replaced by chemin_etendu, PLM_SORTIES points at the brand's sorties folder, and
        // HOME and the look-alike names pass through.
        EXPECT_TRUE(a("PATH=" + chemin_etendu()));
        EXPECT_TRUE(a("PLM_SORTIES=" + (marque() / "sorties").string()));
        EXPECT_TRUE(a("CLAUDE_CODEX=reste"));
        EXPECT_TRUE(a("claudecode=reste"));
        EXPECT_TRUE(a("HOME=" + home.chemin().string()));
        // No variable that matches the rule reaches the engine.
        for (const auto& e : env)
            EXPECT_FALSE(est_variable_claude(e.substr(0, e.find('=')))) << e;
        // The engine runs inside the brand folder.
        EXPECT_EQ(lire_tout(home / "pwd"), marque().string() + "\n");
        // stdin is neither a terminal nor has any content, so the engine cannot wait on input.
        EXPECT_FALSE(std::filesystem::exists(home / "stdin"));
        EXPECT_EQ(lire_tout(home / "stdin_lu"), "");
    }
    for (const char* sous : {"posts", "uploads", "sorties"})
        EXPECT_TRUE(std::filesystem::is_directory(marque() / sous)) << sous;
}

// Both output streams are split on LF. A CR just before an LF is dropped, a lone CR is kept, empty
// lines are kept, a last line without LF is still sent, and there is no length limit.
TEST_F(Lancements, DecoupageDesLignes) {
    std::string longue(100'000, 'x');
    // Lines of every length up to 300, so that they straddle the reads at
    // every offset, with bytes the event's JSON must escape.
    std::string suite;
    std::vector<std::string> lignes_suite;
    for (int i = 0; i < 600; ++i) {
        // Line i holds its number, a quote, "é", a backslash, a tab and i % 300 letters q.
        std::string l = std::to_string(i) + " \"é\\\t" + std::string(i % 300, 'q');
        suite += l + "\n";
        lignes_suite.push_back(l);
    }
    struct Cas {
        std::string octets;
        std::vector<std::string> lignes;
    } cas[] = {
        {"a\r\nb\n", {"a", "b"}},
        {"a\rb", {"a\rb"}},
        {"\n\nc", {"", "", "c"}},
        {longue + "\n" + "fin", {longue, "fin"}},
        {suite, lignes_suite},
        {"é\n\xff\nplus tard\n", {"é"}},  // an invalid line ends the reader
    };
    for (const auto& c : cas) {
        ecrire_tout(home / "octets", c.octets);
        ecrire_tout(home / "octets_err", c.octets);
        // The same bytes go to stdout and stderr, so the two readers must split them the same way.
        moteur("cat \"$HOME/octets\"; cat \"$HOME/octets_err\" >&2\n");
        std::string run = lancer();
        fin(run);
        EXPECT_EQ(lignes("claude-evt", run), c.lignes);
        EXPECT_EQ(lignes("claude-err", run), c.lignes);
    }
}

TEST_F(Lancements, CodeDeSortieEtArret) {
    moteur("echo un; exit 3\n");
    std::string run = lancer();
    // The fin line carries the engine's exit code, and a finished run leaves the lancements table.
    EXPECT_EQ(fin(run), "3");
    EXPECT_TRUE(pont.etat().lancements->valeur.empty());

    // exec makes sleep the engine process itself, so the run stays alive until it is stopped.
    moteur("echo pret; exec sleep 60\n");
    run = lancer();
    EXPECT_EQ(pont.etat().lancements->valeur.count(run), 1u);
    auto r = pont.appeler("arreter", {{"run", run}});
    EXPECT_TRUE(r.succes);
    EXPECT_EQ(r.corps, "null");
    // arreter answers null for a run already stopped and for an unknown id.
    EXPECT_EQ(pont.appeler("arreter", {{"run", run}}).corps, "null");
    EXPECT_EQ(pont.appeler("arreter", {{"run", "inconnu"}}).corps, "null");
    // A run ended by arreter gives an empty fin line.
    EXPECT_EQ(fin(run), "");
    EXPECT_EQ(pont.appeler("arreter", {{"run", run}}).corps, "null");
    EXPECT_TRUE(pont.etat().lancements->valeur.empty());
}

// Each failure comes back in the reply body, and none leaves a run or an event behind.
TEST_F(Lancements, Echecs) {
    auto erreur = [&](const Json& args) {
        auto r = pont.appeler("lancer", args);
        EXPECT_FALSE(r.succes);
        return r.corps;
    };
    Json ok = {{"marque", "Maison"}, {"message", "m"}};
    // No engine has been placed yet.
    EXPECT_EQ(erreur(ok), "Claude n'est pas installé.");

    moteur("echo x\n");
    EXPECT_EQ(erreur({{"marque", "../x"}, {"message", "m"}}), "Marque invalide");
    // An invalid name creates nothing, not even Documents.
    EXPECT_FALSE(std::filesystem::exists(home / "Documents"));
    auto autre = home / "Documents/Pelmora/marques/Autre";
    std::filesystem::create_directories(autre);
    ecrire_tout(autre / "posts", "un fichier");
    // posts is a plain file, so creating that folder fails with the EEXIST text, and uploads is
    // not attempted after it.
    EXPECT_EQ(erreur({{"marque", "Autre"}, {"message", "m"}}), "File exists (os error 17)");
    EXPECT_FALSE(std::filesystem::exists(autre / "uploads"));
    EXPECT_EQ(erreur({{"message", "m"}}),
              "invalid args `marque` for command `lancer`: command lancer missing required key marque");
    EXPECT_TRUE(erreur({{"marque", "Maison"}, {"message", "m"}, {"session", 3}})
                    .starts_with("invalid args `session` for command `lancer`: invalid type"));
    // A NUL byte cannot reach the system: nothing is created, nothing runs.
    EXPECT_EQ(erreur({{"marque", std::string("Mai\0son", 7)}, {"message", "m"}}), "Invalid argument (os error 22)");
    EXPECT_FALSE(std::filesystem::exists(autre.parent_path() / "Mai"));
    // A NUL in the message or the session fails at launch, after the brand folders passed their
    // checks.
    EXPECT_EQ(erreur({{"marque", "Maison"}, {"message", std::string("a\0b", 3)}}),
              "Impossible de lancer le moteur de création : Invalid argument (os error 22)");
    EXPECT_EQ(erreur({{"marque", "Maison"}, {"message", "m"}, {"session", std::string("s\0t", 3)}}),
              "Impossible de lancer le moteur de création : Invalid argument (os error 22)");
    // A candidate that exists but cannot run.
    ecrire_script(bin() / "claude", "#!/bin/bash\n");
    ::chmod((bin() / "claude").c_str(), 0644);
    // An engine that exists but cannot be executed is reported, not skipped.
    EXPECT_EQ(erreur(ok), "Impossible de lancer le moteur de création : Permission denied (os error 13)");
    EXPECT_TRUE(pont.etat().lancements->valeur.empty());
    EXPECT_TRUE(pont.application().evenements().empty());
}

// bin()'s folder comes before ~/.npm-global/bin on the search path.
TEST_F(Lancements, OrdreDesCandidats) {
    // ~/.claude/local/claude comes before the search path; a folder counts.
    std::filesystem::create_directories(home / ".claude/local/claude");
    ecrire_script(home / ".npm-global/bin/claude", "#!/bin/bash\n");
    EXPECT_EQ(trouver_claude(), home / ".claude/local/claude");
    std::filesystem::remove(home / ".claude/local/claude");
    EXPECT_EQ(trouver_claude(), home / ".npm-global/bin/claude");
    ecrire_script(bin() / "claude", "#!/bin/bash\n");
    EXPECT_EQ(trouver_claude(), bin() / "claude");
}

// Entries are split on colons. Empty entries, directories and non-executable files are skipped,
// and the first executable match wins, so c comes before d. No match gives nullopt.
TEST(ChercherExecutable, PasseLesEntreesVidesLesDossiersEtLesNonExecutables) {
    DossierTemporaire d;
    std::filesystem::create_directories(d / "a/outil");
    ecrire_script(d / "b/outil", "#!/bin/sh\n");
    ::chmod((d / "b/outil").c_str(), 0644);
    ecrire_script(d / "c/outil", "#!/bin/sh\n");
    ecrire_script(d / "d/outil", "#!/bin/sh\n");
    std::string chemin = ":" + (d / "a").string() + "::" + (d / "b").string() + ":" + (d / "c").string() + ":" +
                         (d / "d").string();
    EXPECT_EQ(chercher_executable("outil", chemin), d / "c/outil");
    EXPECT_EQ(chercher_executable("absent", chemin), std::nullopt);
}

}  // namespace
}  // namespace velquin::test
