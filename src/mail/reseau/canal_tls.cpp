/*
 * Moves bytes over one TCP connection, in clear or under OpenSSL, with a deadline on every wait.
 * connecter resolves the host and connects a non-blocking socket. demarrer_tls can then run the
 * TLS handshake on that same socket through a custom BIO. ecrire, ligne and octets loop over
 * non-blocking calls and poll, all through the shared Etat. Etat holds the socket, the TLS
 * objects, a read buffer and the timing of the current exchange, which enforces a no-progress
 * limit and, when one is set, a minimum average rate. Each failure records its kind for
 * dernier_echec.
 */
#include "mail/reseau/canal_tls.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lib/systeme/erreur_systeme.hpp"

namespace velquin::mail::reseau {

namespace {

using Horloge = std::chrono::steady_clock;

// First room made for the bytes of a counted read.
constexpr std::size_t kPasMinimal = 64 * 1024;
// Bytes handed to TLS per write, so that progress is seen as it is made.
constexpr std::size_t kPasEcriture = 256 * 1024;

// A socket BIO that writes with MSG_NOSIGNAL: a peer that closed the
// connection must give an error, not SIGPIPE.
int bio_ecrire(BIO* b, const char* donnees, int n) {
    // The socket number is carried as an integer in the BIO's data pointer. EAGAIN, EWOULDBLOCK
    // and EINTR set the retry flag, so OpenSSL reports WANT_WRITE and the caller polls and calls
    // again.
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(b)));
    BIO_clear_retry_flags(b);
    const ssize_t r = ::send(fd, donnees, static_cast<std::size_t>(n), MSG_NOSIGNAL);
    if (r < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_write(b);
        return -1;
    }
    return static_cast<int>(r);
}

int bio_lire(BIO* b, char* dest, int n) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(b)));
    BIO_clear_retry_flags(b);
    const ssize_t r = ::recv(fd, dest, static_cast<std::size_t>(n), 0);
    if (r < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_read(b);
        return -1;
    }
    return static_cast<int>(r);
}

long bio_ctrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

// No destroy callback is set, so the BIO never closes the socket; Etat::liberer closes it.
int bio_creer(BIO* b) {
    BIO_set_init(b, 1);
    return 1;
}

// Built once, on first use, through a function-local static, and kept for the life of the process.
BIO_METHOD* methode_bio() {
    static BIO_METHOD* methode = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "velquin socket");
        BIO_meth_set_write(m, bio_ecrire);
        BIO_meth_set_read(m, bio_lire);
        BIO_meth_set_ctrl(m, bio_ctrl);
        BIO_meth_set_create(m, bio_creer);
        return m;
    }();
    return methode;
}

// The first error of OpenSSL's queue, as OpenSSL words it.
std::string texte_openssl() {
    // Takes the oldest queued error and empties the rest of the queue so that a later call reads
    // no stale code; an empty queue gives a generic text.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "TLS failure";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// Keeps one overall deadline. An interrupted poll restarts with the time left, clamped at zero
// because a negative timeout would make poll wait without end.
int attendre(int fd, short evenements, std::chrono::milliseconds delai) {
    pollfd p{fd, evenements, 0};
    const auto fin = Horloge::now() + delai;
    for (;;) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Horloge::now());
        const int r = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, reste.count())));
        if (r < 0 && errno == EINTR) continue;
        return r;  // 0: time out, <0: error (errno), >0: ready
    }
}

// The trailing '\n' keeps the two variables apart in the key. SSL_CERT_FILE='ab' alone gives
// 'ab\n', while 'a' with SSL_CERT_DIR='b' gives 'a\nb\n'. A variable set to empty also differs
// from one that is unset.
std::string variable(const char* nom) {
    const char* v = std::getenv(nom);
    return v ? std::string(v) + '\n' : std::string();
}

