// mail_lire of one large mail (default 20 MiB: a text body and a base64 PDF)
// against the test Dovecot, beside Python's imaplib doing the same
// UID FETCH BODY.PEEK[] over TLS in the same run; then the peak resident
// memory of one mail_lire, measured in a child process.
// Then mail_liste page 0 and a search over a folder of many small mails
// (default 10,000), each beside imaplib doing the same commands.
//   build/bench/bench_mail_lecture [MiB, default 20] [rounds, default 5] [mails, default 10000; 0: none]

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
#include "mail/commandes/liste.hpp"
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

// The imaplib side: connection, LOGIN, SELECT, the same commands as ours,
// LOGOUT; one line per round with its time in seconds.
constexpr const char* SCRIPT_BASE = R"(import imaplib,ssl,sys,time
ca,hote,port,user,fichier,tours,mode,arg=sys.argv[1:9]
mdp=open(fichier).read()
ctx=ssl.create_default_context(cafile=ca)
for _ in range(int(tours)):
  t=time.monotonic()
  m=imaplib.IMAP4_SSL(hote,int(port),ssl_context=ctx)
  m.login(user,mdp)
  if mode=='lire':
    m.select('INBOX')
    typ,d=m.uid('FETCH',arg,'(BODY.PEEK[])')
    assert len(d[0][1])>0
  elif mode=='liste':
    typ,d=m.select(arg); n=int(d[0])
    typ,d=m.fetch('%d:%d'%(max(1,n-39),n),'(UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)')
    assert len(d)>=40
  else:
    m.select('Liste')
    typ,d=m.uid('SEARCH','OR','OR','SUBJECT','"%s"'%arg,'FROM','"%s"'%arg,'TO','"%s"'%arg)
    hits=sorted(set(int(x) for x in d[0].split()),reverse=True)[:40]
    typ,d=m.uid('FETCH',','.join(map(str,hits)),'(UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)')
  m.logout()
  print(time.monotonic()-t)
)";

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
    if (!r) return 1;
    std::ifstream statut("/proc/self/status");
    for (std::string ligne; std::getline(statut, ligne);)
        if (ligne.rfind("VmHWM:", 0) == 0) std::cout << std::atol(ligne.c_str() + 6) << std::endl;
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--une")
        return une_lecture(argv[2], argv[3], static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    const std::size_t mio = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    const int tours = argc > 2 ? std::atoi(argv[2]) : 5;
    const int nombre_liste = argc > 3 ? std::atoi(argv[3]) : 10000;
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
    auto python = [&](const std::string& mode, const std::string& argument) {
        const std::string ligne = "/usr/bin/python3 " + (donnees / "baseline.py").string() + " " +
                                  test::mail::certificats().ca.string() + " " + serveur.hote() + " " +
                                  std::to_string(serveur.port()) + " " + u.nom + " " + (donnees / "mdp").string() +
                                  " " + std::to_string(tours) + " " + mode + " '" + argument + "'";
        std::vector<double> temps;
        if (FILE* f = popen(ligne.c_str(), "r")) {
            char tampon[64];
            while (std::fgets(tampon, sizeof tampon, f)) temps.push_back(std::atof(tampon));
            pclose(f);
        }
        return temps;
    };
    {
        std::ofstream(donnees / "baseline.py") << SCRIPT_BASE;
        std::ofstream mdp(donnees / "mdp");
        fs::permissions(donnees / "mdp", fs::perms::owner_read | fs::perms::owner_write);
        mdp << u.mot_de_passe;
    }
    const std::vector<double> python_lire = python("lire", std::to_string(uid));
    if (python_lire.empty()) {
        std::fprintf(stderr, "imaplib baseline failed\n");
        return 1;
    }

    // Peak memory of one mail_lire, in a fresh process of this program: its
    // VmHWM (ru_maxrss would carry the parent's high-water mark across exec).
    // The password goes through its standard input, the figure comes back on
    // its standard output.
    long pic_kio = -1;
    int entree[2], sortie[2];
    if (::pipe(entree) == 0 && ::pipe(sortie) == 0) {
        const std::string programme = fs::read_symlink("/proc/self/exe").string();
        const std::string u_uid = std::to_string(uid);
        pid_t enfant = fork();
        if (enfant == 0) {
            ::dup2(entree[0], 0);
            ::dup2(sortie[1], 1);
            for (int fd : {entree[0], entree[1], sortie[0], sortie[1]}) ::close(fd);
            ::execl(programme.c_str(), "bench_mail_lecture", "--une", donnees.c_str(), u.nom.c_str(), u_uid.c_str(),
                    static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(entree[0]);
        ::close(sortie[1]);
        const std::string mdp = u.mot_de_passe + "\n";
        (void)!::write(entree[1], mdp.data(), mdp.size());
        ::close(entree[1]);
        char tampon[64] = {};
        const ssize_t lu = ::read(sortie[0], tampon, sizeof tampon - 1);
        ::close(sortie[0]);
        int statut = 0;
        if (::waitpid(enfant, &statut, 0) > 0 && WIFEXITED(statut) && WEXITSTATUS(statut) == 0 && lu > 0)
            pic_kio = std::atol(tampon);
    }

    // A folder of many small mails: page 0 by position, and a search.
    double liste = 0, liste_py = 0, recherche = 0, recherche_py = 0;
    if (nombre_liste > 0) {
        serveur.creer_dossier(u, "Liste");
        std::vector<test::mail::MailFixture> mails;
        for (int i = 0; i < nombre_liste; ++i) {
            const std::string objet = (i % 10 == 0 ? "Facture n°" : "Nouvelles ") + std::to_string(i);
            mails.push_back({"Liste",
                             "From: Expediteur " + std::to_string(i % 50) + " <exp" + std::to_string(i % 50) +
                                 "@exemple.test>\r\nTo: moi@exemple.test\r\nSubject: " + objet +
                                 "\r\nDate: Tue, 3 Mar 2026 09:05:07 +0100\r\n\r\nCorps " + std::to_string(i) +
                                 "\r\n",
                             {},
                             std::nullopt});
        }
        serveur.ajouter(u, mails);
        std::vector<double> t_liste, t_recherche;
        for (int i = 0; i < tours; ++i) {
            auto t0 = Horloge::now();
            auto a = mail::lister_mails(app, "banc", "Liste", 0, std::nullopt);
            auto t1 = Horloge::now();
            auto b = mail::lister_mails(app, "banc", "Liste", 0, std::string("facture"));
            auto t2 = Horloge::now();
            if (!a || !b || a->lignes.size() != 40 || b->total != static_cast<std::uint32_t>((nombre_liste + 9) / 10)) {
                std::fprintf(stderr, "mail_liste failed\n");
                return 1;
            }
            t_liste.push_back(std::chrono::duration<double>(t1 - t0).count());
            t_recherche.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
        auto py_liste = python("liste", "Liste");
        auto py_recherche = python("recherche", "facture");
        if (py_liste.empty() || py_recherche.empty()) {
            std::fprintf(stderr, "imaplib baseline failed\n");
            return 1;
        }
        liste = mediane(t_liste);
        recherche = mediane(t_recherche);
        liste_py = mediane(py_liste);
        recherche_py = mediane(py_recherche);
    }

    const double n = mediane(nous), p = mediane(python_lire);
    std::printf("mail size               %.1f MiB\n", static_cast<double>(octets.size()) / (1024.0 * 1024.0));
    std::printf("mail_lire (median)      %.3f s\n", n);
    std::printf("imaplib FETCH (median)  %.3f s\n", p);
    std::printf("ratio ours/imaplib      %.2f\n", n / p);
    std::printf("mail_lire peak RSS      %.1f MiB (VmHWM of a fresh process)\n",
                static_cast<double>(pic_kio) / 1024.0);
    if (nombre_liste > 0) {
        std::printf("folder of %d mails:\n", nombre_liste);
        std::printf("mail_liste page 0       %.3f s, imaplib %.3f s, ratio %.2f\n", liste, liste_py, liste / liste_py);
        std::printf("mail_liste search       %.3f s, imaplib %.3f s, ratio %.2f\n", recherche, recherche_py,
                    recherche / recherche_py);
    }
    fs::remove_all(donnees);
    return 0;
}
