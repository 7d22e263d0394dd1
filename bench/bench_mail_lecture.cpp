// mail_lire of one large mail (default 20 MiB: a text body and a base64 PDF)
// against the test Dovecot, in turns with curl fetching the same mail
// (imaps://…/INBOX;UID=n, its own time and the whole process) and Python's imaplib doing the
// same UID FETCH BODY.PEEK[] and UID STORE over TLS; the same work split into
// its exchange and its analysis; the peak resident memory of mail_lire, each
// in a fresh process. Every client trusts the system CA bundle plus the test
// authority. Then mail_liste page 0 and a search over a folder of many small
// mails (default 10,000), each beside imaplib doing the same commands.
//   tests/mail/lancer.sh build/bench/bench_mail_lecture [MiB, default 20] [rounds, default 5] [mails, default 10000; 0: none]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
#include "executer.hpp"
#include "paquet_ca.hpp"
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
constexpr const char* kScriptBase = R"(import imaplib,ssl,sys,time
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
    m.uid('STORE',arg,'+FLAGS','(\\Seen)')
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
    if (uid != 0)
        if (auto r = mail::lire_mail(app, "banc", "INBOX", uid); !r) {
            std::cerr << r.texte_erreur() << "\n";
            return 1;
        }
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
    const fs::path paquet = bench::paquet_systeme_et_test(test::mail::certificats().ca);

    const fs::path donnees = fs::temp_directory_path() / ("banc-lecture-" + std::to_string(getpid()));
    fs::create_directories(donnees);
    AppBanc app(donnees);
    Json compte = {{"email", u.nom},          {"nom", "Banc"},           {"utilisateur", u.nom},
                   {"imap_hote", serveur.hote()}, {"imap_port", serveur.port()}, {"smtp_hote", "127.0.0.1"},
                   {"smtp_port", 587}};
    std::ofstream(donnees / "mail-banc.json") << compte.dump(2);
    (void)app.coffre().ecrire("banc:" + u.nom, u.mot_de_passe);

    // The baselines' files: imaplib's script, the password, curl's netrc.
    std::ofstream(donnees / "baseline.py") << kScriptBase;
    for (const char* nom : {"mdp", "netrc"}) {
        std::ofstream f(donnees / nom);
        fs::permissions(donnees / nom, fs::perms::owner_read | fs::perms::owner_write);
        if (std::string_view(nom) == "mdp")
            f << u.mot_de_passe;
        else
            f << "machine " << serveur.hote() << " login " << u.nom << " password " << u.mot_de_passe << "\n";
    }
    // imaplib: `n` rounds of connection, LOGIN, SELECT, the same commands as
    // ours, LOGOUT, each timed by the script itself (not its start).
    auto python = [&](const std::string& mode, const std::string& argument, int n) {
        std::vector<double> temps;
        auto sortie = bench::capturer({"/usr/bin/python3", (donnees / "baseline.py").string(), paquet.string(),
                                       serveur.hote(), std::to_string(serveur.port()), u.nom,
                                       (donnees / "mdp").string(), std::to_string(n), mode, argument});
        if (!sortie) return temps;
        for (std::size_t i = 0, j; i < sortie->size(); i = j + 1) {
            j = sortie->find('\n', i);
            if (j == std::string::npos) j = sortie->size();
            if (j > i) temps.push_back(std::atof(sortie->substr(i, j - i).c_str()));
        }
        return temps;
    };
    // curl: its own time from the start of the exchange to its end (its
    // process start aside, as imaplib's), the mail to /dev/null.
    const std::vector<std::string> curl = {"curl", "-sS", "--fail", "--cacert", paquet.string(), "--netrc-file",
                                           (donnees / "netrc").string(), "-o", "/dev/null", "-w", "%{time_total}\n",
                                           "imaps://" + serveur.hote() + ":" + std::to_string(serveur.port()) +
                                               "/INBOX;UID=" + std::to_string(uid)};

    // mail_lire (session, FETCH, STORE \Seen, analysis without contents,
    // record), imaplib (the same FETCH and STORE) and curl (the FETCH), in
    // turns after one warm-up of each; the order rotates every round.
    bool echec = false;
    auto lire = [&]() {
        auto t0 = Horloge::now();
        auto r = mail::lire_mail(app, "banc", "INBOX", uid);
        const double s = std::chrono::duration<double>(Horloge::now() - t0).count();
        if (!r || r->pieces.size() != 1) {
            std::fprintf(stderr, "mail_lire failed: %s\n", r ? "pieces" : r.texte_erreur().c_str());
            echec = true;
        }
        return s;
    };
    auto imaplib = [&]() {
        auto t = python("lire", std::to_string(uid), 1);
        if (t.size() != 1) echec = true;
        return t.empty() ? 0.0 : t[0];
    };
    bench::Serie s_curl_processus;
    auto par_curl = [&]() {
        auto t0 = Horloge::now();
        auto sortie = bench::capturer(curl);
        s_curl_processus.ajouter(std::chrono::duration<double>(Horloge::now() - t0).count());
        if (!sortie) echec = true;
        return sortie ? std::atof(sortie->c_str()) : 0.0;
    };
    bench::Serie s_lire, s_imaplib, s_curl, s_fetch, s_analyse;
    const std::vector<std::pair<bench::Serie*, std::function<double()>>> trois = {
        {&s_lire, lire}, {&s_imaplib, imaplib}, {&s_curl, par_curl}};
    for (const auto& [serie, f] : trois) (void)f();
    s_curl_processus.v.clear();
    for (int i = 0; i < tours; ++i)
        for (int k = 0; k < 3; ++k) {
            const auto& [serie, f] = trois[static_cast<std::size_t>(i + k) % 3];
            serie->ajouter(f());
        }
    if (echec) {
        std::fprintf(stderr, "mail_lire or a baseline failed\n");
        return 1;
    }
    // Where mail_lire's time goes, the same work split in two, every round:
    // the exchange (FETCH and STORE), then the analysis without contents.
    for (int i = 0; i < tours; ++i) {
        auto t0 = Horloge::now();
        auto brut = mail::lire_mail_brut(app, "banc", "INBOX", uid, true);
        auto t1 = Horloge::now();
        if (!brut || !mail::mime::analyser_mail_libere(std::move(*brut), {.contenus = false})) {
            std::fprintf(stderr, "fetch or analysis failed\n");
            return 1;
        }
        s_fetch.ajouter(std::chrono::duration<double>(t1 - t0).count());
        s_analyse.ajouter(std::chrono::duration<double>(Horloge::now() - t1).count());
    }

    // Peak memory of mail_lire, each in a fresh process of this program (its
    // VmHWM: ru_maxrss would carry the parent's high-water mark across exec),
    // beside the same process when it reads nothing (UID 0). The password
    // goes through its standard input.
    const std::string programme = fs::read_symlink("/proc/self/exe").string();
    bench::Serie pic, pic_vide;
    for (int i = 0; i < 3; ++i)
        for (const bool vide : {false, true}) {
            auto sortie = bench::capturer(
                {programme, "--une", donnees.string(), u.nom, vide ? "0" : std::to_string(uid)},
                u.mot_de_passe + "\n");
            if (!sortie) {
                std::fprintf(stderr, "mail_lire child failed\n");
                return 1;
            }
            (vide ? pic_vide : pic).ajouter(std::atof(sortie->c_str()) / 1024.0);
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
        auto py_liste = python("liste", "Liste", tours);
        auto py_recherche = python("recherche", "facture", tours);
        if (py_liste.empty() || py_recherche.empty()) {
            std::fprintf(stderr, "imaplib baseline failed\n");
            return 1;
        }
        liste = mediane(t_liste);
        recherche = mediane(t_recherche);
        liste_py = mediane(py_liste);
        recherche_py = mediane(py_recherche);
    }

    const auto ms = [](const bench::Serie& x) {
        char t[96];
        std::snprintf(t, sizeof t, "%8.1f ms [%.1f–%.1f]", x.mediane() * 1e3, x.min() * 1e3, x.max() * 1e3);
        return std::string(t);
    };
    std::printf("mail of %.1f MiB, %d rounds in turns, median [min–max]\n",
                static_cast<double>(octets.size()) / (1024.0 * 1024.0), tours);
    std::printf("  mail_lire (whole command)              %s\n", ms(s_lire).c_str());
    std::printf("  curl imaps UID fetch (its time_total)  %s   mail_lire / curl     %.2f\n", ms(s_curl).c_str(),
                s_lire.mediane() / s_curl.mediane());
    std::printf("  curl, the whole process                %s   mail_lire / curl     %.2f\n",
                ms(s_curl_processus).c_str(), s_lire.mediane() / s_curl_processus.mediane());
    std::printf("  imaplib FETCH + STORE (in script)      %s   mail_lire / imaplib  %.2f\n", ms(s_imaplib).c_str(),
                s_lire.mediane() / s_imaplib.mediane());
    std::printf("  split: FETCH + STORE                   %s\n", ms(s_fetch).c_str());
    std::printf("         analysis without contents       %s\n", ms(s_analyse).c_str());
    std::printf("  peak RSS of a fresh process: mail_lire %.1f MiB [%.1f–%.1f], idle %.1f MiB [%.1f–%.1f]\n",
                pic.mediane(), pic.min(), pic.max(), pic_vide.mediane(), pic_vide.min(), pic_vide.max());
    if (nombre_liste > 0) {
        std::printf("folder of %d mails:\n", nombre_liste);
        std::printf("mail_liste page 0       %.3f s, imaplib %.3f s, ratio %.2f\n", liste, liste_py, liste / liste_py);
        std::printf("mail_liste search       %.3f s, imaplib %.3f s, ratio %.2f\n", recherche, recherche_py,
                    recherche / recherche_py);
    }
    fs::remove_all(donnees);
    return 0;
}
