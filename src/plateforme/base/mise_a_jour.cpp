/*
 * Checks for, fetches, verifies and installs program updates. chercher_mise_a_jour tries each
 * configured endpoint through telecharger_adresse, which gates the address with adresse_permise
 * and then runs the GET in obtenir; the first body it gets is read by lire_manifeste.
 * telecharger_mise_a_jour parses the key and signature, fetches the package the same way and
 * checks it with verifier_minisign. installer_mise_a_jour writes the verified bytes beside the
 * program and renames them over it.
 */
#include "plateforme/base/mise_a_jour.hpp"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "plateforme/base/champ_json.hpp"
#include "plateforme/base/minisign.hpp"
#include "plateforme/base/motifs_url.hpp"
#include "plateforme/base/tenu.hpp"
#include "lib/base/json.hpp"
#include "lib/systeme/descripteur.hpp"
#include "lib/systeme/erreur_systeme.hpp"

namespace velquin::plateforme {

namespace {

// Seconds without progress (connecting, waiting for the answer, reading it)
// after which a download is given up.
constexpr guint kDelaiSecondes = 60;
// Up to five redirections are followed; a sixth redirect answer fails.
constexpr int kRedirectionsMax = 5;
constexpr gsize kMorceau = 64 * 1024;

// Only these codes are followed; 300 or 305 fall through to the non-200 error.
bool redirection(guint statut) {
    return statut == 301 || statut == 302 || statut == 303 || statut == 307 || statut == 308;
}

// The error holder may be empty, hence the fallback text.
std::string texte_erreur_g(const ErreurG& e) { return e ? e->message : "erreur inconnue"; }

// One GET over libsoup, the web view's own HTTP stack. Runs on the calling
// thread with a session and a main context of its own; redirections are
// followed here so that each target passes the same checks as the first
// address, and keeps its scheme.
Resultat<std::vector<std::uint8_t>> obtenir(const ReglagesMiseAJour& r, std::string url,
                                           std::function<void(std::uint64_t, std::uint64_t)>& progres) {
    // The scheme of the first address, used to refuse any redirection that changes scheme, such as
    // https to http.
    const std::string schema = url.substr(0, url.find(':'));
    // A private main context is made the thread default so libsoup's blocking calls iterate it
    // rather than the caller's. Sortie is declared after contexte, so on every return it pops the
    // context before contexte releases it.
    Tenu<GMainContext, &g_main_context_unref> contexte(g_main_context_new());
    g_main_context_push_thread_default(contexte.get());
    struct Sortie {
        GMainContext* c;
        ~Sortie() { g_main_context_pop_thread_default(c); }
    } sortie{contexte.get()};
    ObjetG<SoupSession> session(soup_session_new_with_options("timeout", kDelaiSecondes, "user-agent", "Velquin",
                                                              nullptr));
    for (int sauts = 0;; ++sauts) {
        // A new message for each hop, since the address changes after a redirection.
        ObjetG<SoupMessage> message(soup_message_new("GET", url.c_str()));
        if (!message) return erreur("Téléchargement impossible : adresse invalide : " + url);
        // libsoup must hand redirections back rather than follow them itself, so that each target
        // goes through the checks below.
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        ErreurG e;
        // Returns once the headers are in; the body is read from flux afterwards.
        ObjetG<GInputStream> flux(soup_session_send(session.get(), message.get(), nullptr, e.adresse()));
        if (!flux) return erreur("Téléchargement impossible : " + texte_erreur_g(e));
        guint statut = soup_message_get_status(message.get());
        SoupMessageHeaders* entetes = soup_message_get_response_headers(message.get());
        if (redirection(statut)) {
            const char* cible = soup_message_headers_get_one(entetes, "Location");
            if (cible == nullptr) return erreur("Téléchargement impossible : statut HTTP " + std::to_string(statut));
            if (sauts == kRedirectionsMax) return erreur("Téléchargement impossible : trop de redirections");
            TexteG suivante(g_uri_resolve_relative(url.c_str(), cible, G_URI_FLAGS_NONE, nullptr));
            if (!suivante) return erreur("Téléchargement impossible : redirection invalide");
            url = suivante.get();
            if (!url.starts_with(schema + ":") || !adresse_permise(r, url))
                return erreur("Adresse de mise à jour refusée : " + url);
            continue;
        }
        std::vector<std::uint8_t> octets;
        // A length of zero or less is treated as unknown, and 0 is passed as the total to progres.
        const goffset annonce = soup_message_headers_get_content_length(entetes);
        const std::uint64_t total = annonce > 0 ? static_cast<std::uint64_t>(annonce) : 0;
        // The reservation is capped at 1 GiB so that a large announced length cannot reserve more
        // than that up front.
        if (statut == 200 && total > 0) octets.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, 1u << 30)));
        // The body is drained for every status, but only kept and reported for 200.
        for (;;) {
            std::size_t avant = octets.size();
            // Grows by one chunk, reads into the new tail, then shrinks to what was actually read;
            // a failed read shrinks back to avant.
            octets.resize(avant + kMorceau);
            gssize n = g_input_stream_read(flux.get(), octets.data() + avant, kMorceau, nullptr, e.adresse());
            octets.resize(avant + static_cast<std::size_t>(std::max<gssize>(n, 0)));
            if (n < 0) return erreur("Téléchargement impossible : " + texte_erreur_g(e));
            if (n == 0) break;
            // progres gets the size of this chunk, not a running sum, along with the announced
            // total.
            if (statut == 200 && progres) progres(static_cast<std::uint64_t>(n), total);
        }
        // An empty body from 204 means "nothing" to the callers: no update for
        // chercher_mise_a_jour, an incomplete download for telecharger_mise_a_jour.
        if (statut == 204) return std::vector<std::uint8_t>{};
        if (statut != 200) return erreur("Téléchargement impossible : statut HTTP " + std::to_string(statut));
        // libsoup ends a body cut short by the server as if it were whole.
        if (soup_message_headers_get_encoding(entetes) == SOUP_ENCODING_CONTENT_LENGTH &&
            static_cast<std::uint64_t>(annonce) > octets.size())
            return erreur("Téléchargement impossible : connexion fermée avec " +
                          std::to_string(static_cast<std::uint64_t>(annonce) - octets.size()) +
                          " octets restant à lire");
        return octets;
    }
}

}  // namespace

