// Cost of one IMAP session (connect, TLS, LOGIN, SELECT, LOGOUT) against a
// local Dovecot, beside Python's imaplib doing the same in the same run. Both
// trust the system's whole CA bundle plus the test authority, as a user's
// machine trusts its whole bundle; the cost of loading that bundle into a new
// TLS context is printed beside.
// Run under tests/mail/lancer.sh (temporary folder, servers stopped at exit):
//   tests/mail/lancer.sh build/bench/bench_imap [sessions]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

#include <filesystem>

#include "mail/imap/client.hpp"
#include "paquet_ca.hpp"
#include "serveurs.hpp"

using namespace velquin;
using Horloge = std::chrono::steady_clock;

namespace {

struct Stats {
    double mediane, p99;
};

Stats stats(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto rang = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    return {rang(0.5), rang(0.99)};
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    test::mail::Dovecot d;
    const auto u = d.nouvel_utilisateur("bench");

    const std::filesystem::path ca = test::mail::certificats().ca;
    const std::filesystem::path paquet = bench::paquet_systeme_et_test(ca);
    std::vector<double> chargements;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Horloge::now();
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_default_verify_paths(ctx);
        SSL_CTX_free(ctx);
        chargements.push_back(std::chrono::duration<double, std::milli>(Horloge::now() - t0).count());
    }

    auto session = [&]() -> bool {
        auto c = mail::imap::Client::connecter(d.hote(), d.port());
        if (!c) {
            std::cerr << c.texte_erreur() << "\n";
            return false;
        }
        return c->login(u.nom, u.mot_de_passe).ok() && c->select("INBOX").ok() && c->logout().ok();
    };
    for (int i = 0; i < 5; ++i)
        if (!session()) return 1;
    // Interleaved with sessions that each build a new context: the same
    // bundle under two names, swapped before each one.
    const std::filesystem::path jumeau = ca.parent_path() / "systeme-et-test-2.pem";
    std::filesystem::copy_file(paquet, jumeau, std::filesystem::copy_options::overwrite_existing);
    std::vector<double> nous, neufs;
    for (int i = 0; i < n; ++i) {
        auto t0 = Horloge::now();
        if (!session()) return 1;
        nous.push_back(std::chrono::duration<double, std::milli>(Horloge::now() - t0).count());
        ::setenv("SSL_CERT_FILE", (i % 2 ? paquet : jumeau).c_str(), 1);
        t0 = Horloge::now();
        if (!session()) return 1;
        neufs.push_back(std::chrono::duration<double, std::milli>(Horloge::now() - t0).count());
        ::setenv("SSL_CERT_FILE", paquet.c_str(), 1);
        if (!session()) return 1;  // the shared context is back for the next one
    }

    // The same exchange with imaplib (SSL_CERT_FILE already names the test CA).
    const std::string script =
        "import imaplib,json,ssl,sys,time\n"
        "h,p,u,w,n=sys.argv[1],int(sys.argv[2]),sys.argv[3],sys.argv[4],int(sys.argv[5])\n"
        "def s():\n"
        "  c=imaplib.IMAP4_SSL(h,p,ssl_context=ssl.create_default_context())\n"
        "  c.login(u,w); c.select('INBOX'); c.logout()\n"
        "for _ in range(5): s()\n"
        "r=[]\n"
        "for _ in range(n):\n"
        "  t=time.perf_counter(); s(); r.append((time.perf_counter()-t)*1000)\n"
        "print(json.dumps(r))\n";
    const std::string commande = "python3 -c \"$VELQUIN_BENCH_SCRIPT\" " + d.hote() + " " + std::to_string(d.port()) +
                                 " '" + u.nom + "' '" + u.mot_de_passe + "' " + std::to_string(n);
    ::setenv("VELQUIN_BENCH_SCRIPT", script.c_str(), 1);
    FILE* f = ::popen(commande.c_str(), "r");
    std::string sortie;
    char buf[4096];
    while (f && std::fgets(buf, sizeof buf, f)) sortie += buf;
    if (!f || ::pclose(f) != 0) {
        std::cerr << "imaplib failed\n";
        return 1;
    }
    const auto py = nlohmann::json::parse(sortie).get<std::vector<double>>();

    const Stats a = stats(nous), b = stats(py);
    std::printf("IMAP session (connect, TLS, LOGIN, SELECT, LOGOUT) x%d against local Dovecot\n", n);
    std::printf("  velquin  median %.2f ms  p99 %.2f ms\n", a.mediane, a.p99);
    std::printf("  imaplib  median %.2f ms  p99 %.2f ms\n", b.mediane, b.p99);
    std::printf("  ratio (velquin / imaplib)  median %.2f  p99 %.2f\n", a.mediane / b.mediane, a.p99 / b.p99);
    const Stats e = stats(neufs);
    std::printf("  velquin, a new context per connection  median %.2f ms  p99 %.2f ms  (ratio %.2f)\n", e.mediane,
                e.p99, e.mediane / b.mediane);
    const Stats c = stats(chargements);
    std::printf("  a new TLS context loading the bundle (%ju bytes)  median %.2f ms\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(paquet)), c.mediane);
    return 0;
}
