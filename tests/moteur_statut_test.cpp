// Engine status, sign-out and install, with stand-in programs.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "lib/moteur/statut.hpp"
#include "moteur_support.hpp"

namespace velquin::test {
namespace {

// Tests the engine status parser and the status, sign-out and install commands through the bridge.
// The engine and curl are replaced by shell scripts in the home bin folder. appeler sends a
// command with no arguments. The install tests set the download address through
// VELQUIN_SCRIPT_CLAUDE. They check that a script runs only after a complete download, and that a
// non-HTTPS address is refused before any connection.
class StatutMoteur : public MoteurTest {
protected:
    Reponse appeler(const std::string& commande) { return pont.appeler(commande); }
};

// Only a single JSON object, with whitespace around it allowed, is read. connecte needs loggedIn
// to be the boolean true. compte is the first string among email, account and orgName, even when
// not connected. methode needs authMethod to be a string. Any other output gives installe true
// with nothing else set.
TEST(LireStatut, Table) {
    struct Cas {
        std::string sortie, reponse;
    } cas[] = {
        {R"({"loggedIn":true,"email":"a@b.fr","authMethod":"claude.ai"})",
         R"({"installe":true,"connecte":true,"compte":"a@b.fr","methode":"claude.ai"})"},
        {R"({"loggedIn":true,"email":null,"account":"Équipe","orgName":"Org"})",
         R"({"installe":true,"connecte":true,"compte":"Équipe","methode":null})"},
        {R"({"loggedIn":"true","email":3,"orgName":"Org","authMethod":7})",
         R"({"installe":true,"connecte":false,"compte":"Org","methode":null})"},
        {"  {\"loggedIn\":false}\n", R"({"installe":true,"connecte":false,"compte":null,"methode":null})"},
        {R"({"loggedIn":true} en plus)", R"({"installe":true,"connecte":false,"compte":null,"methode":null})"},
        {R"({"loggedIn":true}{"loggedIn":true})", R"({"installe":true,"connecte":false,"compte":null,"methode":null})"},
        {R"([{"loggedIn":true}])", R"({"installe":true,"connecte":false,"compte":null,"methode":null})"},
        {"", R"({"installe":true,"connecte":false,"compte":null,"methode":null})"},
        {"Not logged in", R"({"installe":true,"connecte":false,"compte":null,"methode":null})"},
    };
    for (const auto& c : cas) EXPECT_EQ(JsonOrdonne(lire_statut_claude(c.sortie)).dump(), c.reponse) << c.sortie;
}

TEST_F(StatutMoteur, StatutParLePont) {
    // Without an engine, installe is false.
    EXPECT_EQ(appeler("claude_statut").corps, R"({"installe":false,"connecte":false,"compte":null,"methode":null})");
    // The script checks it got "auth status" with a stdin that is not a terminal. Its stderr line
    // and exit code 1 are ignored.
    moteur(R"([ "$1 $2" = "auth status" ] || exit 9
[ -t 0 ] && exit 8
echo 'journal' >&2
echo '{"loggedIn":true,"email":"marie@exemple.fr","authMethod":"claude.ai"}'
exit 1
)");
    auto r = appeler("claude_statut");
    EXPECT_TRUE(r.succes);
    EXPECT_EQ(r.corps, R"({"installe":true,"connecte":true,"compte":"marie@exemple.fr","methode":"claude.ai"})");
}

// Without an engine, sign-out answers the not-installed text. With one, it runs "auth logout" and
// succeeds despite exit code 4.
TEST_F(StatutMoteur, Deconnexion) {
    auto r = appeler("claude_deconnexion");
    EXPECT_EQ(r.corps, "Claude n'est pas installé.");
    moteur("printf '%s ' \"$@\" > \"$HOME/appel\"; exit 4\n");
    r = appeler("claude_deconnexion");
    EXPECT_TRUE(r.succes);
    EXPECT_EQ(r.corps, "null");
    EXPECT_EQ(lire_tout(home / "appel"), "auth logout ");
}

// A stand-in curl (found first, in ~/.local/bin) that records its arguments,
// writes `script` to its -o file and exits with `code`.
void faux_curl(const std::filesystem::path& bin, const std::string& script, int code) {
    // The script is stored two folders above bin, which is the home folder when bin is
    // ~/.local/bin.
    ecrire_tout(bin.parent_path().parent_path() / "script_servi", script);
    // Takes the value after the last -o as the output file.
    ecrire_script(bin / "curl", R"SH(#!/bin/bash
printf '%s\n' "$@" > "$HOME/curl_args"
while [ $# -gt 0 ]; do [ "$1" = "-o" ] && sortie="$2"; shift; done
cat "$HOME/script_servi" > "$sortie"
exit )SH" + std::to_string(code) + "\n");
}

// Success needs the downloaded script to run and the engine to exist afterwards.
TEST_F(StatutMoteur, InstallationTelechargeEntierementPuisExecute) {
    Variable adresse("VELQUIN_SCRIPT_CLAUDE", "https://exemple.test/install.sh");
    const std::string installe = R"(mkdir -p "$HOME/.local/bin"
printf '#!/bin/sh\n' > "$HOME/.local/bin/claude"; chmod +x "$HOME/.local/bin/claude"
)";
    faux_curl(bin(), installe, 0);
    auto r = appeler("claude_installer");
    EXPECT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(r.corps, "null");
    EXPECT_TRUE(std::filesystem::exists(bin() / "claude"));
    auto args = lire_tout(home / "curl_args");
    // The curl arguments restrict the download and its redirects to HTTPS, require TLS 1.2 or
    // later, and write the script to a file.
    EXPECT_NE(args.find("--proto\n=https\n--proto-redir\n=https\n--tlsv1.2\n-fsSL\n-o\n"), std::string::npos) << args;
    // "--" comes before the address, so the address cannot be read as an option.
    EXPECT_TRUE(args.ends_with("--\nhttps://exemple.test/install.sh\n")) << args;
}

TEST_F(StatutMoteur, InstallationEchouee) {
    // A download cut short is never run.
    faux_curl(bin(), "touch \"$HOME/execute\"\n", 18);
    EXPECT_EQ(appeler("claude_installer").corps, "L'installation n'a pas abouti.");
    EXPECT_FALSE(std::filesystem::exists(home / "execute"));

    // A script that succeeds without installing the engine.
    faux_curl(bin(), "touch \"$HOME/execute\"\n", 0);
    EXPECT_EQ(appeler("claude_installer").corps, "L'installation n'a pas abouti.");
    EXPECT_TRUE(std::filesystem::exists(home / "execute"));

    // A script that fails.
    faux_curl(bin(), "mkdir -p \"$HOME/.local/bin\"; touch \"$HOME/.local/bin/claude\"; exit 2\n", 0);
    EXPECT_EQ(appeler("claude_installer").corps, "L'installation n'a pas abouti.");
}

TEST_F(StatutMoteur, InstallationRefuseUneAdresseNonHttps) {
    // A plain-HTTP server on loopback that would serve a script: the real
    // curl refuses the protocol and never connects.
    int serveur = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(::bind(serveur, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(serveur, 4), 0);
    ASSERT_EQ(::getsockname(serveur, reinterpret_cast<sockaddr*>(&a), &n), 0);
    std::atomic<bool> connecte{false}, fini{false};
    std::thread fil([&] {
        pollfd p{serveur, POLLIN, 0};
        // Polls every 50 ms until a connection comes in or the test sets fini.
        while (!fini && ::poll(&p, 1, 50) == 0) {
        }
        if (fini) return;
        connecte = true;
        int c = ::accept4(serveur, nullptr, nullptr, SOCK_CLOEXEC);
        std::string reponse = "HTTP/1.0 200 OK\r\nContent-Length: 21\r\n\r\ntouch \"$HOME/execute\"\n";
        (void)!::write(c, reponse.data(), reponse.size());
        ::close(c);
    });
    Variable adresse("VELQUIN_SCRIPT_CLAUDE", "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/install.sh");
    EXPECT_EQ(appeler("claude_installer").corps, "L'installation n'a pas abouti.");
    fini = true;
    fil.join();
    ::close(serveur);
    // curl refused the http address before connecting, so the server never saw a client.
    EXPECT_FALSE(connecte);
    EXPECT_FALSE(std::filesystem::exists(home / "execute"));
}

}  // namespace
}  // namespace velquin::test