// The process's one client context: system trust store, peer verified, TLS
// 1.2 at least. The trust store is loaded once; it is built again only when
// SSL_CERT_FILE or SSL_CERT_DIR name other certificates. Each caller gets its
// own reference.
SSL_CTX* contexte_tls(std::string& echec) {
    // The key is read before the lock is taken; under the lock, a context is built when none
    // exists or the key has changed. Replacing it drops only the shared reference, so channels
    // still using the old context keep theirs. Each successful return adds a reference that
    // Etat::liberer gives back. On failure the old context stays and echec holds the reason.
    static std::mutex verrou;
    static SSL_CTX* partage = nullptr;
    static std::string source;
    const std::string cle = variable("SSL_CERT_FILE") + variable("SSL_CERT_DIR");
    std::lock_guard garde(verrou);
    if (!partage || cle != source) {
        ERR_clear_error();
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            echec = texte_openssl();
            return nullptr;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
            echec = texte_openssl();
            SSL_CTX_free(ctx);
            return nullptr;
        }
        if (partage) SSL_CTX_free(partage);
        partage = ctx;
        source = cle;
    }
    SSL_CTX_up_ref(partage);
    return partage;
}

// The buffer fits an IPv6 address, the larger of the two forms.
bool adresse_ip(const std::string& hote) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, hote.c_str(), buf) == 1 || inet_pton(AF_INET6, hote.c_str(), buf) == 1;
}

}  // namespace

