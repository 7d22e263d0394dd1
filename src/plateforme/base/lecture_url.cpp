/*
 * Splits a URL into scheme, host, port and normalised path, reading it the way browsers do for
 * these parts. Query and fragment are dropped, and anything before the last "@" of the authority
 * is discarded. Hosts of the special schemes go through hote_special (percent-decoding, IDNA
 * mapping, IPv4 rewriting); other schemes use hote_opaque; bracketed hosts in both go to ipv6.
 * Ports equal to the scheme's default are left out and paths have their dot segments resolved.
 */
#include "plateforme/base/lecture_url.hpp"

#include <arpa/inet.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "lib/texte/casse.hpp"
#include "lib/texte/pourcent.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin::plateforme {

namespace {

// Membership decides whether "\" separates path segments, how the host is read and whether a
// default port applies.
constexpr std::string_view kSpeciaux[] = {"http", "https", "ws", "wss", "ftp", "file"};

bool special(std::string_view schema) {
    return std::find(std::begin(kSpeciaux), std::end(kSpeciaux), schema) != std::end(kSpeciaux);
}


// A scheme starts with a letter followed by letters, digits, "+", "-" or "."; "c++" passes, "1a"
// fails.
bool schema_valide(std::string_view s) {
    auto lettre = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
    if (s.empty() || !lettre(s[0])) return false;
    return std::all_of(s.begin(), s.end(),
                       [&](char c) { return lettre(c) || chiffre(c) || c == '+' || c == '-' || c == '.'; });
}

// Also serves decimal and octal digits: nombre_ipv4 rejects any value at or above its base.
int valeur_hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void encoder_octet(std::string& r, unsigned char c) {
    // Uppercase escapes: byte 0xE9 becomes "%E9".
    static constexpr char kHexa[] = "0123456789ABCDEF";
    r += '%';
    r += kHexa[c >> 4];
    r += kHexa[c & 15];
}

// Bytes no host may contain; hote_opaque uses this set alone, so "%" passes there and escapes stay
// as written.
bool interdit_hote(unsigned char c) {
    switch (c) {
        case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
        case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

// Domains also refuse controls, DEL and "%": decoding has already happened, so a "%" left over
// (from "%25") rejects the host.
bool interdit_domaine(unsigned char c) { return interdit_hote(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// One part of a numeric IPv4 host: decimal, "0x" hexadecimal or "0" octal.
std::optional<std::uint64_t> nombre_ipv4(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int base = 10;
    // "0x" with no digits leaves s empty and reads as 0; "08" is octal and fails on the 8.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        base = 8;
        s.remove_prefix(1);
    }
    std::uint64_t n = 0;
    for (char c : s) {
        int v = valeur_hexa(c);
        if (v < 0 || v >= base) return std::nullopt;
        // Clamping at 2^40 prevents overflow on long digit runs; the clamped value still exceeds
        // every limit ipv4 checks, so the host is refused.
        n = std::min<std::uint64_t>(n * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(v),
                                    std::uint64_t{1} << 40);
    }
    return n;
}

// Always returns at least one part; "a.b." gives "a", "b" and an empty last part.
std::vector<std::string_view> parties_points(std::string_view hote) {
    std::vector<std::string_view> parties;
    for (;;) {
        auto point = hote.find('.');
        parties.push_back(hote.substr(0, point));
        if (point == std::string_view::npos) break;
        hote.remove_prefix(point + 1);
    }
    return parties;
}

bool finit_par_nombre(std::string_view hote) {
    auto parties = parties_points(hote);
    // One final dot is ignored; the empty host "" itself is not a number.
    if (parties.back().empty()) {
        if (parties.size() == 1) return false;
        parties.pop_back();
    }
    std::string_view dernier = parties.back();
    // A last label of decimal digits counts even when too large, so such a host is refused by ipv4
    // rather than kept as a name.
    if (!dernier.empty() && std::all_of(dernier.begin(), dernier.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    // Hex and octal labels such as "0x1f" count too.
    return nombre_ipv4(dernier).has_value();
}

std::optional<std::string> ipv4(std::string_view hote) {
    auto parties = parties_points(hote);
    // One final dot is allowed: "1.2.3.4." has four parts.
    if (parties.back().empty() && parties.size() > 1) parties.pop_back();
    if (parties.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> nombres;
    for (auto p : parties) {
        auto n = nombre_ipv4(p);
        if (!n) return std::nullopt;
        nombres.push_back(*n);
    }
    // Every part but the last must fit in one byte.
    for (std::size_t i = 0; i + 1 < nombres.size(); ++i)
        if (nombres[i] > 255) return std::nullopt;
    // The last part fills the bytes left: with n parts it must be below 2^(8*(5-n)), so "1.65535"
    // passes (limit 2^24) and a single part may reach 2^32-1.
    if (nombres.back() >= (std::uint64_t{1} << (8 * (5 - nombres.size())))) return std::nullopt;
    std::uint64_t adresse = nombres.back();
    for (std::size_t i = 0; i + 1 < nombres.size(); ++i) adresse += nombres[i] << (8 * (3 - i));
    std::string r;
    for (int i = 3; i >= 0; --i) {
        r += std::to_string((adresse >> (8 * i)) & 0xFF);
        if (i > 0) r += '.';
    }
    return r;
}

// "[...]" in its compressed form: the first longest run of two or more zero
// pieces becomes "::".
std::optional<std::string> ipv6(std::string_view entre_crochets) {
    // Copied so inet_pton gets a null-terminated string.
    std::string texte(entre_crochets);
    std::array<std::uint8_t, 16> octets{};
    if (texte.find('%') != std::string::npos || ::inet_pton(AF_INET6, texte.c_str(), octets.data()) != 1)
        return std::nullopt;
    std::array<unsigned, 8> pieces{};
    for (int i = 0; i < 8; ++i) pieces[i] = (octets[2 * i] << 8) | octets[2 * i + 1];
    int debut = -1, longueur = 0;
    for (int i = 0; i < 8;) {
        if (pieces[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && pieces[j] == 0) ++j;
        // Strictly greater keeps the first of equal runs, and a lone zero is not compressed:
        // 1:0:0:2:0:0:0:3 becomes "[1:0:0:2::3]".
        if (j - i > longueur && j - i > 1) {
            debut = i;
            longueur = j - i;
        }
        i = j;
    }
    std::string r = "[";
    static constexpr char kHexa[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == debut) {
            // At the start "::" is needed; elsewhere the previous piece already wrote one colon.
            // For 1:0:0:0:0:0:0:0 the output is "[1::]".
            r += i == 0 ? "::" : ":";
            i += longueur - 1;
            continue;
        }
        std::string piece;
        // Lowercase hex without leading zeros, with "0" for a zero piece.
        for (unsigned v = pieces[i]; v != 0 || piece.empty(); v >>= 4) piece.insert(piece.begin(), kHexa[v & 15]);
        r += piece;
        if (i < 7) r += ':';
    }
    return r + "]";
}

// The host of a special URL: percent-decoded, mapped to ASCII as IDNA does,
// then read as an IPv4 address when it ends in a number.
std::optional<std::string> hote_special(std::string_view entree) {
    if (entree.starts_with('[')) {
        if (!entree.ends_with(']')) return std::nullopt;
        return ipv6(entree.substr(1, entree.size() - 2));
    }
    // Decoded before the UTF-8 check, so "%C3%A9" is read as one accented letter.
    std::string domaine = decoder_pourcents(entree);
    if (!utf8_valide(domaine)) return std::nullopt;
    std::string ascii;
    // Pure ASCII is only lowercased and skips IDNA mapping.
    if (std::all_of(domaine.begin(), domaine.end(), [](unsigned char c) { return c < 0x80; })) {
        ascii = minuscules_ascii(domaine);
    } else {
        // A null result means the name failed conversion, and the URL is refused.
        gchar* converti = g_hostname_to_ascii(domaine.c_str());
        if (converti == nullptr) return std::nullopt;
        ascii = minuscules_ascii(converti);
        g_free(converti);
        // GLib drops one final dot, which browsers keep ("。", "．" and "｡" are dots too).
        for (std::string_view point : {".", "\u3002", "\uFF0E", "\uFF61"})
            if (domaine.ends_with(point)) {
                ascii += '.';
                break;
            }
    }
    // A host that maps to nothing is refused.
    if (ascii.empty()) return std::nullopt;
    // Checked after mapping, so the converted form must also be ASCII without forbidden bytes.
    for (unsigned char c : ascii)
        if (c >= 0x80 || interdit_domaine(c)) return std::nullopt;
    if (finit_par_nombre(ascii)) return ipv4(ascii);
    return ascii;
}

// The host of another scheme's URL, kept as written but for escapes.
std::optional<std::string> hote_opaque(std::string_view entree) {
    if (entree.starts_with('[')) {
        if (!entree.ends_with(']')) return std::nullopt;
        return ipv6(entree.substr(1, entree.size() - 2));
    }
    std::string r;
    for (unsigned char c : entree) {
        if (interdit_hote(c)) return std::nullopt;
        // Bytes at or above 0x80 are escaped; ASCII is kept as written, case included.
        if (c >= 0x80) encoder_octet(r, c);
        else r += static_cast<char>(c);
    }
    return r;
}

// Digits only, into `u`; an empty port or the scheme's default one is left
// out. False when the text is not a port.
bool lire_port(std::string_view texte, UrlDecoupee& u) {
    std::uint32_t n = 0;
    // "host:" gives an empty port, which is accepted and leaves the port unset.
    if (texte.empty()) return true;
    for (char c : texte) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked at each digit, so long digit runs stop before n can overflow.
        if (n > 65535) return false;
    }
    if (port_par_defaut(u.schema) != n) u.port = static_cast<std::uint16_t>(n);
    return true;
}

// Dot segments include their percent-encoded forms, in either case: "%2E" and ".%2e" count.
bool point_simple(std::string_view s) { return s == "." || minuscules_ascii(s) == "%2e"; }
bool point_double(std::string_view s) {
    std::string m = minuscules_ascii(s);
    return m == ".." || m == ".%2e" || m == "%2e." || m == "%2e%2e";
}

// Bytes escaped in paths: controls, space, DEL, non-ASCII and the listed punctuation; "%" is left
// alone so existing escapes survive.
bool a_encoder_dans_chemin(unsigned char c) {
    switch (c) {
        case ' ': case '"': case '#': case '<': case '>': case '?': case '^': case '`': case '{': case '}':
            return true;
        default:
            return c < 0x20 || c >= 0x7F;
    }
}

// The path state: segments split on "/" (and "\" for special schemes),
// single dots dropped, double dots remove the segment before.
std::string chemin_normalise(std::string_view entree, bool speciale) {
    auto separateur = [&](char c) { return c == '/' || (speciale && c == '\\'); };
    // Only one leading separator is dropped, so "//a" keeps an empty first segment and stays
    // "//a".
    if (!entree.empty() && separateur(entree.front())) entree.remove_prefix(1);
    std::vector<std::string> segments;
    std::string tampon;
    // The extra pass at i == size flushes the last segment.
    for (std::size_t i = 0; i <= entree.size(); ++i) {
        bool fin = i == entree.size();
        if (fin || separateur(entree[i])) {
            if (point_double(tampon)) {
                if (!segments.empty()) segments.pop_back();
                // A final ".." leaves an empty segment so the path ends in "/": "/a/b/.." gives
                // "/a/".
                if (fin) segments.emplace_back();
            } else if (point_simple(tampon)) {
                // "/a/." gives "/a/"; a "." in the middle is simply dropped.
                if (fin) segments.emplace_back();
            } else {
                segments.push_back(tampon);
            }
            tampon.clear();
        } else {
            auto c = static_cast<unsigned char>(entree[i]);
            // Dot-segment tests see literal text, since neither "." nor "%" is ever escaped here.
            if (a_encoder_dans_chemin(c)) encoder_octet(tampon, c);
            else tampon += static_cast<char>(c);
        }
    }
    std::string r;
    for (const auto& s : segments) r += "/" + s;
    // An empty path, or one whose segments all cancel, becomes "/".
    return r.empty() ? "/" : r;
}

struct Autorite {
    std::string_view hote;
    std::optional<std::string_view> port;
};

// host[:port] after the last "@"; none when a bracket is left open or
// something follows "]" other than a port.
std::optional<Autorite> decouper_autorite(std::string_view autorite) {
    // Everything through the last "@" is dropped: "u@p@host" leaves "host".
    if (auto at = autorite.rfind('@'); at != std::string_view::npos) autorite.remove_prefix(at + 1);
    Autorite a;
    std::size_t fin_hote;
    if (autorite.starts_with('[')) {
        auto ferme = autorite.find(']');
        if (ferme == std::string_view::npos) return std::nullopt;
        fin_hote = ferme + 1;
        // Only a port may follow the bracket: "[::1]x" is refused.
        if (fin_hote < autorite.size() && autorite[fin_hote] != ':') return std::nullopt;
    } else {
        // The first colon separates host from port; without one the whole text is the host.
        fin_hote = std::min(autorite.find(':'), autorite.size());
    }
    a.hote = autorite.substr(0, fin_hote);
    if (fin_hote < autorite.size()) a.port = autorite.substr(fin_hote + 1);
    return a;
}

// The authority's host, read by `lire_hote`, and its port into `u`; false
// when either is refused.
bool remplir_autorite(UrlDecoupee& u, const Autorite& a,
                      std::optional<std::string> (*lire_hote)(std::string_view)) {
    // The host is read before the port, and u changes only when both are accepted, since lire_port
    // writes only on success.
    auto hote = lire_hote(a.hote);
    if (!hote) return false;
    if (a.port && !lire_port(*a.port, u)) return false;
    u.hote = std::move(*hote);
    return true;
}

}  // namespace

std::optional<std::uint16_t> port_par_defaut(std::string_view schema) {
    // nullopt for "file" and every non-special scheme.
    if (schema == "http" || schema == "ws") return 80;
    if (schema == "https" || schema == "wss") return 443;
    if (schema == "ftp") return 21;
    return std::nullopt;
}

std::optional<UrlDecoupee> decouper_url(std::string_view url) {
    // Spaces, controls and DEL anywhere refuse the whole URL rather than being trimmed; bytes at
    // or above 0x80 pass.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    auto deux_points = url.find(':');
    if (deux_points == std::string_view::npos || !schema_valide(url.substr(0, deux_points))) return std::nullopt;
    UrlDecoupee u;
    // Validated first, then lowercased: "HTTPS:" gives "https".
    u.schema = minuscules_ascii(url.substr(0, deux_points));
    std::string_view reste = url.substr(deux_points + 1);
    // Query and fragment end at the first "?" or "#", which is then cut.
    auto sans_requete = [](std::string_view s) { return s.substr(0, s.find_first_of("?#")); };

    if (special(u.schema)) {
        auto separateur = [](char c) { return c == '/' || c == '\\'; };
        if (u.schema == "file") {
            u.hote = "";
            if (reste.size() >= 2 && separateur(reste[0]) && separateur(reste[1])) {
                reste.remove_prefix(2);
                auto fin = std::min(reste.find_first_of("/\\?#"), reste.size());
                if (fin > 0) {
                    auto hote = hote_special(reste.substr(0, fin));
                    if (!hote) return std::nullopt;
                    u.hote = *hote == "localhost" ? "" : *hote;
                }
                reste.remove_prefix(fin);
            }
        } else {
            // Any run of "/" and "\" after the scheme, then the authority.
            while (!reste.empty() && separateur(reste.front())) reste.remove_prefix(1);
            auto fin = std::min(reste.find_first_of("/\\?#"), reste.size());
            auto autorite = decouper_autorite(reste.substr(0, fin));
            // Special schemes other than file must have a host.
            if (!autorite || autorite->hote.empty() || !remplir_autorite(u, *autorite, hote_special))
                return std::nullopt;
            reste.remove_prefix(fin);
        }
        u.chemin = chemin_normalise(sans_requete(reste), true);
        return u;
    }

    if (reste.starts_with("//")) {
        reste.remove_prefix(2);
        auto fin = std::min(reste.find_first_of("/?#"), reste.size());
        auto autorite = decouper_autorite(reste.substr(0, fin));
        if (!autorite || (autorite->hote.empty() && autorite->port) ||
            !remplir_autorite(u, *autorite, hote_opaque))
            return std::nullopt;
        reste.remove_prefix(fin);
        auto chemin = sans_requete(reste);
        u.chemin = chemin.empty() ? "" : chemin_normalise(chemin, false);
    } else if (reste.starts_with('/')) {
        // "foo:/a/../b" gives "/b".
        u.chemin = chemin_normalise(sans_requete(reste), false);
    } else {
        // Left as written, neither escaped nor normalised: "mailto:a@b?subject=x" keeps "a@b".
        u.chemin = std::string(sans_requete(reste));  // opaque: mailto:, tel:, sms:
    }
    return u;
}

}  // namespace velquin::plateforme
