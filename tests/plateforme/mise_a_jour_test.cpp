// The updater against a loopback HTTP server: manifest, download, signature
// and install; nothing is installed when a step fails.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "plateforme/base/minisign.hpp"
#include "plateforme/base/mise_a_jour.hpp"
#include "signature_support.hpp"
#include "support.hpp"

namespace velquin::plateforme {
namespace {

// Serves fixed answers by path; "tronque" answers announce more than they
// send, and a "lieu" is sent as the Location header.
class Serveur {
public:
    // Status, body, whether Content-Length claims 1000 bytes more than are sent, and an optional
    // Location.
    struct Reponse {
        int statut = 200;
        std::string corps;
        bool tronque = false;
        std::string lieu = {};
    };

    // Binds the loopback address with port 0, left by zero-initialisation, so the system picks a
    // free port, read back with getsockname. The serving thread starts last.
    Serveur() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t l = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 16);
        fil_ = std::thread([this] { servir(); });
    }
    // The stop flag is set first. shutdown then wakes the thread blocked in accept, which fails,
    // so servir returns before the join.
    ~Serveur() {
        arret_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fil_.join();
    }

    std::string url(const std::string& chemin) const { return "http://127.0.0.1:" + std::to_string(port_) + chemin; }
    std::map<std::string, Reponse> routes;

private:
    // Serves one request per connection: it reads until the blank line that ends the headers,
    // takes the path after a three-letter method and its space ("GET /p HTTP/1.1" gives "/p"),
    // answers, and closes. routes is read from this thread without a lock, so tests fill it before
    // making calls.
    void servir() {
        while (!arret_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char tampon[4096];
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(c, tampon, sizeof tampon);
                if (n <= 0) break;
                req.append(tampon, static_cast<std::size_t>(n));
            }
            std::string chemin = req.substr(4, req.find(' ', 4) - 4);
            // An unknown path gets 404 with the body "absent".
            Reponse r = routes.count(chemin) ? routes[chemin] : Reponse{404, "absent"};
            // With tronque, the connection closes 1000 bytes short of the announced length.
            std::size_t annonce = r.corps.size() + (r.tronque ? 1000 : 0);
            std::string t = "HTTP/1.1 " + std::to_string(r.statut) + " X\r\nContent-Length: " + std::to_string(annonce) +
                            (r.lieu.empty() ? "" : "\r\nLocation: " + r.lieu) + "\r\nConnection: close\r\n\r\n" + r.corps;
            ::write(c, t.data(), t.size());
            ::close(c);
        }
    }

    int fd_;
    int port_;
    std::atomic<bool> arret_{false};
    std::thread fil_;
};

// Builds the manifest with a single entry for the current platform and the signature in base64.
std::string manifeste(const std::string& version, const std::string& url, const std::string& signature) {
    JsonOrdonne j{{"version", version},
                  {"notes", "Corrections"},
                  {"pub_date", "2026-01-01T00:00:00Z"},
                  {"platforms", {{cle_plateforme(), {{"signature", base64_encoder(signature)}, {"url", url}}}}}};
    return j.dump();
}

// Each test bench has its own key, server, temporary folder and settings that point at the
// server's /latest.json, with loopback HTTP allowed and a current version of 0.31.0.
struct Banc {
    plateforme::test::CleTest cle;
    Serveur serveur;
    velquin::test::DossierTemporaire dossier;
    ReglagesMiseAJour reglages;
    std::filesystem::path programme;
    VersionSemantique actuelle = *lire_version("0.31.0");

    Banc() {
        reglages.points = {serveur.url("/latest.json")};
        reglages.cle_publique = cle.publique_base64();
        reglages.http_local_permis = true;
        programme = dossier / "velquin";
        // The installed program holds "ancien programme" with owner rwx; the failure cases check
        // that this text is unchanged.
        velquin::test::ecrire_tout(programme, "ancien programme");
        std::filesystem::permissions(programme, std::filesystem::perms::owner_all);
    }

    // Check, download, install: the first failure's text, or "" when installed.
    std::string tout() {
        auto m = chercher_mise_a_jour(reglages, actuelle);
        if (!m) return m.texte_erreur();
        // "aucune" means the check succeeded but found no newer version.
        if (!*m) return "aucune";
        auto p = telecharger_mise_a_jour(reglages, **m);
        if (!p) return p.texte_erreur();
        auto i = installer_mise_a_jour(*p, programme);
        return i ? "" : i.texte_erreur();
    }
};

TEST(MiseAJour, InstalleUnPaquetSigne) {
    Banc b;
    std::string paquet = "nouveau programme 0.32.0";
    // The manifest signature is made over the exact package bytes served later at the redirected
    // path.
    b.serveur.routes["/latest.json"] = {200, manifeste("0.32.0", b.serveur.url("/paquet"), b.cle.signer(paquet))};
    // The package is reached through a relative redirection.
    b.serveur.routes["/paquet"] = {301, "", false, "/paquet-0.32.0"};
    b.serveur.routes["/paquet-0.32.0"] = {200, paquet};
    auto m = chercher_mise_a_jour(b.reglages, b.actuelle);
    ASSERT_TRUE(m && *m);
    EXPECT_EQ((*m)->version, "0.32.0");
    EXPECT_EQ((*m)->notes, "Corrections");
    EXPECT_EQ(b.tout(), "");
    EXPECT_EQ(velquin::test::lire_tout(b.programme), paquet);
    EXPECT_TRUE((std::filesystem::status(b.programme).permissions() & std::filesystem::perms::owner_exec) !=
                std::filesystem::perms::none);
    // No temporary file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(b.dossier.chemin()), {}), 1);
}

