// Sending one mail with a 25 MiB attachment to the mail tests' SMTP server
// (STARTTLS, AUTH), in turns with Python doing the same work:
// - build and send: from the page's base64 to the end of the exchange, beside
//   email.message building the same mail from the same base64 and smtplib
//   sending it;
// - send alone: the same prebuilt message, beside smtplib sending it.
// Every run is a fresh process, timed inside from its input in memory to the
// end of the exchange; its peak is its VmHWM over its resident size once the
// input is loaded (reset with /proc/self/clear_refs). Median [min–max].
// Every client trusts the system CA bundle plus the test authority.
// Run under tests/mail/lancer.sh (temporary folder, servers stopped at exit):
//   tests/mail/lancer.sh build/bench/bench_envoi [MiB] [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "executer.hpp"
#include "lib/texte/base64.hpp"
#include "mail/envoi/expedition.hpp"
#include "mail/envoi/message.hpp"
#include "paquet_ca.hpp"
#include "serveurs.hpp"

using namespace velquin;
namespace fs = std::filesystem;

namespace {

constexpr const char* kExpediteur = "expediteur@exemple.test";
constexpr const char* kDestinataire = "destinataire@exemple.test";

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

std::string lire(const fs::path& f) {
    std::ifstream e(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(e), {}};
}

// Python's side, same arguments and output as ours.
constexpr const char* kScript = R"(import base64,smtplib,ssl,sys,time
from email.message import EmailMessage
from email.policy import SMTP
from email.utils import formatdate,make_msgid
quoi,f,h,p,u=sys.argv[1:6]
w=sys.stdin.readline().rstrip('\n')
d=open(f,'rb').read()
def st(n):
  for l in open('/proc/self/status'):
    if l.startswith(n+':'): return int(l.split()[1])
open('/proc/self/clear_refs','w').write('5')
a=st('VmRSS')
t=time.perf_counter()
if quoi=='complet':
  m=EmailMessage(policy=SMTP)
  m['From']='Expéditeur <expediteur@exemple.test>'; m['To']='destinataire@exemple.test'
  m['Subject']='Pièce jointe volumineuse'; m['Date']=formatdate(localtime=True); m['Message-ID']=make_msgid()
  m.set_content('Bonjour,\nvoici le fichier.\n')
  brut=base64.b64decode(d); d=None
  m.add_attachment(brut,maintype='application',subtype='octet-stream',filename='archive.bin'); brut=None
  d=m.as_bytes(); m=None
c=smtplib.SMTP(h,int(p)); c.starttls(context=ssl.create_default_context()); c.login(u,w)
c.sendmail('expediteur@exemple.test',['destinataire@exemple.test'],d); c.quit()
s=time.perf_counter()-t
print(s*1000,(st('VmHWM')-a)/1024)
)";

