/*
 * Runs imap_scripte.py as a child process, driven by a scenario file in a fresh temporary folder,
 * and learns its port from the first line the child prints. On destruction it kills the child and
 * removes the folder. port() is only meaningful once the constructor has returned. journal() reads
 * the file the script writes received lines into, so it shows whatever has been written up to that
 * moment.
 */
#include "serveur_scripte.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/systeme/processus.hpp"
#include "serveurs.hpp"

namespace velquin::test::mail {

namespace fs = std::filesystem;

// The scenario is taken by value so that missing "cert" and "key" entries can be filled in before
// it is written. Throws when the folder, the child or its port line cannot be obtained.
ServeurImapScripte::ServeurImapScripte(nlohmann::json scenario) {
    const auto& c = certificats();
    if (!scenario.contains("cert")) scenario["cert"] = c.serveur.string();
    if (!scenario.contains("key")) scenario["key"] = c.serveur_cle.string();
    const char* tmp = std::getenv("TMPDIR");
    std::string modele = std::string(tmp && *tmp ? tmp : "/tmp") + "/velquin-imap-scripte-XXXXXX";
    if (!::mkdtemp(modele.data())) throw std::runtime_error("mkdtemp failed");
    dossier_ = modele;
    std::ofstream(dossier_ / "scenario.json") << scenario.dump();
    CommandeEnfant cmd;
    cmd.programme = VELQUIN_PYTHON_MAIL;
    cmd.arg(std::string(VELQUIN_DOSSIER_MAIL) + "/imap_scripte.py")
        .arg((dossier_ / "scenario.json").string())
        .arg((dossier_ / "journal").string());
    // The whole current environment is copied into the child one variable at a time, each entry
    // split at its first '='.
    for (char** e = environ; *e; ++e) {
        const std::string v(*e);
        const auto egal = v.find('=');
        if (egal != std::string::npos) cmd.variable(v.substr(0, egal), v.substr(egal + 1));
    }
    cmd.entree = Canal::nul;
    cmd.sortie = Canal::tube;
    auto enfant = demarrer_enfant(cmd);
    if (!enfant) throw std::runtime_error("scripted server: " + enfant.texte_erreur());
    pid_ = enfant->pid;
    // lancer.sh stops it should this process die first.
    if (const char* pids = std::getenv("VELQUIN_MAIL_PIDS"))
        std::ofstream(fs::path(pids) / ("imap-scripte-" + std::to_string(pid_) + ".pid")) << pid_;
    // The first line of its output is the port.
    std::string ligne;
    pollfd p{enfant->sortie.get(), POLLIN, 0};
    // Reads until a newline has arrived. Each wait lasts at most ten seconds, and a poll timeout
    // or end of output ends the loop early.
    while (ligne.find('\n') == std::string::npos) {
        if (::poll(&p, 1, 10'000) <= 0) break;
        char buf[64];
        const ssize_t n = ::read(enfant->sortie.get(), buf, sizeof buf);
        if (n <= 0) break;
        ligne.append(buf, static_cast<std::size_t>(n));
    }
    if (ligne.find('\n') == std::string::npos) {
        ::kill(pid_, SIGKILL);
        (void)attendre_fin(pid_);  // reaped; its status does not matter
        throw std::runtime_error("scripted server did not start");
    }
    // std::stoi reads the leading digits and ignores the newline, so "54321\n" gives port 54321.
    port_ = static_cast<std::uint16_t>(std::stoi(ligne));
}

// The error_code overload of remove_all swallows removal failures, so the destructor never throws
// while cleaning up.
ServeurImapScripte::~ServeurImapScripte() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        (void)attendre_fin(pid_);  // reaped; its status does not matter
        if (const char* pids = std::getenv("VELQUIN_MAIL_PIDS"))
            ::unlink((fs::path(pids) / ("imap-scripte-" + std::to_string(pid_) + ".pid")).c_str());
    }
    std::error_code ec;
    fs::remove_all(dossier_, ec);
}

std::string ServeurImapScripte::journal() const {
    std::ifstream f(dossier_ / "journal", std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace velquin::test::mail