// 60000 ms gives '60 s'; 1500 ms gives '1500 ms'.
std::string texte_duree(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

// The user text of the rate failure: 2048 bytes per second reads '2 Kio' and 1000 reads '1000
// octets'.
std::string texte_trop_lent(std::size_t octets_par_seconde, std::chrono::milliseconds inactivite) {
    const std::string debit = octets_par_seconde % 1024 == 0 ? std::to_string(octets_par_seconde / 1024) + " Kio"
                                                             : std::to_string(octets_par_seconde) + " octets";
    return "Le serveur est trop lent : moins de " + debit + " par seconde en moyenne au-delà des " +
           texte_duree(inactivite) + " d'un échange.";
}

// Everything a channel owns, behind a unique_ptr so that CanalTls moves cheaply. tampon from debut
// to its end holds bytes received but not yet handed out.
struct CanalTls::Etat {
    int fd = -1;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    std::string tampon;
    std::size_t debut = 0;
    // The longest wait with no progress; a debit_min of 0 turns the rate check off.
    std::chrono::milliseconds inactivite{60'000};
    std::size_t debit_min = 0;
    // The exchange clock: its start, the last byte moved in either direction, and the bytes moved
    // since debuter_echange.
    Horloge::time_point debut_echange{};
    Horloge::time_point dernier_progres{};
    std::uint64_t octets_echange = 0;
    Echec echec = Echec::aucun;

    // How long the next wait may last, and the error when it runs out.
    struct Attente {
        std::chrono::milliseconds delai;
        bool echeance;  // the exchange's allowance, not the no-progress limit
    };
    // The allowance is inactivite plus the time debit_min needs for the bytes moved so far.
    // Example: with 60 s, 1024 bytes/s and 10240 bytes moved, 70 s are allowed from the start. At
    // 65 s in, the wait is cut to 5 s and marked as the allowance running out.
    Attente attente() const {
        if (debit_min == 0) return {inactivite, false};
        const auto permis = inactivite + std::chrono::milliseconds(octets_echange * 1000 / debit_min);
        const auto reste =
            std::chrono::duration_cast<std::chrono::milliseconds>(debut_echange + permis - Horloge::now());
        if (reste >= inactivite) return {inactivite, false};
        return {std::max(reste, std::chrono::milliseconds(0)), true};
    }
    // Called for bytes read and bytes written alike, so traffic in either direction raises the
    // allowance.
    void progres(std::size_t n) {
        octets_echange += n;
        dernier_progres = Horloge::now();
    }
    // Past the exchange's allowance: a peer that has been silent for about the
    // whole no-progress limit gets that limit's text.
    bool trop_lent_plutot_que_muet() const { return (Horloge::now() - dernier_progres) * 10 < inactivite * 9; }
    Erreur trop_lent() { return echouer(Echec::delai, texte_trop_lent(debit_min, inactivite)); }

    ~Etat() { liberer(); }

    // SSL_free also frees the BIO handed over by SSL_set_bio. The context reference goes after the
    // SSL object that uses it, then the socket. The fields are reset so that a second call, such
    // as the destructor after fermer, does nothing.
    void liberer() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
        if (fd >= 0) ::close(fd);
        ssl = nullptr;
        ctx = nullptr;
        fd = -1;
    }

    Erreur echouer(Echec e, std::string texte) {
        echec = e;
        return erreur(std::move(texte));
    }

    Erreur perte() { return echouer(Echec::fermee, std::string(kFinDeFlux)); }

    // Reads at least one byte into dest (at most n); waits at most `inactivite`.
    Resultat<std::size_t> lire_brut(char* dest, std::size_t n) {
        // A channel that fermer has closed (fd reset) reads as a lost connection.
        if (fd < 0) return perte();
        for (;;) {
            short attente = POLLIN;
            if (ssl) {
                ERR_clear_error();
                std::size_t lu = 0;
                const int r = SSL_read_ex(ssl, dest, n, &lu);
                if (r == 1) {
                    progres(lu);
                    return lu;
                }
                const int e = SSL_get_error(ssl, r);
                if (e == SSL_ERROR_ZERO_RETURN) return perte();
                // WANT_WRITE means TLS must send before it can read, so the wait is for
                // writability; WANT_READ keeps the readable wait.
                if (e == SSL_ERROR_WANT_WRITE) attente = POLLOUT;
                else if (e == SSL_ERROR_SYSCALL) {
                    // A SYSCALL error with an OpenSSL error queued is a TLS failure. With none
                    // queued and errno 0, the peer closed the socket; otherwise errno names the
                    // network error.
                    if (ERR_peek_error() != 0) return echouer(Echec::tls, texte_openssl());
                    if (errno == 0) return perte();
                    return echouer(Echec::reseau, texte_erreur_systeme(errno));
                } else if (e != SSL_ERROR_WANT_READ) {
                    // A peer that just closes the socket without a close notice.
                    if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
                        ERR_clear_error();
                        return perte();
                    }
                    return echouer(Echec::tls, texte_openssl());
                }
            } else {
                const ssize_t r = ::recv(fd, dest, n, 0);
                if (r > 0) {
                    progres(static_cast<std::size_t>(r));
                    return static_cast<std::size_t>(r);
                }
                if (r == 0) return perte();
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                    return echouer(Echec::reseau, texte_erreur_systeme(errno));
            }
            const Attente a = this->attente();
            // A zero delay skips poll and counts as a time out.
            const int p = a.delai.count() > 0 ? attendre(fd, attente, a.delai) : 0;
            // Example with inactivite 60 s, past the allowance: a peer last heard 50 s ago (500 <
            // 540) gets the rate text; one silent for 55 s (550 ≥ 540) gets the silence text.
            if (p == 0 && a.echeance && trop_lent_plutot_que_muet()) return trop_lent();
            if (p == 0)
                return echouer(Echec::delai, "Timed out: the server sent nothing for " + texte_duree(inactivite));
            if (p < 0) return echouer(Echec::reseau, texte_erreur_systeme(errno));
        }
    }

    // Makes sure the buffer holds unread bytes.
    Resultat<Rien> remplir() {
        if (debut < tampon.size()) return Rien{};
        // Reads only when every buffered byte has been consumed, at most 16 KiB at a time, then
        // shrinks the buffer to what arrived. After a failure the buffer stays empty, so the next
        // call reads again.
        tampon.resize(16 * 1024);
        debut = 0;
        auto lu = lire_brut(tampon.data(), tampon.size());
        if (!lu) {
            tampon.clear();
            return lu.erreur();
        }
        tampon.resize(*lu);
        return Rien{};
    }
};

