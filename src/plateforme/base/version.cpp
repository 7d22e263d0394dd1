/*
 * Parses semantic version strings into VersionSemantique and orders them. lire_version strips a
 * leading v, checks and drops build metadata, reads the pre-release identifiers, then requires
 * exactly three numeric core parts. comparer ranks by the core numbers and then by the pre-release
 * lists, and texte rebuilds the string without build metadata.
 */
#include "plateforme/base/version.hpp"

#include <charconv>

namespace velquin::plateforme {

namespace {

bool numerique(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::uint64_t> nombre(std::string_view s) {
    // Leading zeros such as "01" are refused, and from_chars refuses values beyond 64 bits, e.g.
    // "18446744073709551616".
    if (!numerique(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::vector<std::string_view> couper(std::string_view s, char sep) {
    std::vector<std::string_view> r;
    std::size_t debut = 0;
    // Empty pieces are kept: "a..b" gives "a", "", "b", and "" gives one empty piece, which
    // identifiant_valide then refuses.
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            r.push_back(s.substr(debut, i - debut));
            debut = i + 1;
        }
    return r;
}

bool identifiant_valide(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

}  // namespace

std::string VersionSemantique::texte() const {
    std::string t = std::to_string(majeur) + "." + std::to_string(mineur) + "." + std::to_string(correctif);
    for (std::size_t i = 0; i < pre.size(); ++i) t += (i == 0 ? "-" : ".") + pre[i];
    return t;
}

std::optional<VersionSemantique> lire_version(std::string_view texte) {
    if (!texte.empty() && (texte[0] == 'v' || texte[0] == 'V')) texte.remove_prefix(1);
    // '+' is cut first, so a '-' inside build metadata, as in "1.0.0+build-7", is never taken for
    // a pre-release.
    if (auto plus = texte.find('+'); plus != std::string_view::npos) {
        for (auto id : couper(texte.substr(plus + 1), '.'))
            if (!identifiant_valide(id)) return std::nullopt;
        texte = texte.substr(0, plus);
    }
    VersionSemantique v;
    if (auto tiret = texte.find('-'); tiret != std::string_view::npos) {
        for (auto id : couper(texte.substr(tiret + 1), '.')) {
            // A numeric identifier must also read as a number, so "01" or an overflowing one
            // fails.
            if (!identifiant_valide(id) || (numerique(id) && !nombre(id))) return std::nullopt;
            v.pre.emplace_back(id);
        }
        texte = texte.substr(0, tiret);
    }
    auto parts = couper(texte, '.');
    if (parts.size() != 3) return std::nullopt;
    auto a = nombre(parts[0]), b = nombre(parts[1]), c = nombre(parts[2]);
    if (!a || !b || !c) return std::nullopt;
    v.majeur = *a, v.mineur = *b, v.correctif = *c;
    return v;
}

std::strong_ordering comparer(const VersionSemantique& a, const VersionSemantique& b) {
    if (auto c = a.majeur <=> b.majeur; c != 0) return c;
    if (auto c = a.mineur <=> b.mineur; c != 0) return c;
    if (auto c = a.correctif <=> b.correctif; c != 0) return c;
    if (a.pre.empty() && b.pre.empty()) return std::strong_ordering::equal;
    if (a.pre.empty()) return std::strong_ordering::greater;
    if (b.pre.empty()) return std::strong_ordering::less;
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        const auto &x = a.pre[i], &y = b.pre[i];
        bool nx = numerique(x), ny = numerique(y);
        if (nx && ny) {
            // Numeric identifiers carry no leading zeros, so the shorter one is smaller: "2" <
            // "10"; equal lengths fall through to the text comparison below.
            if (auto c = x.size() <=> y.size(); c != 0) return c;
        } else if (nx != ny) {
            // A numeric identifier ranks below an alphanumeric one.
            return nx ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        if (auto c = x.compare(y) <=> 0; c != 0) return c;
    }
    // When all shared identifiers are equal, the longer list wins, so "alpha" < "alpha.1".
    return a.pre.size() <=> b.pre.size();
}

}  // namespace velquin::plateforme
