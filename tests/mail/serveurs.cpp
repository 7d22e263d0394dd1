/*
 * Provides the servers the mail tests run against: a per-process test certificate authority, a
 * Dovecot IMAP server in a temporary folder, a Python SMTP server that stores what it receives,
 * and a gnome-keyring Secret Service. Each server is a child process started by lancer in its own
 * process group, noted in the pid folder when one is configured, and stopped by arreter. Servers
 * listen on loopback ports picked by port_libre and retry when those turn out to be taken.
 * Requests and results pass to and from the Python helpers as JSON, with message bytes
 * base64-encoded. The server constructors call certificats() first, so the certificate files exist
 * before any configuration names them.
 */
#include "serveurs.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "lib/texte/base64.hpp"

#ifndef VELQUIN_PYTHON_MAIL
#define VELQUIN_PYTHON_MAIL "/usr/bin/python3"
#endif
#ifndef VELQUIN_DOSSIER_MAIL
#error "VELQUIN_DOSSIER_MAIL must name tests/mail"
#endif

namespace velquin::test::mail {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Every failure in this file surfaces as std::runtime_error carrying this text.
[[noreturn]] void echouer(const std::string& texte) { throw std::runtime_error(texte); }

// A missing or unreadable file gives an empty string, not an error. Dovecot's destructor relies on
// this when no master.pid was ever written.
std::string lire_fichier(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// trunc replaces any earlier content. The stream state is checked after the write, so a missing
// folder or a failed write throws.
void ecrire_fichier(const fs::path& p, const std::string& contenu) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << contenu;
    if (!f) echouer("cannot write " + p.string());
}

// mkdtemp replaces the six X characters with a unique suffix and creates the folder with
// owner-only permissions. This is why callers chmod the folder when another user must enter it.
fs::path dossier_temporaire(const std::string& prefixe) {
    std::string modele = (fs::temp_directory_path() / (prefixe + "-XXXXXX")).string();
    if (::mkdtemp(modele.data()) == nullptr) echouer("mkdtemp: " + std::string(std::strerror(errno)));
    return modele;
}

std::string encoder(const std::string& octets) {
    return base64_encoder(std::string_view(octets));
}

// Invalid base64 throws with the decoder's message instead of returning partial bytes.
std::string decoder(const std::string& texte) {
    auto r = base64_decoder(texte);
    if (!r) echouer("base64: " + r.texte_erreur());
    return std::string(r->begin(), r->end());
}

// A free loopback port: bound to 0, read, released. Another process may take
// it before the server binds it; callers retry when their server can't bind.
std::uint16_t port_libre() {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    // Binding port 0 lets the kernel choose. getsockname reads the chosen port back in network
    // byte order, hence ntohs on return.
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        ::close(s);
        echouer("no free port");
    }
    ::close(s);
    return ntohs(a.sin_port);
}

