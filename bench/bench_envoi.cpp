// Sending one mail with a 25 MiB attachment to the mail tests' SMTP server
// (STARTTLS, AUTH): building the message from the page's base64, then the
// SMTP exchange; beside Python's smtplib sending the same bytes in the same
// run. Peak memory: the resident peak over the resident size before sending
// (the page's base64 for us, the built message for smtplib).
// Run under tests/mail/lancer.sh (temporary folder, servers stopped at exit):
//   tests/mail/lancer.sh build/bench/bench_envoi [MiB]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/texte/base64.hpp"
#include "mail/envoi/expedition.hpp"
#include "mail/envoi/message.hpp"
#include "serveurs.hpp"

using namespace velquin;
using Horloge = std::chrono::steady_clock;

namespace {

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statut_kio(const std::string& nom) {
    std::ifstream f("/proc/self/status");
    std::string ligne;
    while (std::getline(f, ligne))
        if (ligne.rfind(nom + ":", 0) == 0) return std::strtol(ligne.c_str() + nom.size() + 1, nullptr, 10);
    return 0;
}

// Starts the peak (VmHWM) afresh from the current resident size.
void remettre_pic() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mio = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 25;
    test::mail::ServeurSmtp serveur;
    const mail::smtp::Parametres p{serveur.hote(), serveur.port(), serveur.utilisateur().nom,
                                   serveur.utilisateur().mot_de_passe};

    std::string octets(mio << 20, '\0');
    std::mt19937_64 alea(42);
    for (std::size_t i = 0; i + 8 <= octets.size(); i += 8) {
        auto v = alea();
        std::memcpy(octets.data() + i, &v, 8);
    }
    mail::Envoi e;
    e.a = {"destinataire@exemple.test"};
    e.objet = "Pièce jointe volumineuse";
    e.texte = "Bonjour,\nvoici le fichier.\n";
    e.pieces = {{"archive.bin", "application/octet-stream", base64_encoder(std::string_view(octets))}};
    std::string().swap(octets);
    remettre_pic();
    const long avant = statut_kio("VmRSS");

    const auto t0 = Horloge::now();
    auto m = mail::construire_message(std::move(e), "expediteur@exemple.test", "Expéditeur",
                                      std::chrono::system_clock::now());
    if (!m) {
        std::cerr << m.texte_erreur() << "\n";
        return 1;
    }
    const auto t1 = Horloge::now();
    const long pic_construction = statut_kio("VmHWM");
    remettre_pic();
    if (auto r = mail::remettre(p, *m); !r) {
        std::cerr << r.texte_erreur() << "\n";
        return 1;
    }
    const auto t2 = Horloge::now();
    const long apres = statut_kio("VmHWM");

    // smtplib sends the same bytes (SSL_CERT_FILE already names the test CA).
    const std::string fichier = std::string(std::getenv("VELQUIN_MAIL_PIDS") ? std::getenv("VELQUIN_MAIL_PIDS") : "/tmp") +
                                "/bench_envoi.eml";
    std::ofstream(fichier, std::ios::binary) << m->octets;
    const std::size_t taille = m->octets.size();
    m->octets.clear();
    m->octets.shrink_to_fit();
    const std::string script =
        "import json,resource,smtplib,ssl,sys,time\n"
        "h,p,u,w,f=sys.argv[1],int(sys.argv[2]),sys.argv[3],sys.argv[4],sys.argv[5]\n"
        "d=open(f,'rb').read()\n"
        "def st(n):\n"
        "  for l in open('/proc/self/status'):\n"
        "    if l.startswith(n+':'): return int(l.split()[1])\n"
        "open('/proc/self/clear_refs','w').write('5')\n"
        "a=st('VmRSS')\n"
        "t=time.perf_counter()\n"
        "c=smtplib.SMTP(h,p); c.starttls(context=ssl.create_default_context()); c.login(u,w)\n"
        "c.sendmail('expediteur@exemple.test',['destinataire@exemple.test'],d); c.quit()\n"
        "s=time.perf_counter()-t\n"
        "print(json.dumps([s*1000,st('VmHWM')-a,len(d)]))\n";
    ::setenv("VELQUIN_BENCH_SCRIPT", script.c_str(), 1);
    const std::string commande = "python3 -c \"$VELQUIN_BENCH_SCRIPT\" " + p.hote + " " + std::to_string(p.port) +
                                 " '" + p.utilisateur + "' '" + p.mot_de_passe + "' '" + fichier + "'";
    FILE* f = ::popen(commande.c_str(), "r");
    std::string sortie;
    char buf[4096];
    while (f && std::fgets(buf, sizeof buf, f)) sortie += buf;
    if (!f || ::pclose(f) != 0) {
        std::cerr << "smtplib failed\n";
        return 1;
    }
    const auto py = nlohmann::json::parse(sortie);
    const double ms_construire = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double ms_envoi = std::chrono::duration<double, std::milli>(t2 - t1).count();
    const double ms_py = py[0].get<double>();
    std::printf("One mail with a %zu MiB attachment (message %.1f MiB) to local aiosmtpd over STARTTLS\n", mio,
                static_cast<double>(taille) / (1 << 20));
    std::printf("  velquin  build %.0f ms + SMTP %.0f ms = %.0f ms; peak RSS over the input: build +%.1f MiB, "
                "send +%.1f MiB\n",
                ms_construire, ms_envoi, ms_construire + ms_envoi, (pic_construction - avant) / 1024.0,
                (apres - avant) / 1024.0);
    std::printf("  smtplib  SMTP %.0f ms (message already built); peak RSS over the message +%.1f MiB\n", ms_py,
                py[1].get<double>() / 1024.0);
    std::printf("  ratio (velquin build+SMTP / smtplib SMTP)  %.2f;  SMTP alone %.2f\n",
                (ms_construire + ms_envoi) / ms_py, ms_envoi / ms_py);
    return 0;
}
