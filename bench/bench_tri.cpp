// A sorting batch of 100 mails of about 200 KB each (text, HTML with JSON-LD,
// a PDF invoice) against a local Dovecot: the batch's exchange and analysis
// beside the same raw FETCHes in the same run, and the peak memory.
// Run under tests/mail/lancer.sh (temporary folder, servers stopped at exit):
//   tests/mail/lancer.sh build/bench/bench_tri [rounds]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fixtures_tri.hpp"
#include "mail/imap/client.hpp"
#include "mail/tri/importer.hpp"
#include "mail/tri/selection.hpp"
#include "mails_tri.hpp"
#include "serveurs.hpp"

using namespace velquin;
using Horloge = std::chrono::steady_clock;

namespace {

double ms_depuis(Horloge::time_point t0) {
    return std::chrono::duration<double, std::milli>(Horloge::now() - t0).count();
}

// Peak resident memory since the last reset (VmHWM), in KiB.
long rss_max_kio() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char ligne[256];
    long kio = -1;
    while (f && std::fgets(ligne, sizeof ligne, f))
        if (std::sscanf(ligne, "VmHWM: %ld kB", &kio) == 1) break;
    if (f) std::fclose(f);
    return kio;
}

// Starts a new peak from the current resident size.
void remettre_pic() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (f) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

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

}  // namespace

int main(int argc, char** argv) {
    const int tours = argc > 1 ? std::atoi(argv[1]) : 5;
    test::mail::Dovecot d;
    const auto u = d.nouvel_utilisateur("bench");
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

    auto c = mail::imap::Client::connecter(d.hote(), d.port());
    if (!c || !c->login(u.nom, u.mot_de_passe) || !c->select("INBOX")) {
        std::cerr << "session failed\n";
        return 1;
    }

    // The same commands without analysis: search, sizes, bodies by ten.
    auto brut = [&]() -> bool {
        auto s = c->executer("UID SEARCH UID 1:*");
        if (!s) return false;
        if (!c->executer("UID FETCH " + mail::tri::ensemble_uids(uids) + " (UID RFC822.SIZE)")) return false;
        for (std::size_t i = 0; i < uids.size(); i += 10) {
            std::vector<std::uint32_t> run(uids.begin() + i, uids.begin() + std::min(uids.size(), i + 10));
            if (!c->executer("UID FETCH " + mail::tri::ensemble_uids(run) + " (UID INTERNALDATE BODY.PEEK[])"))
                return false;
        }
        return true;
    };
    std::size_t reponse = 0;
    auto lot = [&]() -> bool {
        auto r = mail::tri::importer_sur_session(*c, 0, std::nullopt, 100);
        if (!r || r->mails.size() != 100) return false;
        reponse = json_compact(JsonOrdonne(*r)).size();
        return true;
    };

    if (!brut()) return 1;
    remettre_pic();
    const long rss_depart = rss_max_kio();
    std::vector<double> t_brut, t_lot;
    for (int i = 0; i < tours; ++i) {
        auto t0 = Horloge::now();
        if (!brut()) return 1;
        t_brut.push_back(ms_depuis(t0));
    }
    const long rss_brut = rss_max_kio();
    remettre_pic();
    if (!lot()) return 1;
    for (int i = 0; i < tours; ++i) {
        auto t0 = Horloge::now();
        if (!lot()) return 1;
        t_lot.push_back(ms_depuis(t0));
    }
    const long rss_lot = rss_max_kio();
    std::sort(t_brut.begin(), t_brut.end());
    std::sort(t_lot.begin(), t_lot.end());
    const double brut_ms = t_brut[t_brut.size() / 2], lot_ms = t_lot[t_lot.size() / 2];
    const double mo = static_cast<double>(octets) / 1e6;
    std::printf("Sorting batch: 100 mails, %.1f MB in the folder, answer %.1f MB of JSON (median of %d)\n", mo,
                static_cast<double>(reponse) / 1e6, tours);
    std::printf("  raw FETCHes (search, sizes, bodies by ten)  %.1f ms  %.1f MB/s\n", brut_ms, mo / brut_ms * 1e3);
    std::printf("  batch (same FETCHes + analysis + JSON)      %.1f ms  %.1f MB/s\n", lot_ms, mo / lot_ms * 1e3);
    std::printf("  analysis alone                              %.1f MB/s\n", mo / (lot_ms - brut_ms) * 1e3);
    std::printf("  ratio (batch / raw FETCHes)                 %.2f\n", lot_ms / brut_ms);
    std::printf("  peak RSS above the %.1f MB start: raw FETCHes +%.1f MB, batches +%.1f MB\n", rss_depart / 1024.0,
                (rss_brut - rss_depart) / 1024.0, (rss_lot - rss_depart) / 1024.0);
    (void)c->logout();
    return 0;
}