bool port_ouvert(std::uint16_t port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// ---- Child processes ----

// Servers note their pid where tests/mail/lancer.sh looks after the run.
fs::path fichier_pid(pid_t pid) {
    // An unset or empty VELQUIN_MAIL_PIDS gives an empty path, which turns noter_pid and
    // oublier_pid into no-ops.
    const char* d = std::getenv("VELQUIN_MAIL_PIDS");
    if (d == nullptr || *d == '\0') return {};
    return fs::path(d) / (std::to_string(pid) + ".pid");
}

void noter_pid(pid_t pid) {
    if (auto f = fichier_pid(pid); !f.empty()) {
        std::ofstream(f) << pid << "\n";
    }
}

void oublier_pid(pid_t pid) {
    std::error_code ec;
    if (auto f = fichier_pid(pid); !f.empty()) fs::remove(f, ec);
}

struct Enfant {
    pid_t pid = -1;
    int sortie = -1;  // its standard output, when asked for
};

// Starts a program; it dies with the thread that started it (PDEATHSIG), so
// a crashed test leaves no server behind.
Enfant lancer(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              bool capturer_sortie, const std::optional<std::string>& entree = std::nullopt) {
    // The pipes are close-on-exec, so the parent's ends never reach the executed program. The ends
    // the child needs survive exec because dup2 clears that flag on the copies.
    int tube_sortie[2] = {-1, -1}, tube_entree[2] = {-1, -1};
    if (capturer_sortie && ::pipe2(tube_sortie, O_CLOEXEC) != 0) echouer("pipe");
    if (entree && ::pipe2(tube_entree, O_CLOEXEC) != 0) echouer("pipe");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The parent pid is read before fork. If the parent died before PDEATHSIG took effect, the
    // child sees a different parent and exits with status 127 instead of running orphaned.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) echouer("fork");
    // In the child, setpgid makes it lead its own group, so arreter can signal the whole group
    // through a negative pid.
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::setpgid(0, 0);
        // Entries in env override inherited variables of the same name; all other variables are
        // inherited unchanged.
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        if (capturer_sortie) ::dup2(tube_sortie[1], 1);
        // Without given input, standard input is /dev/null, so a program that reads it sees end of
        // file instead of waiting.
        if (entree) ::dup2(tube_entree[0], 0);
        else {
            int nul = ::open("/dev/null", O_RDONLY);
            ::dup2(nul, 0);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // e.sortie stays -1 unless the output is captured.
    Enfant e{pid, -1};
    if (capturer_sortie) {
        ::close(tube_sortie[1]);
        e.sortie = tube_sortie[0];
    }
    // The whole input is written and the write end closed before returning, so the child sees end
    // of file after the last byte. Input larger than the pipe buffer only goes through while the
    // child keeps reading.
    if (entree) {
        ::close(tube_entree[0]);
        std::size_t fait = 0;
        while (fait < entree->size()) {
            auto n = ::write(tube_entree[1], entree->data() + fait, entree->size() - fait);
            if (n <= 0) break;
            fait += static_cast<std::size_t>(n);
        }
        ::close(tube_entree[1]);
    }
    return e;
}

// waitpid with WNOHANG returns 0 while the child still runs. Once the child has exited, this call
// reaps it.
bool vivant(pid_t pid) {
    int statut;
    return ::waitpid(pid, &statut, WNOHANG) == 0;
}

// Stops a child and every process of its group (each child leads one).
void arreter(pid_t pid) {
    // A pid of -1 or 0 means nothing was started, which lets destructors call this without
    // checking.
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    int statut;
    // Waits up to 200 × 25 ms = 5 s for the child to exit after SIGTERM. After that it sends
    // SIGKILL to the group and the child, then blocks until the child is reaped.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, &statut, WNOHANG) != 0) {
            oublier_pid(pid);
            return;
        }
        std::this_thread::sleep_for(25ms);
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &statut, 0);
    oublier_pid(pid);
}

