#include "plateforme/base/mise_a_jour.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "plateforme/base/champ_json.hpp"
#include "plateforme/base/minisign.hpp"
#include "plateforme/base/motifs_url.hpp"
#include "lib/base/json.hpp"
#include "lib/systeme/descripteur.hpp"
#include "lib/systeme/erreur_systeme.hpp"

namespace velquin::plateforme {

namespace {

void initialiser_curl() {
    static std::once_flag une_fois;
    std::call_once(une_fois, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Reception {
    std::vector<std::uint8_t>* octets;
    std::function<void(std::uint64_t, std::uint64_t)>* progres;
    std::uint64_t total = 0;
};

size_t recevoir(char* p, size_t t, size_t n, void* u) {
    auto* r = static_cast<Reception*>(u);
    r->octets->insert(r->octets->end(), p, p + t * n);
    if (r->progres && *r->progres) (*r->progres)(t * n, r->total);
    return t * n;
}

size_t entete(char* p, size_t t, size_t n, void* u) {
    auto* r = static_cast<Reception*>(u);
    std::string_view l(p, t * n);
    constexpr std::string_view nom = "content-length:";
    if (l.size() > nom.size() && strncasecmp(l.data(), nom.data(), nom.size()) == 0)
        r->total = std::strtoull(std::string(l.substr(nom.size())).c_str(), nullptr, 10);
    return t * n;
}

}  // namespace

std::string cle_plateforme() {
    utsname u{};
    std::string machine = ::uname(&u) == 0 ? u.machine : "x86_64";
    return "linux-" + machine;
}

Resultat<std::optional<MiseAJour>> lire_manifeste(const std::string& texte, const VersionSemantique& actuelle) {
    Json j = Json::parse(texte, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return erreur("Manifeste de mise à jour illisible");
    MiseAJour m;
    m.version = texte_champ(j, "version");
    auto v = lire_version(m.version);
    if (!v) return erreur("Version de mise à jour invalide : " + m.version);
    m.date = texte_champ(j, "pub_date");
    m.notes = texte_champ(j, "notes");
    if (comparer(*v, actuelle) <= 0) return std::optional<MiseAJour>{};
    const Json* source = &j;
    if (auto p = j.find("platforms"); p != j.end() && p->is_object()) {
        auto q = p->find(cle_plateforme());
        if (q == p->end() || !q->is_object()) return erreur("Aucune mise à jour pour " + cle_plateforme());
        source = &*q;
    }
    m.url = texte_champ(*source, "url");
    m.signature = texte_champ(*source, "signature");
    if (m.url.empty() || m.signature.empty()) return erreur("Manifeste de mise à jour incomplet");
    return std::optional<MiseAJour>{std::move(m)};
}

bool adresse_permise(const ReglagesMiseAJour& r, const std::string& url) {
    auto u = decouper_url(url);
    if (!u || !u->hote) return false;
    if (u->schema == "https") return true;
    return r.http_local_permis && u->schema == "http" && *u->hote == "127.0.0.1";
}

Resultat<std::vector<std::uint8_t>> telecharger_adresse(const ReglagesMiseAJour& r, const std::string& url,
                                                        std::function<void(std::uint64_t, std::uint64_t)> progres) {
    if (!adresse_permise(r, url)) return erreur("Adresse de mise à jour refusée : " + url);
    initialiser_curl();
    std::vector<std::uint8_t> octets;
    Reception rec{&octets, &progres};
    CURL* c = curl_easy_init();
    if (c == nullptr) return erreur("Client HTTP indisponible");
    char message[CURL_ERROR_SIZE] = {0};
    const char* protocoles = r.http_local_permis && url.starts_with("http:") ? "http" : "https";
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocoles);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocoles);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Velquin");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &rec);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, entete);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &rec);
    CURLcode code = curl_easy_perform(c);
    long statut = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &statut);
    curl_off_t attendu = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &attendu);
    curl_easy_cleanup(c);
    if (code != CURLE_OK)
        return erreur("Téléchargement impossible : " + std::string(*message ? message : curl_easy_strerror(code)));
    if (statut == 204) return std::vector<std::uint8_t>{};
    if (statut != 200) return erreur("Téléchargement impossible : statut HTTP " + std::to_string(statut));
    if (attendu >= 0 && static_cast<std::uint64_t>(attendu) != octets.size())
        return erreur("Téléchargement incomplet");
    return octets;
}

Resultat<std::optional<MiseAJour>> chercher_mise_a_jour(const ReglagesMiseAJour& r, const VersionSemantique& actuelle) {
    std::string derniere = "Aucune adresse de mise à jour";
    for (const auto& point : r.points) {
        auto corps = telecharger_adresse(r, point);
        if (!corps) {
            derniere = corps.texte_erreur();
            continue;
        }
        if (corps->empty()) return std::optional<MiseAJour>{};
        return lire_manifeste(std::string(corps->begin(), corps->end()), actuelle);
    }
    return erreur(derniere);
}

Resultat<std::vector<std::uint8_t>> telecharger_mise_a_jour(const ReglagesMiseAJour& r, const MiseAJour& m,
                                                            std::function<void(std::uint64_t, std::uint64_t)> progres) {
    auto cle = lire_cle_minisign_base64(r.cle_publique);
    if (!cle) return cle.erreur();
    auto sig = lire_signature_minisign_base64(m.signature);
    if (!sig) return sig.erreur();
    auto paquet = telecharger_adresse(r, m.url, std::move(progres));
    if (!paquet) return paquet.erreur();
    if (paquet->empty()) return erreur("Téléchargement incomplet");
    if (auto v = verifier_minisign(*cle, *sig, *paquet); !v) return v.erreur();
    return paquet;
}

Resultat<Rien> installer_mise_a_jour(const std::vector<std::uint8_t>& paquet, const std::filesystem::path& programme) {
    std::string modele = programme.string() + ".maj-XXXXXX";
    int fd = ::mkstemp(modele.data());
    if (fd < 0) return erreur("Installation impossible : " + texte_erreur_systeme(errno));
    auto echouer = [&](const std::string& raison) {
        ::close(fd);
        ::unlink(modele.c_str());
        return erreur("Installation impossible : " + raison);
    };
    std::string_view octets(reinterpret_cast<const char*>(paquet.data()), paquet.size());
    if (auto ecrit = ecrire_entierement(fd, octets); !ecrit) return echouer(ecrit.texte_erreur());
    struct stat st {};
    mode_t mode = ::stat(programme.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
    if (::fchmod(fd, mode | S_IXUSR) != 0 || ::fsync(fd) != 0) return echouer(texte_erreur_systeme(errno));
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(modele.c_str());
        return erreur("Installation impossible : " + texte_erreur_systeme(e));
    }
    if (::rename(modele.c_str(), programme.c_str()) != 0) {
        int e = errno;
        ::unlink(modele.c_str());
        return erreur("Installation impossible : " + texte_erreur_systeme(e));
    }
    return Rien{};
}

}  // namespace velquin::plateforme
