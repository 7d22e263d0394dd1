/*
 * Fuzz check for URL parsing and URL patterns. For URLs with a special scheme, verifier_url checks
 * several things: the host is non-empty, the path starts with "/" and holds no backslash and no
 * dot segment, and the URL rebuilt from scheme, host, port and path parses equal. It also builds
 * patterns from the URL's own host and checks which ones accept it. motifs_url runs this on the
 * whole input and, when there is a newline, treats the first line as a pattern and the rest as a
 * URL.
 */
#include <cstdlib>
#include <string>
#include <string_view>

#include "entrees.hpp"
#include "plateforme/base/lecture_url.hpp"
#include "plateforme/base/motifs_url.hpp"

namespace velquin::fuzz {

namespace {

void verifier(bool condition) {
    if (!condition) std::abort();
}

// Only these schemes get the host and path checks; any other scheme returns early.
bool speciale(const std::string& schema) {
    return schema == "http" || schema == "https" || schema == "ws" || schema == "wss" || schema == "ftp";
}

bool segment_point(std::string_view s) {
    std::string m(s);
    // Folds ASCII capitals only, so "%2E" and "%2e" compare the same.
    for (auto& c : m) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return m == "." || m == ".." || m == "%2e" || m == ".%2e" || m == "%2e." || m == "%2e%2e";
}

void verifier_url(std::string_view texte) {
    auto u = plateforme::decouper_url(texte);
    if (!u || !speciale(u->schema)) return;
    verifier(u->hote && !u->hote->empty());
    verifier(!u->chemin.empty() && u->chemin.front() == '/');
    verifier(u->chemin.find('\\') == std::string::npos);
    // Walks the segments after the leading slash. When no slash is left, fin is npos and substr
    // takes the rest of the path.
    for (std::size_t debut = 1;;) {
        auto fin = u->chemin.find('/', debut);
        verifier(!segment_point(std::string_view(u->chemin).substr(debut, fin - debut)));
        if (fin == std::string::npos) break;
        debut = fin + 1;
    }
    // Written back, the URL reads the same.
    std::string ecrit = u->schema + "://" + *u->hote;
    // The port is written only when the parse kept one.
    if (u->port) ecrit += ":" + std::to_string(*u->port);
    ecrit += u->chemin;
    auto relu = plateforme::decouper_url(ecrit);
    verifier(relu && *relu == *u);
    // Patterns naming the host, with or without its port, accept it; one
    // naming another port does not; "scheme://*" does.
    std::string port = ":" + std::to_string(u->port.value_or(*plateforme::port_par_defaut(u->schema)));
    auto motif = plateforme::MotifUrl::lire(u->schema + "://" + *u->hote + "/*");
    verifier(motif && motif->accepte(*u));
    motif = plateforme::MotifUrl::lire(u->schema + "://" + *u->hote + port + "/*");
    verifier(motif && motif->accepte(*u));
    // Picks a port that differs from the URL's: ":1", or ":2" when the URL's port is 1.
    motif = plateforme::MotifUrl::lire(u->schema + "://" + *u->hote + (port == ":1" ? ":2" : ":1") + "/*");
    verifier(motif && !motif->accepte(*u));
    auto tout = plateforme::MotifUrl::lire(u->schema + "://*");
    verifier(tout && tout->accepte(*u));
}

}  // namespace

void motifs_url(const std::uint8_t* octets, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    verifier_url(texte);
    auto ligne = texte.find('\n');
    if (ligne == std::string_view::npos) return;
    auto motif = plateforme::MotifUrl::lire(texte.substr(0, ligne));
    std::string_view url = texte.substr(ligne + 1);
    verifier_url(url);
    // The pattern is matched against the raw second line only to make sure matching does not
    // crash.
    if (motif) (void)motif->accepte(url);
}

}  // namespace velquin::fuzz