// Runs a program to its end; its exit status and standard output.
std::pair<int, std::string> executer(const std::vector<std::string>& argv,
                                     const std::map<std::string, std::string>& env = {},
                                     const std::optional<std::string>& entree = std::nullopt) {
    // Output is read to end of file before waitpid, so a child that fills the pipe cannot block
    // forever against the wait.
    auto e = lancer(argv, env, true, entree);
    std::string sortie;
    char tampon[4096];
    for (;;) {
        auto n = ::read(e.sortie, tampon, sizeof tampon);
        if (n > 0) sortie.append(tampon, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(e.sortie);
    int statut = 0;
    ::waitpid(e.pid, &statut, 0);
    // A child ended by a signal reports -1 instead of an exit code.
    return {WIFEXITED(statut) ? WEXITSTATUS(statut) : -1, sortie};
}

// Reads one line from a child's output, within the delay.
std::optional<std::string> lire_ligne(int fd, std::chrono::milliseconds delai) {
    // Reads one byte per call so that nothing after the newline is taken from the descriptor.
    // Returns nullopt on timeout, end of file or read error, dropping any partial line. Each poll
    // waits only the time left: with a 15 s delay and 11 s already spent, it waits 4000 ms.
    std::string ligne;
    auto fin = std::chrono::steady_clock::now() + delai;
    for (;;) {
        auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
        if (reste.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        // A poll that times out or is interrupted loops back, and the remaining-time check then
        // ends the wait.
        if (::poll(&p, 1, static_cast<int>(reste.count())) <= 0) continue;
        char c;
        auto n = ::read(fd, &c, 1);
        if (n <= 0) return std::nullopt;
        if (c == '\n') return ligne;
        ligne += c;
    }
}

std::string dossier_mail() { return VELQUIN_DOSSIER_MAIL; }

// Certificat::serveur, and any value the switch does not return for, maps to the main server pair.
std::pair<fs::path, fs::path> paire(Certificat c) {
    const auto& k = certificats();
    switch (c) {
        case Certificat::ailleurs: return {k.ailleurs, k.ailleurs_cle};
        case Certificat::inconnu: return {k.inconnu, k.inconnu_cle};
        case Certificat::serveur: break;
    }
    return {k.serveur, k.serveur_cle};
}

// Owns the generated certificates for the life of the process and removes their folder during
// static destruction.
struct ProprietaireCertificats {
    Certificats c;
    ~ProprietaireCertificats() {
        std::error_code ec;
        fs::remove_all(c.dossier, ec);
    }
};

}  // namespace

// ---- Certificates ----

const Certificats& certificats() {
    // The static local runs this lambda once, thread-safely, on the first call. If certificats.sh
    // fails, the exception leaves the static uninitialised and the next call tries again.
    static const ProprietaireCertificats p = [] {
        ProprietaireCertificats r;
        r.c.dossier = dossier_temporaire("velquin-ca");
        auto [statut, sortie] = executer({"sh", dossier_mail() + "/certificats.sh", r.c.dossier.string()});
        if (statut != 0) echouer("certificats.sh failed: " + sortie);
        // The file names must match what certificats.sh writes. The folder is then opened to 0755
        // so a Dovecot running as another user can read it. SSL_CERT_FILE points TLS clients that
        // honour it, in this process and in its later children, at the test authority.
        r.c.ca = r.c.dossier / "ca.pem";
        r.c.serveur = r.c.dossier / "serveur.pem";
        r.c.serveur_cle = r.c.dossier / "serveur.key";
        r.c.ailleurs = r.c.dossier / "ailleurs.pem";
        r.c.ailleurs_cle = r.c.dossier / "ailleurs.key";
        r.c.inconnu = r.c.dossier / "inconnu.pem";
        r.c.inconnu_cle = r.c.dossier / "inconnu.key";
        ::chmod(r.c.dossier.c_str(), 0755);
        ::setenv("SSL_CERT_FILE", r.c.ca.c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
        return r;
    }();
    return p.c;
}

// ---- Dovecot ----

namespace {

// Writes a dovecot.conf confined to folder d. As root, processes run as dovenull. Otherwise they
// run as the current user with its effective group id, or as "nobody" when the uid has no passwd
// entry. When port_clair is 0, ssl is required and the plain listener is given port 0; otherwise
// plaintext IMAP is accepted on port_clair as well.
std::string config_dovecot(const fs::path& d, std::uint16_t port, std::uint16_t port_clair,
                           const fs::path& cert, const fs::path& cle) {
    const bool root = ::geteuid() == 0;
    std::string utilisateur = "dovenull", groupe = "dovenull";
    if (!root) {
        passwd* pw = ::getpwuid(::geteuid());
        utilisateur = pw != nullptr ? pw->pw_name : "nobody";
        groupe = std::to_string(::getegid());
    }
    std::ostringstream c;
    c << "base_dir = " << (d / "run").string() << "\n"
      << "state_dir = " << (d / "etat").string() << "\n"
      << "log_path = " << (d / "dovecot.log").string() << "\n"
      << "protocols = imap\n"
      << "listen = 127.0.0.1\n"
      << "ssl = " << (port_clair != 0 ? "yes" : "required") << "\n"
      << "ssl_cert = <" << cert.string() << "\n"
      << "ssl_key = <" << cle.string() << "\n"
      << "ssl_dh = </usr/share/dovecot/dh.pem\n"
      << "ssl_min_protocol = TLSv1.2\n"
      << "disable_plaintext_auth = no\n"
      << "first_valid_uid = 1\n"
      << "first_valid_gid = 1\n"
      << "auth_mechanisms = plain login\n"
      << "auth_failure_delay = 0\n"
      << "mail_location = maildir:~/Maildir\n";
    if (!root) {
        c << "default_login_user = " << utilisateur << "\n"
          << "default_internal_user = " << utilisateur << "\n";
    }
    // One file per user: a passwd-file is read again at most once a second,
    // a file not yet seen is read at once.
    c << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u "
      << (d / "utilisateurs").string() << "/%u\n}\n"
      << "userdb {\n  driver = static\n  args = uid=" << utilisateur << " gid=" << groupe
      << " home=" << (d / "boites").string() << "/%u\n}\n"
      << "namespace inbox {\n  inbox = yes\n  separator = /\n";
    // Each special-use folder is created and subscribed automatically, its attribute spelled like
    // its name: Sent gets \Sent.
    for (const char* nom : {"Sent", "Trash", "Drafts", "Junk", "Archive"}) {
        c << "  mailbox " << nom << " {\n    special_use = \\" << nom << "\n    auto = subscribe\n  }\n";
    }
    c << "}\n"
      << "service imap-login {\n"
      << "  inet_listener imap {\n    port = " << port_clair << "\n  }\n"
      << "  inet_listener imaps {\n    port = " << port << "\n    ssl = yes\n  }\n"
      << "}\n"
      // No growing delay after failed logins: tests fail logins on purpose.
      << "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n";
    return c.str();
}

}  // namespace

// If demarrer throws, the folder is removed before rethrowing, because no destructor runs for an
// object whose constructor failed.
Dovecot::Dovecot(OptionsDovecot options) : options_(options) {
    certificats();
    dossier_ = dossier_temporaire("velquin-dovecot");
    ::chmod(dossier_.c_str(), 0755);
    fs::create_directories(dossier_ / "boites");
    // As root, the mailbox folder is handed to dovenull, the uid the userdb assigns, so Dovecot
    // can write mail there.
    if (::geteuid() == 0) {
        passwd* pw = ::getpwnam("dovenull");
        if (pw == nullptr) echouer("no dovenull user: is dovecot-imapd installed?");
        if (::chown((dossier_ / "boites").c_str(), pw->pw_uid, pw->pw_gid) != 0) echouer("chown");
    }
    fs::create_directories(dossier_ / "utilisateurs");
    try {
        demarrer();
    } catch (...) {
        std::error_code ec;
        fs::remove_all(dossier_, ec);
        throw;
    }
}

void Dovecot::demarrer() {
    auto [cert, cle] = paire(options_.certificat);
    // Makes up to five attempts, each with fresh ports, because a port from port_libre may be
    // taken before Dovecot binds it. A Dovecot process that exits during startup counts as such a
    // clash.
    for (int essai = 0; essai < 5; ++essai) {
        port_ = port_libre();
        port_clair_ = options_.port_clair ? port_libre() : 0;
        ecrire_fichier(dossier_ / "dovecot.conf", config_dovecot(dossier_, port_, port_clair_, cert, cle));
        auto e = lancer({"dovecot", "-F", "-c", (dossier_ / "dovecot.conf").string()}, {}, false);
        pid_ = e.pid;
        noter_pid(pid_);
        // Waits up to 15 s for every configured listener to accept connections, checking every 10
        // ms and stopping early if the process exits.
        auto fin = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < fin && vivant(pid_)) {
            if (port_ouvert(port_) && (port_clair_ == 0 || port_ouvert(port_clair_))) return;
            std::this_thread::sleep_for(10ms);
        }
        bool mort = !vivant(pid_);
        if (!mort) arreter(pid_);
        else oublier_pid(pid_);
        pid_ = -1;
        if (!mort) break;  // running but never listening: no point retrying
    }
    // Reached after five exits or one hang; the error carries Dovecot's log.
    echouer("Dovecot did not start:\n" + journal());
}

Dovecot::~Dovecot() {
    // The master's pid is also in its run folder; it is our child either way.
    pid_t pid = pid_;
    // The master is signalled by its recorded pid only when that pid differs from the child's.
    // arreter then signals the child and its group and reaps it.
    if (auto texte = lire_fichier(dossier_ / "run" / "master.pid"); !texte.empty()) {
        pid_t lu = static_cast<pid_t>(std::atoi(texte.c_str()));
        if (lu > 0 && lu != pid) ::kill(lu, SIGTERM);
    }
    arreter(pid);
    std::error_code ec;
    fs::remove_all(dossier_, ec);
}

// One Dovecot per process, started on first use and stopped during static destruction. Tests stay
// apart through unique user names.
Dovecot& Dovecot::partage() {
    static Dovecot d;
    return d;
}

Utilisateur Dovecot::nouvel_utilisateur(const std::string& prefixe) {
    static std::mutex verrou;
    std::lock_guard l(verrou);
    int n = ++compteur_;
    Utilisateur u{prefixe + std::to_string(n) + "-" + std::to_string(::getpid()) + "@exemple.test",
                  "mdp" + std::to_string(n) + "abcdefgh"};
    // Writes one passwd-file per user holding a plain-text password with the remaining fields
    // empty; the config comment explains why each user gets a separate file.
    ecrire_fichier(dossier_ / "utilisateurs" / u.nom, u.nom + ":{PLAIN}" + u.mot_de_passe + "::::::\n");
    return u;
}

// Adds host, port, CA path and credentials to the caller's JSON request, runs imap_outil.py on it
// through a temporary file and returns the script's standard output. A non-zero exit throws,
// naming the action.
std::string Dovecot::outil(const Utilisateur& u, const std::string& requete_json) {
    Json r = Json::parse(requete_json);
    r["hote"] = hote();
    r["port"] = port_;
    r["ca"] = certificats().ca.string();
    r["utilisateur"] = u.nom;
    r["mot_de_passe"] = u.mot_de_passe;
    auto dossier = dossier_temporaire("velquin-imap-outil");
    ecrire_fichier(dossier / "requete.json", r.dump());
    auto [statut, sortie] =
        executer({VELQUIN_PYTHON_MAIL, dossier_mail() + "/imap_outil.py", (dossier / "requete.json").string()});
    std::error_code ec;
    fs::remove_all(dossier, ec);
    if (statut != 0) echouer("imap_outil.py " + r.value("action", "") + " failed (" + std::to_string(statut) + ")");
    return sortie;
}

std::vector<std::uint32_t> Dovecot::ajouter(const Utilisateur& u, const std::vector<MailFixture>& mails) {
    Json r{{"action", "ajouter"}, {"messages", Json::array()}};
    for (const auto& m : mails) {
        r["messages"].push_back({{"dossier", m.dossier},
                                 {"octets_b64", encoder(m.octets)},
                                 {"drapeaux", m.drapeaux},
                                 {"date", m.date ? Json(*m.date) : Json(nullptr)}});
    }
    std::vector<std::uint32_t> uids;
    // Non-numeric entries in the returned array become 0, keeping the result aligned with the
    // input messages.
    for (const auto& v : Json::parse(outil(u, r.dump()))) uids.push_back(v.is_number() ? v.get<std::uint32_t>() : 0);
    return uids;
}

// Sends a single message and returns the first UID from the result.
std::uint32_t Dovecot::ajouter_un(const Utilisateur& u, const MailFixture& mail) { return ajouter(u, std::vector{mail}).front(); }

void Dovecot::creer_dossier(const Utilisateur& u, const std::string& dossier) {
    outil(u, Json{{"action", "creer"}, {"dossier", dossier}}.dump());
}

// Each returned entry becomes one MailServeur with its UID, flags, internal date and
// base64-decoded bytes, in the script's order.
std::vector<MailServeur> Dovecot::lire(const Utilisateur& u, const std::string& dossier) {
    std::vector<MailServeur> sortie;
    for (const auto& v : Json::parse(outil(u, Json{{"action", "lire"}, {"dossier", dossier}}.dump()))) {
        sortie.push_back({v["uid"].get<std::uint32_t>(), v["drapeaux"].get<std::vector<std::string>>(),
                          v["date_interne"].get<std::string>(), decoder(v["octets_b64"].get<std::string>())});
    }
    return sortie;
}

std::vector<DossierServeur> Dovecot::dossiers(const Utilisateur& u) {
    std::vector<DossierServeur> sortie;
    for (const auto& v : Json::parse(outil(u, Json{{"action", "dossiers"}}.dump())))
        sortie.push_back({v["nom"].get<std::string>(), v["attributs"].get<std::vector<std::string>>()});
    return sortie;
}

std::string Dovecot::journal() const { return lire_fichier(dossier_ / "dovecot.log"); }

// ---- SMTP ----

ServeurSmtp::ServeurSmtp(OptionsSmtp options) : options_(std::move(options)) {
    certificats();
    // The lock is held until the destructor or a failed start closes the descriptor. Until then, a
    // second implicit-TLS server in any process blocks in flock.
    if (options_.implicite) {
        // One server on 465 at a time, across every test process.
        // A fixed path: the wrapper gives each process its own TMPDIR.
        fs::path chemin = "/tmp/velquin-smtp-465.lock";
        verrou_ = ::open(chemin.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (verrou_ < 0 || ::flock(verrou_, LOCK_EX) != 0) echouer("cannot lock " + chemin.string());
    }
    dossier_ = dossier_temporaire("velquin-smtp");
    auto [cert, cle] = paire(options_.certificat);
    // Port 0 lets the script choose a port and report it on its first output line; implicit TLS
    // always uses 465.
    std::vector<std::string> argv = {VELQUIN_PYTHON_MAIL, dossier_mail() + "/smtp_serveur.py",
                                     "--dossier", dossier_.string(), "--cert", cert.string(), "--cle", cle.string(),
                                     "--port", options_.implicite ? "465" : "0", "--mecanismes", options_.mecanismes};
    if (options_.implicite) argv.push_back("--implicite");
    if (!options_.starttls) argv.push_back("--sans-starttls");
    if (!options_.auth) argv.push_back("--sans-auth");
    if (options_.refuser_noop) argv.push_back("--refuser-noop");
    if (!options_.smtputf8) argv.push_back("--sans-smtputf8");
    // Each refused entry and each user adds its own group of flags, so repeated flags build the
    // lists.
    for (const auto& r : options_.refuser) argv.insert(argv.end(), {"--refuser", r});
    for (const auto& u : options_.utilisateurs)
        argv.insert(argv.end(), {"--utilisateur", u.nom, "--mot-de-passe", u.mot_de_passe});

    // All attempts share a 20 s budget, and each waits up to 15 s for a line starting with "PORT
    // ": "PORT 40123" gives port 40123. Only implicit servers retry, every 200 ms, since only they
    // use a fixed port.
    auto fin = std::chrono::steady_clock::now() + 20s;
    std::string derniere;
    while (std::chrono::steady_clock::now() < fin) {
        auto e = lancer(argv, {{"PYTHONDONTWRITEBYTECODE", "1"}}, true);
        pid_ = e.pid;
        noter_pid(pid_);
        auto ligne = lire_ligne(e.sortie, 15s);
        ::close(e.sortie);
        if (ligne && ligne->rfind("PORT ", 0) == 0) {
            port_ = static_cast<std::uint16_t>(std::stoi(ligne->substr(5)));
            return;
        }
        // The error reports "no answer" when no line came, otherwise the unexpected line itself.
        derniere = ligne.value_or("no answer");
        arreter(pid_);
        pid_ = -1;
        // 465 may still be held by a server that is closing: try again shortly.
        if (!options_.implicite) break;
        std::this_thread::sleep_for(200ms);
    }
    // Cleanup on failure happens here, because the destructor does not run when the constructor
    // throws.
    std::error_code ec;
    fs::remove_all(dossier_, ec);
    if (verrou_ >= 0) ::close(verrou_);
    echouer("SMTP server did not start: " + derniere);
}

ServeurSmtp::~ServeurSmtp() {
    arreter(pid_);
    std::error_code ec;
    fs::remove_all(dossier_, ec);
    if (verrou_ >= 0) ::close(verrou_);  // releases the lock on 465
}

// Files are sorted by path, so messages come back in file-name order. A missing messages folder
// gives an empty list, since the error_code silences the failure.
std::vector<MessageRecu> ServeurSmtp::messages() const {
    std::vector<fs::path> fichiers;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dossier_ / "messages", ec))
        if (e.path().extension() == ".json") fichiers.push_back(e.path());
    std::sort(fichiers.begin(), fichiers.end());
    std::vector<MessageRecu> sortie;
    for (const auto& f : fichiers) {
        auto v = Json::parse(lire_fichier(f));
        MessageRecu m;
        m.expediteur = v["expediteur"].get<std::string>();
        m.destinataires = v["destinataires"].get<std::vector<std::string>>();
        m.options_mail = v["options_mail"].get<std::vector<std::string>>();
        // utilisateur is filled only when the stored value is a string; otherwise it stays unset.
        if (v["utilisateur"].is_string()) m.utilisateur = v["utilisateur"].get<std::string>();
        m.octets = decoder(v["octets_b64"].get<std::string>());
        sortie.push_back(std::move(m));
    }
    return sortie;
}

std::vector<std::string> ServeurSmtp::journal() const {
    std::vector<std::string> lignes;
    std::istringstream s(lire_fichier(dossier_ / "journal.txt"));
    for (std::string l; std::getline(s, l);) lignes.push_back(l);
    return lignes;
}

// ---- Secret Service ----

namespace {

const char* kMotDePasseTrousseau = "trousseau-de-test";

// Points HOME and the XDG folders into d, so the keyring daemon keeps its files and runtime socket
// inside the test folder.
std::map<std::string, std::string> env_trousseau(const fs::path& d) {
    return {{"HOME", d.string()}, {"XDG_DATA_HOME", (d / ".local" / "share").string()},
            {"XDG_CONFIG_HOME", (d / ".config").string()}, {"XDG_CACHE_HOME", (d / ".cache").string()},
            {"XDG_RUNTIME_DIR", (d / "run").string()}};
}

}  // namespace

// Requires an existing session bus. After starting the daemon, it asks the bus every 20 ms, for up
// to 10 s, whether org.freedesktop.secrets has an owner.
Trousseau::Trousseau() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0')
        echouer("no D-Bus session: run the mail tests through tests/mail/lancer.sh (ctest does)");
    dossier_ = dossier_temporaire("velquin-trousseau");
    fs::create_directories(dossier_ / "run");
    ::chmod((dossier_ / "run").c_str(), 0700);
    // The launcher forks the daemon, waits until it is ready, prints its
    // environment and exits. The daemon leaves with the session bus.
    auto [statut, sortie] = executer({"gnome-keyring-daemon", "--unlock", "--components=secrets"},
                                     env_trousseau(dossier_), std::string(kMotDePasseTrousseau));
    // The password arrives on the launcher's standard input for --unlock. A non-zero status puts
    // the launcher's output into the error.
    if (statut != 0) echouer("gnome-keyring-daemon failed: " + sortie);
    auto fin = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < fin) {
        auto [s, o] = executer({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
        if (s == 0 && o.find("boolean true") != std::string::npos) return;
        std::this_thread::sleep_for(20ms);
    }
    echouer("the Secret Service did not appear on the session bus");
}

Trousseau::~Trousseau() {
    std::error_code ec;
    fs::remove_all(dossier_, ec);
}

// One keyring per process, built on the first call; its folder is removed during static
// destruction.
Trousseau& Trousseau::demarrer() {
    static Trousseau t;
    return t;
}

// A non-zero status, as when nothing matches, gives nullopt. Otherwise the secret is returned
// exactly as secret-tool printed it.
std::optional<std::string> Trousseau::chercher(const std::string& service, const std::string& compte) const {
    auto [statut, sortie] = executer({"secret-tool", "lookup", "service", service, "account", compte});
    if (statut != 0) return std::nullopt;
    return sortie;
}

// The secret goes in through standard input rather than the command line. The label reads "service
// (account)".
void Trousseau::ranger(const std::string& service, const std::string& compte, const std::string& secret) const {
    auto [statut, sortie] = executer({"secret-tool", "store", "--label=" + service + " (" + compte + ")", "service",
                                      service, "account", compte},
                                     {}, secret);
    if (statut != 0) echouer("secret-tool store failed: " + sortie);
}

// The exit status is ignored, so clearing an entry that does not exist raises no error.
void Trousseau::effacer(const std::string& service, const std::string& compte) const {
    executer({"secret-tool", "clear", "service", service, "account", compte});
}

// ---- Helpers ----

bool texte_present_sous(const fs::path& racine, const std::string& texte) {
    // Stops at the first iteration error and skips folders it may not enter, so a missing root
    // gives false. Symbolic links are neither followed nor read.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(racine, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        if (lire_fichier(it->path()).find(texte) != std::string::npos) return true;
    }
    return false;
}

}  // namespace velquin::test::mail
