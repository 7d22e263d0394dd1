#pragma once
// Real mail servers on loopback for the mail tests: a test certificate
// authority, Dovecot (IMAP over implicit TLS), an aiosmtpd SMTP server
// (STARTTLS on a free port, or implicit TLS on 127.0.0.1:465), and
// gnome-keyring as the Secret Service of the test's own D-Bus session.
//
// Every fixture throws std::runtime_error when it can't start (GoogleTest
// reports it as a failure) and stops its server in its destructor. The test
// program runs under tests/mail/lancer.sh, which gives it a D-Bus session and
// stops any server left behind by a crash.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin::test::mail {

// ---- Test certificate authority ----

// Made once per process in a temporary folder; the first call also points
// SSL_CERT_FILE at the authority, so every TLS client of the process (ours,
// OpenSSL's default paths) trusts it and nothing else.
struct Certificats {
    std::filesystem::path dossier;
    std::filesystem::path ca;                              // ca.pem
    std::filesystem::path serveur, serveur_cle;            // localhost, 127.0.0.1, ::1
    std::filesystem::path ailleurs, ailleurs_cle;          // signed by the CA for "ailleurs.invalid" only
    std::filesystem::path inconnu, inconnu_cle;            // self-signed for localhost/127.0.0.1
};
const Certificats& certificats();

// Which certificate a server presents.
enum class Certificat { serveur, ailleurs, inconnu };

// ---- Dovecot ----

struct Utilisateur {
    std::string nom;
    std::string mot_de_passe;
};

// One fixture mail for `Dovecot::ajouter`.
struct MailFixture {
    std::string dossier = "INBOX";
    std::string octets;                    // the whole message, CRLF line ends
    std::vector<std::string> drapeaux;     // e.g. {"\\Seen", "\\Flagged"}
    std::optional<std::int64_t> date;      // internal date, seconds since 1970 (none: now)
};

// A message as the server holds it (read without changing \Seen).
struct MailServeur {
    std::uint32_t uid = 0;
    std::vector<std::string> drapeaux;
    std::string date_interne;              // "14-Nov-2023 22:13:20 +0000"
    std::string octets;
};

struct DossierServeur {
    std::string nom;
    std::vector<std::string> attributs;    // e.g. "\\HasNoChildren", "\\Sent"
};

struct OptionsDovecot {
    Certificat certificat = Certificat::serveur;
    bool port_clair = false;               // also listen in plain text (port_clair())
};

// Dovecot with implicit TLS on a free loopback port, passwd-file users, and
// the special-use folders Sent, Trash, Drafts, Junk and Archive (created on
// first login). Takes about 50 ms to start.
class Dovecot {
public:
    explicit Dovecot(OptionsDovecot options = {});
    ~Dovecot();
    Dovecot(const Dovecot&) = delete;
    Dovecot& operator=(const Dovecot&) = delete;

    // One server per process, started on first use and stopped at exit:
    // for tests that each take their own user.
    static Dovecot& partage();

    std::string hote() const { return "127.0.0.1"; }
    std::uint16_t port() const { return port_; }
    std::uint16_t port_clair() const { return port_clair_; }  // 0 unless asked for

    // A new mailbox with a unique name and a password without spaces.
    Utilisateur nouvel_utilisateur(const std::string& prefixe = "boite");

    // APPENDs the mails (flags and internal dates kept); their UIDs.
    std::vector<std::uint32_t> ajouter(const Utilisateur& u, const std::vector<MailFixture>& mails);
    std::uint32_t ajouter_un(const Utilisateur& u, const MailFixture& mail);
    void creer_dossier(const Utilisateur& u, const std::string& dossier);
    // Every message of the folder, by UID.
    std::vector<MailServeur> lire(const Utilisateur& u, const std::string& dossier);
    std::vector<DossierServeur> dossiers(const Utilisateur& u);

    // The server's log (for diagnosing a failed test).
    std::string journal() const;

private:
    void demarrer();
    std::string outil(const Utilisateur& u, const std::string& requete_json);

    OptionsDovecot options_;
    std::filesystem::path dossier_;
    std::uint16_t port_ = 0, port_clair_ = 0;
    pid_t pid_ = -1;
    int compteur_ = 0;
};

// ---- SMTP ----

struct OptionsSmtp {
    bool implicite = false;          // TLS from the first byte, on 127.0.0.1:465
    bool starttls = true;            // offer STARTTLS (ignored with implicite)
    bool auth = true;                // offer AUTH
    std::string mecanismes = "PLAIN,LOGIN";
    std::vector<std::string> refuser;  // recipients answered 550
    bool refuser_noop = false;       // NOOP answered 502
    bool smtputf8 = true;            // offer SMTPUTF8
    Certificat certificat = Certificat::serveur;
    std::vector<Utilisateur> utilisateurs = {{"expediteur@exemple.test", "motdepasse"}};
};

// A message the server accepted.
struct MessageRecu {
    std::string expediteur;
    std::vector<std::string> destinataires;
    std::vector<std::string> options_mail;        // MAIL FROM parameters
    std::optional<std::string> utilisateur;       // the login that sent it
    std::string octets;                           // as received, dot-stuffing undone
};

// aiosmtpd on loopback. With `implicite`, it takes 127.0.0.1:465: servers on
// that port are serialised across processes by a file lock held for the
// server's lifetime.
class ServeurSmtp {
public:
    explicit ServeurSmtp(OptionsSmtp options = {});
    ~ServeurSmtp();
    ServeurSmtp(const ServeurSmtp&) = delete;
    ServeurSmtp& operator=(const ServeurSmtp&) = delete;

    std::string hote() const { return "127.0.0.1"; }
    std::uint16_t port() const { return port_; }
    const Utilisateur& utilisateur() const { return options_.utilisateurs.front(); }

    std::vector<MessageRecu> messages() const;
    // One line per event: CONNEXION, EHLO <name>, STARTTLS,
    // AUTH <mechanism> <login> OK|REFUS, NOOP, QUIT.
    std::vector<std::string> journal() const;

private:
    OptionsSmtp options_;
    std::filesystem::path dossier_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    int verrou_ = -1;
};

// ---- Secret Service ----

// gnome-keyring-daemon on the process's D-Bus session, with HOME and
// XDG_DATA_HOME in a temporary folder, its login keyring unlocked with a
// test password. Started once per process by the first call.
class Trousseau {
public:
    static Trousseau& demarrer();

    // secret-tool lookup service <service> account <account>.
    std::optional<std::string> chercher(const std::string& service, const std::string& compte) const;
    // secret-tool store (to prepare a test).
    void ranger(const std::string& service, const std::string& compte, const std::string& secret) const;
    void effacer(const std::string& service, const std::string& compte) const;
    // The daemon's HOME, where its keyring files are.
    const std::filesystem::path& dossier() const { return dossier_; }

    ~Trousseau();
    Trousseau(const Trousseau&) = delete;
    Trousseau& operator=(const Trousseau&) = delete;

private:
    Trousseau();
    std::filesystem::path dossier_;
};

// ---- Helpers ----

// True when some regular file under `racine` holds `texte`.
bool texte_present_sous(const std::filesystem::path& racine, const std::string& texte);

}  // namespace velquin::test::mail