CanalTls::CanalTls(std::unique_ptr<Etat> etat) : etat_(std::move(etat)) {}
CanalTls::CanalTls(CanalTls&&) noexcept = default;
CanalTls& CanalTls::operator=(CanalTls&&) noexcept = default;
CanalTls::~CanalTls() = default;

// Tries each resolved address in turn, allowing up to delai for each attempt, and returns the text
// of the last failure when none connects.
Resultat<CanalTls> CanalTls::connecter(std::string_view hote_vue, std::uint16_t port,
                                         std::chrono::milliseconds delai) {
    const std::string hote(hote_vue);
    const std::string service = std::to_string(port);
    addrinfo indices{};
    indices.ai_family = AF_UNSPEC;
    indices.ai_socktype = SOCK_STREAM;
    indices.ai_protocol = IPPROTO_TCP;
    addrinfo* liste = nullptr;
    const int g = ::getaddrinfo(hote.c_str(), service.c_str(), &indices, &liste);
    if (g != 0) {
        // Every name-not-found result gives one message; EAI_SYSTEM takes its reason from errno.
        if (g == EAI_NONAME || g == EAI_NODATA || g == EAI_ADDRFAMILY || g == EAI_FAIL)
            return erreur("could not resolve to any addresses");
        if (g == EAI_SYSTEM) return erreur_errno();
        return erreur(gai_strerror(g));
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> garde(liste, ::freeaddrinfo);
    std::string derniere = "could not resolve to any addresses";
    for (addrinfo* a = liste; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            derniere = texte_erreur_systeme(errno);
            continue;
        }
        int numero = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            numero = errno;
            // EINTR is handled like EINPROGRESS: the connection proceeds in the background, so
            // writability and then SO_ERROR give its outcome.
            if (numero == EINPROGRESS || numero == EINTR) {
                const int p = attendre(fd, POLLOUT, delai);
                if (p == 0) numero = ETIMEDOUT;
                else if (p < 0) numero = errno;
                else {
                    socklen_t taille = sizeof numero;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &numero, &taille) != 0) numero = errno;
                }
            }
        }
        if (numero != 0) {
            derniere = texte_erreur_systeme(numero);
            ::close(fd);
            continue;
        }
        // Small command lines leave at once instead of waiting to be merged; the result of
        // setsockopt is not checked. The channel starts in clear.
        const int un = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &un, sizeof un);
        auto etat = std::make_unique<Etat>();
        etat->fd = fd;
        return CanalTls(std::move(etat));
    }
    return erreur(derniere);
}

