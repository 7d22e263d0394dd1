#include "pont/lecture_json.hpp"

#include <charconv>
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

// Shortest text that reads back as the same double, always with a decimal
// point or an exponent ("1.0", "1.5", "1e20").
std::string flottant(double d) {
    char buf[64];
    auto [fin, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, ec == std::errc() ? fin : buf);
    std::string sans_plus;
    for (char c : s)
        if (c != '+') sans_plus += c;
    if (sans_plus.find_first_of(".eEin") == std::string::npos) sans_plus += ".0";
    return sans_plus;
}

}  // namespace

std::string decrire(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Json::value_t::number_float: return "floating point `" + flottant(v.get<double>()) + "`";
        case Json::value_t::string: return "string " + citer(v.get_ref<const std::string&>());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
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
        if (n > max) return erreur(valeur_invalide(v, nom));
        return n;
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return erreur(valeur_invalide(v, nom));
        return static_cast<std::uint64_t>(n);
    }
    return erreur(type_invalide(v, nom));
}

}  // namespace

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
        if (!t) return t.erreur();
        out.push_back(std::move(t).valeur());
    }
    return out;
}

Resultat<Champs> Champs::de(const Json& v, std::string_view nom_record) {
    if (!v.is_object()) return erreur(type_invalide(v, "struct " + std::string(nom_record)));
    return Champs(&v);
}

}  // namespace velquin::lecture