// The child: "complet" builds from the base64 in `fichier` and sends,
// "envoi" sends the prebuilt message in `fichier`; prints its time in ms
// and its peak over its input in MiB.
int un_envoi(const std::string& quoi, const fs::path& fichier, const std::string& hote, const std::string& port,
             const std::string& utilisateur) {
    std::string mdp;
    std::getline(std::cin, mdp);
    const mail::smtp::Parametres p{hote, static_cast<std::uint16_t>(std::atoi(port.c_str())), utilisateur, mdp};
    mail::Envoi e;
    mail::MessagePret pret;
    if (quoi == "complet") {
        e.a = {kDestinataire};
        e.objet = "Pièce jointe volumineuse";
        e.texte = "Bonjour,\nvoici le fichier.\n";
        e.pieces = {{"archive.bin", "application/octet-stream", lire(fichier)}};
    } else {
        pret = {lire(fichier), kExpediteur, {kDestinataire}};
    }
    remettre_pic();
    const long avant = statut_kio("VmRSS");
    const auto t0 = bench::Horloge::now();
    if (quoi == "complet") {
        auto m = mail::construire_message(std::move(e), kExpediteur, "Expéditeur", std::chrono::system_clock::now());
        if (!m) {
            std::cerr << m.texte_erreur() << "\n";
            return 1;
        }
        pret = std::move(*m);
    }
    if (auto r = mail::remettre(p, pret); !r) {
        std::cerr << r.texte_erreur() << "\n";
        return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(bench::Horloge::now() - t0).count();
    std::printf("%f %f\n", ms, (statut_kio("VmHWM") - avant) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--un") return un_envoi(argv[2], argv[3], argv[4], argv[5], argv[6]);
    const std::size_t mio = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 25;
    const int tours = argc > 2 ? std::atoi(argv[2]) : 5;
    test::mail::ServeurSmtp serveur;
    (void)bench::paquet_systeme_et_test(test::mail::certificats().ca);
    const auto& u = serveur.utilisateur();

    // The inputs: the page's base64 of the attachment, and the message we
    // build from it.
    const fs::path dossier = test::mail::certificats().ca.parent_path();
    const fs::path b64 = dossier / "bench_envoi.b64", eml = dossier / "bench_envoi.eml",
                   script = dossier / "bench_envoi.py";
    std::size_t taille = 0;
    {
        std::string octets(mio << 20, '\0');
        std::mt19937_64 alea(42);
        for (std::size_t i = 0; i + 8 <= octets.size(); i += 8) {
            auto v = alea();
            std::memcpy(octets.data() + i, &v, 8);
        }
        std::ofstream(b64, std::ios::binary) << base64_encoder(std::string_view(octets));
        mail::Envoi e;
        e.a = {kDestinataire};
        e.objet = "Pièce jointe volumineuse";
        e.texte = "Bonjour,\nvoici le fichier.\n";
        e.pieces = {{"archive.bin", "application/octet-stream", lire(b64)}};
        auto m = mail::construire_message(std::move(e), kExpediteur, "Expéditeur", std::chrono::system_clock::now());
        if (!m) {
            std::cerr << m.texte_erreur() << "\n";
            return 1;
        }
        std::ofstream(eml, std::ios::binary) << m->octets;
        taille = m->octets.size();
        std::ofstream(script) << kScript;
    }

    const std::string programme = fs::read_symlink("/proc/self/exe").string();
    struct Cote {
        const char* nom;
        bool python;
        const char* quoi;
        bench::Serie temps, pic;
    };
    Cote cotes[4] = {{"velquin build + send", false, "complet", {}, {}},
                     {"Python email + smtplib", true, "complet", {}, {}},
                     {"velquin send prebuilt", false, "envoi", {}, {}},
                     {"smtplib send prebuilt", true, "envoi", {}, {}}};
    auto lancer = [&](Cote& c) -> bool {
        const std::string quoi = c.quoi;
        const std::string fichier = (quoi == "complet" ? b64 : eml).string();
        std::vector<std::string> argv = {programme, "--un"};
        if (c.python) argv = {"/usr/bin/python3", script.string()};
        argv.insert(argv.end(), {quoi, fichier, serveur.hote(), std::to_string(serveur.port()), u.nom});
        auto sortie = bench::capturer(argv, u.mot_de_passe + "\n");
        double ms = 0, pic = 0;
        if (!sortie || std::sscanf(sortie->c_str(), "%lf %lf", &ms, &pic) != 2) {
            std::cerr << c.nom << " failed\n";
            return false;
        }
        c.temps.ajouter(ms / 1e3);
        c.pic.ajouter(pic);
        return true;
    };
    for (auto& c : cotes)  // warm-up, not counted
        if (!lancer(c)) return 1;
    for (auto& c : cotes) c.temps.v.clear(), c.pic.v.clear();
    for (int i = 0; i < tours; ++i)
        for (int k = 0; k < 4; ++k)
            if (!lancer(cotes[(i + k) % 4])) return 1;

    std::printf("One mail with a %zu MiB attachment (message %.1f MiB) to local aiosmtpd over STARTTLS; %d rounds in "
                "turns, each a fresh process\n",
                mio, static_cast<double>(taille) / (1 << 20), tours);
    bench::comparer("build + send", cotes[0].temps, "Python email + smtplib", cotes[1].temps);
    bench::comparer("send prebuilt", cotes[2].temps, "smtplib", cotes[3].temps);
    for (const auto& c : cotes)
        std::printf("  peak RSS over the input, %-24s +%.1f MiB [%.1f–%.1f]\n", c.nom, c.pic.mediane(), c.pic.min(),
                    c.pic.max());
    return 0;
}