// Runs the whole handshake on the connected socket within one deadline, delai.
Resultat<Rien> CanalTls::demarrer_tls(std::string_view hote_vue, std::chrono::milliseconds delai) {
    Etat& e = *etat_;
    if (e.fd < 0) return e.perte();
    // Nothing read in plain text may be taken as coming over TLS.
    e.tampon.clear();
    e.debut = 0;
    ERR_clear_error();
    std::string echec;
    if (!e.ctx) e.ctx = contexte_tls(echec);
    if (!e.ctx) return e.echouer(Echec::tls, echec);
    e.ssl = SSL_new(e.ctx);
    if (!e.ssl) return e.echouer(Echec::tls, texte_openssl());

    std::string hote(hote_vue);
    // '[::1]' becomes '::1' before it is tested as an address.
    if (hote.size() > 2 && hote.front() == '[' && hote.back() == ']') hote = hote.substr(1, hote.size() - 2);
    if (adresse_ip(hote)) {
        // An address literal is checked against the certificate's IP entries; no SNI.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(e.ssl), hote.c_str()) != 1)
            return e.echouer(Echec::tls, texte_openssl());
    } else {
        // A name is sent as SNI and also set as the name the certificate must match.
        if (SSL_set_tlsext_host_name(e.ssl, hote.c_str()) != 1 || SSL_set1_host(e.ssl, hote.c_str()) != 1)
            return e.echouer(Echec::tls, texte_openssl());
    }
    BIO* bio = BIO_new(methode_bio());
    if (!bio) return e.echouer(Echec::tls, texte_openssl());
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(e.fd)));
    // The one BIO serves both directions and now belongs to the SSL object.
    SSL_set_bio(e.ssl, bio, bio);

    const auto fin = Horloge::now() + delai;
    for (;;) {
        ERR_clear_error();
        // errno is cleared so that, after SSL_ERROR_SYSCALL, a zero errno means the peer closed
        // the socket and not a stale error.
        errno = 0;
        const int r = SSL_connect(e.ssl);
        if (r == 1) return Rien{};
        const int code = SSL_get_error(e.ssl, r);
        short attente;
        if (code == SSL_ERROR_WANT_READ) attente = POLLIN;
        else if (code == SSL_ERROR_WANT_WRITE) attente = POLLOUT;
        else {
            std::string texte;
            if (code == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
                texte = errno != 0 ? texte_erreur_systeme(errno)
                                   : std::string("connection closed during the TLS handshake");
            else
                texte = texte_openssl();
            const long verification = SSL_get_verify_result(e.ssl);
            if (verification != X509_V_OK)
                texte += std::string(" (") + X509_verify_cert_error_string(verification) + ")";
            // The SSL object is freed on failure and on time out, so chiffree reports false
            // afterwards.
            SSL_free(e.ssl);
            e.ssl = nullptr;
            return e.echouer(Echec::tls, texte);
        }
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Horloge::now());
        const int p = reste.count() > 0 ? attendre(e.fd, attente, reste) : 0;
        if (p == 0) {
            SSL_free(e.ssl);
            e.ssl = nullptr;
            return e.echouer(Echec::delai, "TLS handshake timed out after " + texte_duree(delai));
        }
        if (p < 0) return e.echouer(Echec::reseau, texte_erreur_systeme(errno));
    }
}

bool CanalTls::chiffree() const { return etat_ && etat_->ssl; }

void CanalTls::limiter_inactivite(std::chrono::milliseconds delai) { etat_->inactivite = delai; }

void CanalTls::limiter_debit(std::size_t octets_par_seconde) { etat_->debit_min = octets_par_seconde; }

// Starts the allowance clock and the byte count, and counts silence from now. The rate set by
// limiter_debit is measured from here.
void CanalTls::debuter_echange() {
    etat_->debut_echange = etat_->dernier_progres = Horloge::now();
    etat_->octets_echange = 0;
}

// Loops until every byte has gone. A TLS write carries at most 256 KiB, and each piece that
// completes counts as progress.
Resultat<Rien> CanalTls::ecrire(std::string_view octets) {
    Etat& e = *etat_;
    if (e.fd < 0) return e.perte();
    while (!octets.empty()) {
        short attente = POLLOUT;
        if (e.ssl) {
            ERR_clear_error();
            std::size_t ecrit = 0;
            // After WANT_READ or WANT_WRITE, nothing has been removed from octets, so the retry
            // passes the same pointer and length, as OpenSSL requires for a repeated write.
            const int r = SSL_write_ex(e.ssl, octets.data(), std::min(octets.size(), kPasEcriture), &ecrit);
            if (r == 1) {
                octets.remove_prefix(ecrit);
                e.progres(ecrit);
                continue;
            }
            const int code = SSL_get_error(e.ssl, r);
            if (code == SSL_ERROR_WANT_READ) attente = POLLIN;
            else if (code == SSL_ERROR_ZERO_RETURN) return e.perte();
            else if (code == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
                if (errno == 0 || errno == EPIPE) return e.perte();
                return e.echouer(Echec::reseau, texte_erreur_systeme(errno));
            } else if (code != SSL_ERROR_WANT_WRITE)
                return e.echouer(Echec::tls, texte_openssl());
        } else {
            const ssize_t r = ::send(e.fd, octets.data(), octets.size(), MSG_NOSIGNAL);
            if (r >= 0) {
                octets.remove_prefix(static_cast<std::size_t>(r));
                e.progres(static_cast<std::size_t>(r));
                continue;
            }
            if (errno == EPIPE) return e.perte();
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return e.echouer(Echec::reseau, texte_erreur_systeme(errno));
        }
        const Etat::Attente a = e.attente();
        const int p = a.delai.count() > 0 ? attendre(e.fd, attente, a.delai) : 0;
        if (p == 0 && a.echeance && e.trop_lent_plutot_que_muet()) return e.trop_lent();
        if (p == 0)
            return e.echouer(Echec::delai,
                             "Timed out: the server took no data for " + texte_duree(e.inactivite));
        if (p < 0) return e.echouer(Echec::reseau, texte_erreur_systeme(errno));
    }
    return Rien{};
}

