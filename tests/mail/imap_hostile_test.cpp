// Hostile IMAP servers on the scripted server: floods and drips. Each call
// keeps only what it asked for, within a bound of bytes, memory and time.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "mail/imap/client.hpp"
#include "mail/imap/fetch.hpp"
#include "mail/reseau/canal_tls.hpp"
#include "mail/smtp/client.hpp"
#include "serveur_scripte.hpp"

namespace velquin::test::mail {
namespace {

using namespace std::chrono_literals;
using velquin::mail::imap::Client;
using velquin::mail::imap::CorpsRecu;
using velquin::mail::imap::Delais;
using Json = nlohmann::json;
using Horloge = std::chrono::steady_clock;

constexpr std::size_t kMio = 1024 * 1024;

// Under AddressSanitizer freed memory sits in its quarantine and every call
// runs several times slower: the bounds of memory and time mean nothing there,
// only the outcomes are checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBornesMesurables = false;
#else
constexpr bool kBornesMesurables = true;
#endif
// Inactivity 1 s, at least 1000 bytes a second beyond it.
const Delais kCourts{2000ms, 1000ms, 1000};

std::size_t kio_statut(const std::string& cle) {
    std::ifstream f("/proc/self/status");
    std::string ligne;
    while (std::getline(f, ligne))
        if (ligne.rfind(cle + ":", 0) == 0) return std::stoul(ligne.substr(cle.size() + 1));
    return 0;
}

// The growth of the resident peak over a call: the peak is reset first.
std::size_t hausse_pic(const std::function<void()>& appel) {
    std::ofstream raz("/proc/self/clear_refs");
    raz << "5";
    raz.close();
    EXPECT_TRUE(raz) << "the resident peak can't be reset";
    const std::size_t avant = kio_statut("VmRSS");
    appel();
    const std::size_t pic = kio_statut("VmHWM");
    return pic > avant ? (pic - avant) * 1024 : 0;
}

std::string texte(const Resultat<Rien>& r) { return r ? "ok" : r.texte_erreur(); }

TEST(ImapHostile, FloodsAndDripsStayBounded) {
    const std::string plafond = "Le serveur a envoyé plus de 64 Mio en réponse à une seule commande.";
    struct Cas {
        const char* nom;
        Json reponses;
        // Runs the call; its outcome ("ok" and what it kept, or the error).
        std::function<std::string(Client&)> appel;
        std::string attendu;
        std::size_t hausse_max;
        std::chrono::milliseconds duree_max;
    };
    auto une_ligne = [](Client& c) {
        auto r = velquin::mail::imap::lignes_positions(c, 1, 1);
        if (!r) return r.texte_erreur();
        return "ok " + std::to_string(r->size()) + " uid " + std::to_string(r->empty() ? 0 : *r->front().uid());
    };
    auto corps_5 = [](Client& c) {
        std::string recus;
        const std::uint32_t uids[] = {5};
        auto r = velquin::mail::imap::corps_par_lot(c, uids, 30 * kMio, [&](const CorpsRecu& b) {
            recus += " " + std::to_string(b.uid) + (b.octets ? ":" + std::to_string(b.octets->size()) : ":trop-gros");
        });
        return texte(r) + recus;
    };
    const Cas cas[] = {
        // 2 million rows for a one-row page: the cap ends it, nothing kept.
        {"flood of rows", {{"FETCH", {"__REPETER__ 2000000 * 1 FETCH (UID 9 FLAGS (\\Seen) RFC822.SIZE 1000)"}}},
         une_ligne, plafond, 32 * kMio, 30s},
        // Rows of positions not asked for are dropped as they come.
        {"rows not asked for",
         {{"FETCH", {"__REPETER__ 200000 * {n} FETCH (UID {n} FLAGS (\\Seen) RFC822.SIZE 1000)", "{tag} OK done"}}},
         une_ligne, "ok 1 uid 1", 16 * kMio, 30s},
        // Three million EXISTS before the SELECT's answer: the last one counts.
        {"flood of EXISTS", {{"SELECT", {"__REPETER__ 3000000 * {n} EXISTS", "{tag} OK [READ-WRITE] done"}}},
         [](Client& c) {
             auto r = c.select("INBOX");
             return r ? "ok " + std::to_string(c.selection().existe) : r.texte_erreur();
         },
         "ok 3000000", 16 * kMio, 30s},
        // A body announced small that is 40 MiB: read, dropped, too big.
        {"body past the limit",
         {{"UID", {"* 1 FETCH (UID 5 BODY[] {41943040}", "__OCTETS__ 41943040", ")", "{tag} OK done"}}},
         corps_5, "ok 5:trop-gros", 16 * kMio, 30s},
        // Bodies of UIDs not asked for, 40 MiB each: the command's cap.
        {"bodies not asked for",
         {{"UID",
           {"* 1 FETCH (UID 6 BODY[] {41943040}", "__OCTETS__ 41943040", ")", "* 2 FETCH (UID 7 BODY[] {41943040}",
            "__OCTETS__ 41943040", ")", "* 3 FETCH (UID 8 BODY[] {41943040}", "__OCTETS__ 41943040", ")",
            "{tag} OK done"}}},
         corps_5, "Le serveur a envoyé plus de 94 Mio en réponse à une seule commande.", 16 * kMio, 30s},
        // One byte every 0.4 s never trips the 1 s no-progress limit.
        {"drip", {{"FETCH", {"__GOUTTE__ 0.4 * 1 FETCH (UID 9 FLAGS (\\Seen) RFC822.SIZE 1000)"}}}, une_ligne,
         velquin::mail::reseau::texte_trop_lent(1000, 1000ms), 16 * kMio, 3s},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        ServeurImapScripte s(Json{{"reponses", c.reponses}});
        auto client = Client::connecter("127.0.0.1", s.port(), kCourts);
        ASSERT_TRUE(client.ok()) << client.texte_erreur();
        std::string issue;
        const auto debut = Horloge::now();
        const std::size_t hausse = hausse_pic([&] { issue = c.appel(*client); });
        const auto duree = Horloge::now() - debut;
        EXPECT_EQ(issue, c.attendu);
        if (kBornesMesurables) {
            EXPECT_LE(hausse, c.hausse_max) << hausse / kMio << " MiB";
            EXPECT_LT(duree, c.duree_max);
        }
        std::cout << "[ " << c.nom << " ] " << hausse / kMio << " MiB, "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(duree).count() << " ms\n";
    }
}

TEST(ImapHostile, DripOnAnHonestSlowLinkPasses) {
    // One byte every 0.1 s (10 bytes/s) within an allowance of 1 s plus one
    // second per 5 bytes: the row arrives in full, however long it takes.
    ServeurImapScripte s(Json{{"reponses", {{"FETCH", {"__GOUTTE__ 0.1 * 1 FETCH (UID 9)", "{tag} OK done"}}}}});
    auto client = Client::connecter("127.0.0.1", s.port(), Delais{2000ms, 1000ms, 5});
    ASSERT_TRUE(client.ok()) << client.texte_erreur();
    auto r = velquin::mail::imap::lignes_positions(*client, 1, 1);
    ASSERT_TRUE(r.ok()) << r.texte_erreur();
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(r->front().uid(), 9u);
}

TEST(SmtpHostile, AFailedConnectionGetsNoQuit) {
    // The end of DATA is never answered: the send fails at the 1 s limit and
    // QUIT is neither sent nor waited for.
    ServeurImapScripte s(Json{{"tls", false},
                              {"sans_etiquette", true},
                              {"accueil", "220 scripte ESMTP"},
                              {"reponses",
                               {{"EHLO", {"250-scripte\r\n250-STARTTLS\r\n250 AUTH PLAIN"}},
                                {"STARTTLS", {"220 go ahead", "__TLS__"}},
                                {"AUTH", {"235 ok"}},
                                {"DATA", {"354 go", "__MUET__"}}}}});
    auto c = velquin::mail::smtp::Connexion::ouvrir({"127.0.0.1", s.port(), "u", "p", 1s});
    ASSERT_TRUE(c.ok()) << c.texte_erreur();
    auto envoi = c->envoyer("a@exemple.test", {"b@exemple.test"}, "Subject: x\r\n\r\ncorps\r\n");
    EXPECT_EQ(envoi.texte_erreur(), "network error: Timed out: the server sent nothing for 1 s");
    const auto debut = Horloge::now();
    EXPECT_EQ(c->quit().texte_erreur(), envoi.texte_erreur());
    EXPECT_LT(Horloge::now() - debut, 200ms);
    EXPECT_EQ(s.journal().find("QUIT"), std::string::npos) << s.journal();
}

}  // namespace
}  // namespace velquin::test::mail