// Each case gets a fresh bench, sets its routes, runs the whole chain, and compares the start of
// the error text.
TEST(MiseAJour, RienNInstalleEnCasDEchec) {
    struct Cas {
        const char* nom;
        std::function<void(Banc&)> preparer;
        std::string attendu;
    };
    std::string paquet = "nouveau programme";
    const Cas cas[] = {
        {"version egale",
         [&](Banc& b) { b.serveur.routes["/latest.json"] = {200, manifeste("0.31.0", b.serveur.url("/p"), b.cle.signer(paquet))}; },
         "aucune"},
        {"version plus ancienne",
         [&](Banc& b) { b.serveur.routes["/latest.json"] = {200, manifeste("0.30.5", b.serveur.url("/p"), b.cle.signer(paquet))}; },
         "aucune"},
        {"octet modifie",
         [&](Banc& b) {
             std::string modifie = paquet;
             // The signature covers the original bytes, but the served bytes differ by one bit.
             modifie[0] ^= 1;
             b.serveur.routes["/latest.json"] = {200, manifeste("0.32.0", b.serveur.url("/p"), b.cle.signer(paquet))};
             b.serveur.routes["/p"] = {200, modifie};
         },
         "La signature de la mise à jour est invalide"},
        {"telechargement tronque",
         [&](Banc& b) {
             b.serveur.routes["/latest.json"] = {200, manifeste("0.32.0", b.serveur.url("/p"), b.cle.signer(paquet))};
             // The body arrives short of its announced length, so the download fails.
             b.serveur.routes["/p"] = {200, paquet, true};
         },
         "Téléchargement impossible"},
        {"paquet absent",
         [&](Banc& b) { b.serveur.routes["/latest.json"] = {200, manifeste("0.32.0", b.serveur.url("/p"), b.cle.signer(paquet))}; },
         "Téléchargement impossible : statut HTTP 404"},
        {"redirection hors boucle locale",
         [&](Banc& b) {
             b.serveur.routes["/latest.json"] = {200, manifeste("0.32.0", b.serveur.url("/p"), b.cle.signer(paquet))};
             // A redirect that leaves the loopback address is refused even though local HTTP is
             // allowed.
             b.serveur.routes["/p"] = {302, "", false, "http://exemple.fr/p"};
         },
         "Adresse de mise à jour refusée : http://exemple.fr/p"},
        {"redirections sans fin",
         [&](Banc& b) {
             b.serveur.routes["/latest.json"] = {200, manifeste("0.32.0", b.serveur.url("/p"), b.cle.signer(paquet))};
             // /p redirects to itself, so the redirect limit is reached.
             b.serveur.routes["/p"] = {307, "", false, "/p"};
         },
         "Téléchargement impossible : trop de redirections"},
        {"manifeste illisible", [&](Banc& b) { b.serveur.routes["/latest.json"] = {200, "{pas du json"}; },
         "Manifeste de mise à jour illisible"},
        {"http hors boucle locale",
         [&](Banc& b) {
             // A package address off the loopback is refused with the same message as such a
             // redirect.
             b.serveur.routes["/latest.json"] = {200, manifeste("0.32.0", "http://exemple.fr/p", b.cle.signer(paquet))};
         },
         "Adresse de mise à jour refusée : http://exemple.fr/p"},
    };
    for (const auto& c : cas) {
        Banc b;
        c.preparer(b);
        std::string r = b.tout();
        // Only a prefix is required, since an error text may carry more detail.
        EXPECT_TRUE(r.starts_with(c.attendu)) << c.nom << ": " << r;
        EXPECT_EQ(velquin::test::lire_tout(b.programme), "ancien programme") << c.nom;
    }
}

TEST(MiseAJour, HttpRefuseSansReglage) {
    Banc b;
    // Without the local HTTP setting, even the loopback manifest address is refused at the check
    // step. An https address passes, and a file address does not.
    b.reglages.http_local_permis = false;
    b.serveur.routes["/latest.json"] = {200, manifeste("0.32.0", b.serveur.url("/p"), b.cle.signer("x"))};
    auto m = chercher_mise_a_jour(b.reglages, b.actuelle);
    ASSERT_FALSE(m);
    EXPECT_TRUE(m.texte_erreur().starts_with("Adresse de mise à jour refusée"));
    EXPECT_TRUE(adresse_permise(b.reglages, "https://pelmora.supabase.co/x"));
    EXPECT_FALSE(adresse_permise(b.reglages, "file:///etc/passwd"));
}

}  // namespace
}  // namespace velquin::plateforme