// Falls back to "x86_64" when uname fails; on an aarch64 machine the key is "linux-aarch64".
std::string cle_plateforme() {
    utsname u{};
    std::string machine = ::uname(&u) == 0 ? u.machine : "x86_64";
    return "linux-" + machine;
}

Resultat<std::optional<MiseAJour>> lire_manifeste(const std::string& texte, const VersionSemantique& actuelle) {
    // Parsed without exceptions; a syntax error gives a discarded value.
    Json j = Json::parse(texte, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return erreur("Manifeste de mise à jour illisible");
    MiseAJour m;
    m.version = texte_champ(j, "version");
    auto v = lire_version(m.version);
    if (!v) return erreur("Version de mise à jour invalide : " + m.version);
    m.date = texte_champ(j, "pub_date");
    m.notes = texte_champ(j, "notes");
    // A manifest that is not newer returns empty before its url or platforms are looked at, so
    // their absence is no error then.
    if (comparer(*v, actuelle) <= 0) return std::optional<MiseAJour>{};
    // When "platforms" is an object, url and signature come from this machine's entry, and a
    // missing entry is an error; otherwise they come from the top level.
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

// The decision rests on the split URL's scheme and host, not on the raw text, and a URL without a
// host is refused.
bool adresse_permise(const ReglagesMiseAJour& r, const std::string& url) {
    auto u = decouper_url(url);
    if (!u || !u->hote) return false;
    if (u->schema == "https") return true;
    return r.http_local_permis && u->schema == "http" && *u->hote == "127.0.0.1";
}

Resultat<std::vector<std::uint8_t>> telecharger_adresse(const ReglagesMiseAJour& r, const std::string& url,
                                                        std::function<void(std::uint64_t, std::uint64_t)> progres) {
    // This checks the first address; obtenir checks each redirection target itself.
    if (!adresse_permise(r, url)) return erreur("Adresse de mise à jour refusée : " + url);
    return obtenir(r, url, progres);
}

// Endpoints are tried in order. A failed download moves on and keeps its message, so with every
// endpoint failing the last error is returned, and with none configured the default text is. The
// first body obtained decides: a manifest error there does not fall back to the next endpoint.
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
    // The key and signature are parsed before downloading, so a bad setting or manifest fails
    // without fetching the package.
    auto cle = lire_cle_minisign_base64(r.cle_publique);
    if (!cle) return cle.erreur();
    auto sig = lire_signature_minisign_base64(m.signature);
    if (!sig) return sig.erreur();
    auto paquet = telecharger_adresse(r, m.url, std::move(progres));
    if (!paquet) return paquet.erreur();
    if (paquet->empty()) return erreur("Téléchargement incomplet");
    // The whole package is verified before it is returned to the caller.
    if (auto v = verifier_minisign(*cle, *sig, *paquet); !v) return v.erreur();
    return paquet;
}

Resultat<Rien> installer_mise_a_jour(const std::vector<std::uint8_t>& paquet, const std::filesystem::path& programme) {
    // The temporary file sits beside the program, so the final rename stays in one directory.
    // mkstemp fills the XXXXXX in place, so modele then holds the real name used by unlink and
    // rename.
    std::string modele = programme.string() + ".maj-XXXXXX";
    int fd = ::mkstemp(modele.data());
    if (fd < 0) return erreur("Installation impossible : " + texte_erreur_systeme(errno));
    // Used only while fd is open; it closes the file and removes it.
    auto echouer = [&](const std::string& raison) {
        ::close(fd);
        ::unlink(modele.c_str());
        return erreur("Installation impossible : " + raison);
    };
    std::string_view octets(reinterpret_cast<const char*>(paquet.data()), paquet.size());
    if (auto ecrit = ecrire_entierement(fd, octets); !ecrit) return echouer(ecrit.texte_erreur());
    struct stat st {};
    // Takes the current program's mode bits, setuid and sticky bits included, or 0755 when stat
    // fails; S_IXUSR keeps it runnable by its owner. fsync puts the data on disk before the name
    // points to it.
    mode_t mode = ::stat(programme.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
    if (::fchmod(fd, mode | S_IXUSR) != 0 || ::fsync(fd) != 0) return echouer(texte_erreur_systeme(errno));
    // errno is saved first because unlink may change it.
    if (::close(fd) != 0) {
        int e = errno;
        ::unlink(modele.c_str());
        return erreur("Installation impossible : " + texte_erreur_systeme(e));
    }
    // rename replaces the program in one step; on failure the temporary file is removed.
    if (::rename(modele.c_str(), programme.c_str()) != 0) {
        int e = errno;
        ::unlink(modele.c_str());
        return erreur("Installation impossible : " + texte_erreur_systeme(e));
    }
    return Rien{};
}

}  // namespace velquin::plateforme
