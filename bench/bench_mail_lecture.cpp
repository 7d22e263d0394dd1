// mail_lire of one large mail (default 20 MiB: a text body and a base64 PDF)
// against the test Dovecot, beside Python's imaplib doing the same
// UID FETCH BODY.PEEK[] over TLS in the same run; then the peak resident
// memory of one mail_lire, measured in a child process.
//   build/bench/bench_mail_lecture [MiB, default 20] [rounds, default 5]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "lib/base/json.hpp"
#include "lib/pont/application.hpp"
#include "lib/pont/coffre.hpp"
#include "lib/texte/base64.hpp"
#include "mail/commandes/lecture.hpp"
#include "mail/mime/analyse.hpp"
#include "serveurs.hpp"

using namespace velquin;
namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

namespace {

class AppBanc : public Application {
public:
    explicit AppBanc(fs::path d) : donnees_(std::move(d)) {}
    void emettre(std::string_view, const JsonOrdonne&) override {}
    fs::path dossier_donnees() const override { return donnees_; }
    fs::path dossier_ressources() const override { return {}; }
    Coffre& coffre() override { return coffre_; }

private:
    fs::path donnees_;
    CoffreMemoire coffre_;
};

std::string gros_mail(std::size_t mio) {
    std::mt19937_64 alea(7);
    std::string pdf = "%PDF-1.4\n";
    pdf.resize(mio * 1024 * 1024 * 3 / 4);
    for (std::size_t i = 9; i < pdf.size(); ++i) pdf[i] = static_cast<char>(alea());
    std::string b64 = base64_encoder(pdf), lignes;
    for (std::size_t i = 0; i < b64.size(); i += 76) lignes += b64.substr(i, 76) + "\r\n";
    return "From: Banc <banc@exemple.test>\r\nTo: moi@exemple.test\r\nSubject: Gros mail\r\n"
           "Date: Tue, 3 Mar 2026 09:05:07 +0100\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nVoir la pièce jointe.\r\n--b\r\n"
           "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"gros.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           lignes + "--b--\r\n";
}

double mediane(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// The child: one mail_lire and nothing else.
int une_lecture(const fs::path& donnees, const std::string& utilisateur, std::uint32_t uid) {
    std::string mdp;
    std::getline(std::cin, mdp);
    AppBanc app(donnees);
    (void)app.coffre().ecrire("banc:" + utilisateur, mdp);
    auto r = mail::lire_mail(app, "banc", "INBOX", uid);
    return r ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--une")
        return une_lecture(argv[2], argv[3], static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    const std::size_t mio = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    const int tours = argc > 2 ? std::atoi(argv[2]) : 5;
    test::mail::Dovecot serveur;
    auto u = serveur.nouvel_utilisateur("banc");
    const std::string octets = gros_mail(mio);
    const std::uint32_t uid = serveur.ajouter_un(u, {"INBOX", octets, {}, std::nullopt});

    const fs::path donnees = fs::temp_directory_path() / ("banc-lecture-" + std::to_string(getpid()));
    fs::create_directories(donnees);
    AppBanc app(donnees);
    Json compte = {{"email", u.nom},          {"nom", "Banc"},           {"utilisateur", u.nom},
                   {"imap_hote", serveur.hote()}, {"imap_port", serveur.port()}, {"smtp_hote", "127.0.0.1"},
                   {"smtp_port", 587}};
    std::ofstream(donnees / "mail-banc.json") << compte.dump(2);
    (void)app.coffre().ecrire("banc:" + u.nom, u.mot_de_passe);

    // Where the time goes: the fetch alone, the analysis alone.
    {
        auto t0 = Horloge::now();
        auto brut = mail::lire_mail_brut(app, "banc", "INBOX", uid, false);
        auto t1 = Horloge::now();
        if (brut) (void)mail::mime::analyser_mail(*brut);
        auto t2 = Horloge::now();
        std::printf("fetch alone             %.3f s\n", std::chrono::duration<double>(t1 - t0).count());
        std::printf("analysis alone          %.3f s\n", std::chrono::duration<double>(t2 - t1).count());
    }

    // Ours: the whole command worker (session, fetch, \Seen, parse, record).
    std::vector<double> nous;
    for (int i = 0; i < tours; ++i) {
        auto t0 = Horloge::now();
        auto r = mail::lire_mail(app, "banc", "INBOX", uid);
        nous.push_back(std::chrono::duration<double>(Horloge::now() - t0).count());
        if (!r || r->pieces.size() != 1) {
            std::fprintf(stderr, "mail_lire failed: %s\n", r ? "pieces" : r.texte_erreur().c_str());
            return 1;
        }
    }

    // Baseline: imaplib, connection, login, select, the same FETCH, logout.
    const std::string script = "import imaplib,ssl,sys,time\n"
                               "ctx=ssl.create_default_context(cafile=sys.argv[1])\n"
                               "for _ in range(int(sys.argv[6])):\n"
                               "  t=time.monotonic()\n"
                               "  m=imaplib.IMAP4_SSL(sys.argv[2],int(sys.argv[3]),ssl_context=ctx)\n"
                               "  m.login(sys.argv[4],sys.argv[5]); m.select('INBOX')\n"
                               "  typ,d=m.uid('FETCH',sys.argv[7],'(BODY.PEEK[])'); m.logout()\n"
                               "  assert len(d[0][1])>0\n"
                               "  print(time.monotonic()-t)\n";
    const fs::path py = donnees / "baseline.py";
    std::ofstream(py) << script;
    const std::string ligne = "/usr/bin/python3 " + py.string() + " " + test::mail::certificats().ca.string() + " " +
                              serveur.hote() + " " + std::to_string(serveur.port()) + " " + u.nom + " " +
                              u.mot_de_passe + " " + std::to_string(tours) + " " + std::to_string(uid);
    std::vector<double> python;
    if (FILE* f = popen(ligne.c_str(), "r")) {
        char tampon[64];
        while (std::fgets(tampon, sizeof tampon, f)) python.push_back(std::atof(tampon));
        pclose(f);
    }
    if (python.empty()) {
        std::fprintf(stderr, "imaplib baseline failed\n");
        return 1;
    }

    // Peak memory of one mail_lire, in a fresh process of this program (the
    // password goes through its standard input).
    long pic_kio = -1;
    int tube[2];
    if (::pipe(tube) == 0) {
        pid_t enfant = fork();
        if (enfant == 0) {
            ::dup2(tube[0], 0);
            ::close(tube[0]);
            ::close(tube[1]);
            const std::string u_uid = std::to_string(uid);
            ::execl("/proc/self/exe", "bench_mail_lecture", "--une", donnees.c_str(), u.nom.c_str(), u_uid.c_str(),
                    static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(tube[0]);
        const std::string mdp = u.mot_de_passe + "\n";
        (void)!::write(tube[1], mdp.data(), mdp.size());
        ::close(tube[1]);
        int statut = 0;
        struct rusage ru {};
        if (wait4(enfant, &statut, 0, &ru) > 0 && WIFEXITED(statut) && WEXITSTATUS(statut) == 0)
            pic_kio = ru.ru_maxrss;
    }

    const double n = mediane(nous), p = mediane(python);
    std::printf("mail size               %.1f MiB\n", static_cast<double>(octets.size()) / (1024.0 * 1024.0));
    std::printf("mail_lire (median)      %.3f s\n", n);
    std::printf("imaplib FETCH (median)  %.3f s\n", p);
    std::printf("ratio ours/imaplib      %.2f\n", n / p);
    std::printf("mail_lire peak RSS      %.1f MiB (child process)\n", static_cast<double>(pic_kio) / 1024.0);
    fs::remove_all(donnees);
    return 0;
}
