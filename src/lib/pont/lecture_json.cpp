/*
 * Reads typed values out of JSON arguments and words failures as "invalid type/value/length:
 * found, expected wanted". `decrire` names the found value, quoting strings with `citer` and
 * printing floats with `flottant`. The unsigned readers go through `entier_non_signe`. It accepts
 * both the library's unsigned and signed integer kinds and checks the range before narrowing.
 */
#include "lib/pont/lecture_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace velquin::lecture {

namespace {

// Escapes a text the way the reader quotes strings in its messages.
std::string citer(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Shortest digits that read back as the same double, laid out as the reader
// prints them: plain decimals for magnitudes from 1e-5 up to 1e16, always with
// a decimal point ("1.0", "0.0001", "100000.0"), else an exponent without "+"
// or leading zeros ("1e20", "1.5e-7").
std::string flottant(double d) {
    // Zero is handled first so its sign is kept as "-0.0".
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    // Scientific form without a precision gives the shortest digits that read back the same, e.g.
    // 1234.5 gives "1.2345e+03".
    auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    if (ec != std::errc()) return {};
    std::string_view sci(buf, static_cast<std::size_t>(fin - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    auto e = sci.find('e');
    std::string chiffres;
    // Strips the point, leaving only the significant digits, e.g. "12345".
    for (char c : sci.substr(0, e))
        if (c != '.') chiffres += c;
    int exposant = 0;
    auto texte_exp = sci.substr(e + 1);
    if (texte_exp.front() == '+') texte_exp.remove_prefix(1);
    std::from_chars(texte_exp.data(), texte_exp.data() + texte_exp.size(), exposant);

    const int n = static_cast<int>(chiffres.size());
    const int kk = exposant + 1;  // 10^(kk-1) <= |d| < 10^kk
    // For 100000.0, scientific "1e+05" gives digits "1" and kk 6, so five zeros are padded and
    // ".0" added.
    if (n <= kk && kk <= 16) {
        out += chiffres + std::string(static_cast<std::size_t>(kk - n), '0') + ".0";
    } else if (0 < kk && kk <= 16) {
        out += chiffres.substr(0, static_cast<std::size_t>(kk)) + "." + chiffres.substr(static_cast<std::size_t>(kk));
    } else if (-5 < kk && kk <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-kk), '0') + chiffres;
    } else {
        out += chiffres.substr(0, 1);
        if (n > 1) out += "." + chiffres.substr(1);
        out += "e" + std::to_string(kk - 1);
    }
    return out;
}

}  // namespace

std::string decrire(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        // Unsigned and signed integers are both described as "integer".
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + flottant(v.get<double>()) + "`";
        case Json::value_t::string: return "string " + citer(v.get_ref<const std::string&>());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        // The parser's discarded kind falls through and is described as null.
        case Json::value_t::discarded: break;
    }
    return "null";
}

std::string type_invalide(const Json& trouve, std::string_view attendu) {
    return "invalid type: " + decrire(trouve) + ", expected " + std::string(attendu);
}

std::string valeur_invalide(const Json& trouve, std::string_view attendu) {
    return "invalid value: " + decrire(trouve) + ", expected " + std::string(attendu);
}

Resultat<std::string> texte(const Json& v) {
    if (!v.is_string()) return erreur(type_invalide(v, "a string"));
    return v.get<std::string>();
}

namespace {

Resultat<std::uint64_t> entier_non_signe(const Json& v, std::uint64_t max, std::string_view nom) {
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        // For example, 70000 read as u16 gives "invalid value: integer `70000`, expected u16".
        if (n > max) return erreur(valeur_invalide(v, nom));
        return n;
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        // A negative number such as -1 is an invalid value, not an invalid type.
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return erreur(valeur_invalide(v, nom));
        return static_cast<std::uint64_t>(n);
    }
    // Floats are rejected even when whole: 1.0 gives "invalid type: floating point `1.0`, expected
    // u16".
    return erreur(type_invalide(v, nom));
}

}  // namespace

Resultat<std::uint16_t> u16(const Json& v) {
    auto r = entier_non_signe(v, std::numeric_limits<std::uint16_t>::max(), "u16");
    if (!r) return r.erreur();
    // The narrowing cast cannot lose bits, since the range was checked against this type's
    // maximum.
    return static_cast<std::uint16_t>(*r);
}

Resultat<std::uint32_t> u32(const Json& v) {
    auto r = entier_non_signe(v, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!r) return r.erreur();
    return static_cast<std::uint32_t>(*r);
}

Resultat<std::uint64_t> u64(const Json& v) {
    return entier_non_signe(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Resultat<std::size_t> taille(const Json& v) {
    auto r = entier_non_signe(v, std::numeric_limits<std::size_t>::max(), "usize");
    if (!r) return r.erreur();
    return static_cast<std::size_t>(*r);
}

Resultat<bool> booleen(const Json& v) {
    if (!v.is_boolean()) return erreur(type_invalide(v, "a boolean"));
    return v.get<bool>();
}

Resultat<std::vector<std::string>> liste_textes(const Json& v) {
    if (!v.is_array()) return erreur(type_invalide(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& e : v) {
        auto t = texte(e);
        // The first non-string element's error is returned as is, with no index of its position.
        if (!t) return t.erreur();
        out.push_back(std::move(t).valeur());
    }
    return out;
}

std::string longueur_invalide(std::size_t n, std::string_view attendu) {
    return "invalid length " + std::to_string(n) + ", expected " + std::string(attendu);
}

Resultat<Json> valeur(const Json& v) { return v; }

}  // namespace velquin::lecture
