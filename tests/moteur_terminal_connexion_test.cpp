// The engine login through a real pseudo-terminal, with a stand-in engine.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "lib/moteur/terminal_connexion.hpp"
#include "lib/systeme/fils.hpp"
#include "moteur_support.hpp"

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

// Inherits the temporary home and bridge, and the end-of-test checks that no engine thread or
// zombie child remains.
class TerminalConnexion : public MoteurTest {};

const std::string kAdresse = "https://claude.ai/oauth/authorize?client_id=velquin&state=xyz";

TEST_F(TerminalConnexion, ParcoursComplet) {
    // The address comes in two pieces, wrapped in colour sequences and
    // followed by a carriage return; the prompt comes later.
    moteur(R"SH([ "$1 $2" = "auth login" ] || exit 9
printf '\033]0;Claude\007Ouverture du navigateur\r\n'
printf '\033[1mVisite : \033[36mhttps://claude.ai/oauth/'
sleep 0.2
printf 'authorize?client_id=velquin&state=xyz\033[0m\r\n'
sleep 0.2
printf 'Paste code here if prompted > '
IFS= read -r recu
printf '%s|%s|%s|%s|%s\n' "$recu" "$TERM" "$PWD" "$(stty size)" "${CLAUDE_CODE_ENTRYPOINT-retirée}" > "$HOME/recu"
printf 'Code again\n'
[ "$recu" = "ABC-123" ]
)SH");
    // The script prints "retirée" only if the variable is unset, so the expected output shows that
    // the login removes it from the child's environment.
    Variable marque("CLAUDE_CODE_ENTRYPOINT", "cli");
    // The call returns null at once; the address and the prompt arrive later as events.
    auto r = pont.appeler("claude_connexion");
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(r.corps, "null");
    ASSERT_TRUE(pont.application().attendre("claude-login-code"));
    // The two printed pieces, with their colour sequences removed and joined, must equal kAdresse,
    // sent once as a JSON string.
    EXPECT_EQ(charges(pont.application(), "claude-login-url"), std::vector<std::string>{Json(kAdresse).dump()});

    // The code is padded with spaces and a newline. The script exits 0 only if its line equals
    // ABC-123, so the end event is true only when the code was trimmed.
    r = pont.appeler("claude_code", {{"code", "  ABC-123 \n"}});
    EXPECT_TRUE(r.succes) << r.corps;
    ASSERT_TRUE(pont.application().attendre("claude-login-fin"));
    ASSERT_TRUE(attendre_fils(20s));
    // The script's record shows TERM set to xterm-256color, the working directory set to the home,
    // and a terminal of 50 rows by 1000 columns.
    EXPECT_EQ(lire_tout(home / "recu"), "ABC-123|xterm-256color|" + home.chemin().string() + "|50 1000|retirée\n");

    std::vector<std::string> noms;
    for (const auto& e : pont.application().evenements()) noms.push_back(e.nom);
    // The three events arrive once each and in this order.
    EXPECT_EQ(noms, (std::vector<std::string>{"claude-login-url", "claude-login-code", "claude-login-fin"}));
    EXPECT_EQ(charges(pont.application(), "claude-login-code"), std::vector<std::string>{"null"});
    EXPECT_EQ(charges(pont.application(), "claude-login-fin"), std::vector<std::string>{"true"});
    // The writer stays after the end.
    EXPECT_TRUE(pont.etat().saisie_connexion->valeur.has_value());
}

// A program that exits with status 1 before printing an address gives one false end event and no
// address event.
TEST_F(TerminalConnexion, EchecDuProgrammeDeConnexion) {
    moteur("printf 'Erreur réseau\\n'; exit 1\n");
    ASSERT_TRUE(pont.appeler("claude_connexion").succes);
    ASSERT_TRUE(pont.application().attendre("claude-login-fin"));
    EXPECT_EQ(charges(pont.application(), "claude-login-fin"), std::vector<std::string>{"false"});
    EXPECT_TRUE(charges(pont.application(), "claude-login-url").empty());

    // A login killed by a signal is a failure too.
    moteur("kill -9 $$\n");
    // kill -9 $$ kills the bash running the script, so it ends by signal rather than by exit
    // status; a second false is appended after the first.
    ASSERT_TRUE(pont.appeler("claude_connexion").succes);
    ASSERT_TRUE(attendre_fils(20s));
    EXPECT_EQ(charges(pont.application(), "claude-login-fin"), (std::vector<std::string>{"false", "false"}));
}

TEST_F(TerminalConnexion, SansMoteurNiTerminal) {
    // With no engine program installed, the login fails with a message. A code sent with no login
    // writer gets the expired message.
    auto r = pont.appeler("claude_connexion");
    EXPECT_FALSE(r.succes);
    EXPECT_EQ(r.corps, "Claude n'est pas installé sur cet ordinateur.");
    r = pont.appeler("claude_code", {{"code", "x"}});
    EXPECT_FALSE(r.succes);
    EXPECT_EQ(r.corps, "Relance la connexion : elle a expiré.");

    ecrire_script(bin() / "claude", "#!/bin/bash\n");
    ::chmod((bin() / "claude").c_str(), 0644);
    // The file exists but has mode 0644, so starting it fails with EACCES. The text carries the
    // system message and number, and no writer is kept.
    r = pont.appeler("claude_connexion");
    EXPECT_EQ(r.corps, "Impossible de lancer le moteur de création : Permission denied (os error 13)");
    EXPECT_FALSE(pont.etat().saisie_connexion->valeur.has_value());
}

TEST_F(TerminalConnexion, CodePuisRetourChariotApresLeDelai) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // A pipe takes the place of the terminal writer, so the test reads exactly the bytes sent and
    // times the carriage return.
    pont.etat().saisie_connexion->valeur = SaisieTerminal{Descripteur(p[1])};
    std::string recu;
    std::chrono::steady_clock::duration ecart{};
    auto debut = std::chrono::steady_clock::now();
    std::thread lecteur([&] {
        char c;
        while (::read(p[0], &c, 1) == 1) {
            recu += c;
            if (c == '\r') ecart = std::chrono::steady_clock::now() - debut;
        }
    });
    // The leading space and tab and the trailing no-break space and newline are trimmed. The code
    // goes first, and '\r' follows only after DELAI_CODE.
    auto r = pont.appeler("claude_code", {{"code", " \t4F2-9Z\u00a0\n"}});
    EXPECT_EQ(r.corps, "null");
    // The reader stops only when read no longer returns a byte, so the writer is dropped before
    // the join.
    pont.etat().saisie_connexion->valeur.reset();
    lecteur.join();
    ::close(p[0]);
    EXPECT_EQ(recu, "4F2-9Z\r");
    EXPECT_GE(ecart, DELAI_CODE);

    // A writer whose reader is gone: the write's own error.
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);
    pont.etat().saisie_connexion->valeur = SaisieTerminal{Descripteur(p[1])};
    ::signal(SIGPIPE, SIG_IGN);
    r = pont.appeler("claude_code", {{"code", "x"}});
    EXPECT_FALSE(r.succes);
    EXPECT_EQ(r.corps, "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace velquin::test
