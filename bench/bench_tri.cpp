// A sorting batch of 100 mails of about 200 KB each (text, HTML with JSON-LD,
// a PDF invoice) against a local Dovecot: the batch (exchange, analysis,
// JSON answer) in turns with the same raw FETCHes on the same session,
// median [min–max]; then the peak resident memory of each, every run in a
// fresh process of this program, beside the same process that only logs in.
// Every TLS client trusts the system CA bundle plus the test authority.
// Run under tests/mail/lancer.sh (temporary folder, servers stopped at exit):
//   tests/mail/lancer.sh build/bench/bench_tri [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fixtures_tri.hpp"
#include "mail/imap/client.hpp"
#include "mail/tri/importer.hpp"
#include "mail/tri/selection.hpp"
#include "mails_tri.hpp"
#include "executer.hpp"
#include "paquet_ca.hpp"
#include "serveurs.hpp"

using namespace velquin;

namespace {

std::string mail_bench(int i, std::mt19937& alea) {
    std::string pdf = tests::pdf_minimal("factur-x.xml");
    pdf.reserve(150'000);
    while (pdf.size() < 150'000) pdf += static_cast<char>(alea() & 0xFF);
    std::string html = "<html><head><script type=\"application/ld+json\">{\"@type\":\"Invoice\",\"n\":" +
                       std::to_string(i) + "}</script></head><body>";
    while (html.size() < 20'000) html += "<p>Ligne de facture num\u00e9ro " + std::to_string(html.size()) + "</p>";
    html += "</body></html>";
    std::string texte;
    while (texte.size() < 8'000) texte += "Bonjour, veuillez trouver ci-joint notre facture. ";
    const std::string f = "----=_bench";
    std::string m = tests::entetes_mail("Facture " + std::to_string(i)) +
                    "Content-Type: multipart/mixed; boundary=\"" + f + "\"\r\n\r\n";
    m += "--" + f + "\r\n" + tests::mail_html("x", texte, html).substr(tests::entetes_mail("x").size());
    m += "--" + f + "\r\nContent-Type: application/pdf; name=\"scan.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"scan.pdf\"\r\n\r\n" +
         tests::base64_lignes(pdf);
    m += "--" + f + "--\r\n";
    return m;
}

// The same commands without analysis: search, sizes, bodies by ten.
bool fetches_bruts(mail::imap::Client& c, const std::vector<std::uint32_t>& uids) {
    if (!c.executer("UID SEARCH UID 1:*")) return false;
    if (!c.executer("UID FETCH " + mail::tri::ensemble_uids(uids) + " (UID RFC822.SIZE)")) return false;
    for (std::size_t i = 0; i < uids.size(); i += 10) {
        std::vector<std::uint32_t> run(uids.begin() + i, uids.begin() + std::min(uids.size(), i + 10));
        if (!c.executer("UID FETCH " + mail::tri::ensemble_uids(run) + " (UID INTERNALDATE BODY.PEEK[])"))
            return false;
    }
    return true;
}

// The batch; its JSON answer's size, 0 on failure.
std::size_t lot_tri(mail::imap::Client& c) {
    auto r = mail::tri::importer_sur_session(c, 0, std::nullopt, 100);
    if (!r || r->mails.size() != 100) return 0;
    return json_compact(JsonOrdonne(*r)).size();
}

// A session on INBOX, the password read from standard input.
std::optional<mail::imap::Client> session(const std::string& hote, std::uint16_t port, const std::string& nom,
                                          const std::string& mdp) {
    auto c = mail::imap::Client::connecter(hote, port);
    if (!c || !c->login(nom, mdp) || !c->select("INBOX")) return std::nullopt;
    return std::move(*c);
}

// The child: one session and `quoi` ("rien", "brut", "lot") once; prints
// its VmHWM in KiB.
int un_pic(const std::string& quoi, const std::string& hote, std::uint16_t port, const std::string& nom,
           const std::string& liste_uids) {
    std::string mdp;
    std::getline(std::cin, mdp);
    std::vector<std::uint32_t> uids;
    std::istringstream l(liste_uids);
    for (std::string x; std::getline(l, x, ',');) uids.push_back(static_cast<std::uint32_t>(std::stoul(x)));
    auto c = session(hote, port, nom, mdp);
    if (!c) return 1;
    if (quoi == "brut" && !fetches_bruts(*c, uids)) return 1;
    if (quoi == "lot" && lot_tri(*c) == 0) return 1;
    (void)c->logout();
    std::ifstream statut("/proc/self/status");
    for (std::string ligne; std::getline(statut, ligne);)
        if (ligne.rfind("VmHWM:", 0) == 0) std::cout << std::atol(ligne.c_str() + 6) << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--pic")
        return un_pic(argv[2], argv[3], static_cast<std::uint16_t>(std::atoi(argv[4])), argv[5], argv[6]);
    const int tours = argc > 1 ? std::atoi(argv[1]) : 5;
    test::mail::Dovecot d;
    const auto u = d.nouvel_utilisateur("bench");
    (void)bench::paquet_systeme_et_test(test::mail::certificats().ca);
    std::mt19937 alea(42);
    std::vector<test::mail::MailFixture> mails;
    std::size_t octets = 0;
    for (int i = 0; i < 100; ++i) {
        mails.push_back({"INBOX", mail_bench(i, alea), {}, {}});
        octets += mails.back().octets.size();
    }
    const auto uids = d.ajouter(u, mails);
    mails.clear();
    mails.shrink_to_fit();

    auto c = session(d.hote(), d.port(), u.nom, u.mot_de_passe);
    if (!c) {
        std::cerr << "session failed\n";
        return 1;
    }
    bool echec = false;
    std::size_t reponse = 0;
    bench::Serie t_brut, t_lot;
    bench::alterner(
        tours, t_lot, [&] { echec |= (reponse = lot_tri(*c)) == 0; }, t_brut,
        [&] { echec |= !fetches_bruts(*c, uids); });
    (void)c->logout();
    if (echec) {
        std::cerr << "batch or raw FETCHes failed\n";
        return 1;
    }

    // Peaks, each run in a fresh process, in turns.
    std::string liste_uids;
    for (auto x : uids) liste_uids += (liste_uids.empty() ? "" : ",") + std::to_string(x);
    const std::string programme = std::filesystem::read_symlink("/proc/self/exe").string();
    bench::Serie pics[3];
    const char* quoi[3] = {"rien", "brut", "lot"};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            auto sortie = bench::capturer(
                {programme, "--pic", quoi[k], d.hote(), std::to_string(d.port()), u.nom, liste_uids},
                u.mot_de_passe + "\n");
            if (!sortie) {
                std::cerr << "child failed: " << quoi[k] << "\n";
                return 1;
            }
            pics[k].ajouter(std::atof(sortie->c_str()) / 1024.0);
        }

    const double mo = static_cast<double>(octets) / 1e6;
    std::printf("Sorting batch: 100 mails, %.1f MB in the folder, answer %.1f MB of JSON; %d rounds in turns\n", mo,
                static_cast<double>(reponse) / 1e6, tours);
    bench::comparer("batch (FETCHes + analysis + JSON)", t_lot, "raw FETCHes", t_brut);
    std::printf("  batch %.1f MB/s, raw FETCHes %.1f MB/s, analysis alone %.1f MB/s\n", mo / t_lot.mediane(),
                mo / t_brut.mediane(), mo / (t_lot.mediane() - t_brut.mediane()));
    std::printf("  peak RSS of a fresh process, median [min–max]: session only %.1f MiB [%.1f–%.1f], raw FETCHes "
                "%.1f MiB [%.1f–%.1f], batch %.1f MiB [%.1f–%.1f]\n",
                pics[0].mediane(), pics[0].min(), pics[0].max(), pics[1].mediane(), pics[1].min(), pics[1].max(),
                pics[2].mediane(), pics[2].min(), pics[2].max());
    return 0;
}