// Appends one line to dest without its '\n' or a final '\r'. Earlier content of dest is kept, and
// longueur counts only this line. Example with max 5: 'hello\r\n' passes the first check at 6 and
// is 5 once the CR goes; 'hello!\n' passes that check at 6 but stays 6 and fails the second check.
Resultat<Rien> CanalTls::ligne(std::string& dest, std::size_t max) {
    Etat& e = *etat_;
    std::size_t longueur = 0;
    for (;;) {
        if (auto r = e.remplir(); !r) return r;
        const std::string_view dispo = std::string_view(e.tampon).substr(e.debut);
        const auto fin = dispo.find('\n');
        const std::size_t pris = fin == std::string_view::npos ? dispo.size() : fin;
        // Allow one byte more than max for the CR that may end the line.
        if (longueur + pris > max + 1) return ligne_trop_longue(max);
        dest.append(dispo.substr(0, pris));
        longueur += pris;
        if (fin != std::string_view::npos) {
            e.debut += fin + 1;
            // The test on longueur stops a '\r' that ended dest's earlier content from being taken
            // as this line's.
            if (longueur > 0 && dest.back() == '\r') {
                dest.pop_back();
                --longueur;
            }
            if (longueur > max) return ligne_trop_longue(max);
            return Rien{};
        }
        // No '\n' yet, so the whole buffer was taken and the next turn reads more.
        e.debut = e.tampon.size();
    }
}

Resultat<Rien> CanalTls::octets(std::string& dest, std::size_t n) {
    Etat& e = *etat_;
    const std::size_t deja = std::min(n, e.tampon.size() - e.debut);
    dest.append(e.tampon, e.debut, deja);
    e.debut += deja;
    n -= deja;
    // The rest is read straight into the caller's buffer, as much as each read
    // gives. Its room doubles as it fills, never beyond the count: a huge count
    // reserves nothing before the bytes come.
    std::size_t rempli = dest.size();
    const std::size_t fin = rempli + n;
    while (rempli < fin) {
        if (rempli == dest.size()) {
            // Example: 1,000,000 bytes into an empty string give room of 65,536, then 131,072,
            // 262,144 and 524,288, then exactly 1,000,000.
            const std::size_t pas = std::max<std::size_t>(rempli, kPasMinimal);
            dest.resize(rempli + std::min(pas, fin - rempli));
        }
        auto lu = e.lire_brut(dest.data() + rempli, dest.size() - rempli);
        if (!lu) {
            // On failure, dest keeps exactly the bytes that arrived.
            dest.resize(rempli);
            return lu.erreur();
        }
        rempli += *lu;
    }
    return Rien{};
}

// A moved-from channel, which has no Etat, reports a closed connection.
Echec CanalTls::dernier_echec() const { return etat_ ? etat_->echec : Echec::fermee; }

void CanalTls::fermer() {
    if (!etat_) return;
    // The close notice is sent only on a channel that has not failed. SSL_shutdown is called once
    // and its result is ignored, so the peer's reply is not awaited. The error queue is cleared on
    // both sides so nothing is left over for later calls on this thread.
    if (etat_->ssl && etat_->echec == Echec::aucun) {
        ERR_clear_error();
        SSL_shutdown(etat_->ssl);
        ERR_clear_error();
    }
    // Etat is kept, so later writes and socket reads see fd -1 and fail as a lost connection.
    etat_->liberer();
}

}  // namespace velquin::mail::reseau
