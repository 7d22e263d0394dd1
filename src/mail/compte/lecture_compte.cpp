// The strict reader of account files: a small JSON reader that knows where
// it is, so that every refusal says "at line {} column {}".

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>

#include "lib/pont/lecture_json.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/compte/compte.hpp"

namespace velquin::mail {

namespace {

// liste and objet receive depth + 1 and refuse anything deeper than this, which bounds the
// recursion through valeur.
constexpr int kProfondeurMax = 128;
// The record name used in type and length messages.
constexpr std::string_view kRecord = "struct Compte";

// The fields in order, each read by the bridge's typed readers.
std::span<const lecture::Champ<Compte>> champs_compte() {
    using namespace lecture;
    // The array is built once. Its order matters: liste_compte reads array values by position, and
    // objet_compte indexes its seven seen flags by the same positions.
    static const Champ<Compte> champs[] = {
        requis("email", &Compte::email, &texte),
        requis("nom", &Compte::nom, &texte),
        requis("utilisateur", &Compte::utilisateur, &texte),
        requis("imap_hote", &Compte::imap_hote, &texte),
        requis("imap_port", &Compte::imap_port, &u16),
        requis("smtp_hote", &Compte::smtp_hote, &texte),
        requis("smtp_port", &Compte::smtp_port, &u16),
    };
    return champs;
}

class Lecteur {
public:
    // Only a view is kept, so the text must outlive the reader.
    explicit Lecteur(std::string_view texte) : t_(texte) {}

    // The message followed by the place of the last byte read.
    Erreur ici(std::string message) const {
        std::size_t ligne = 1, debut = 0;
        for (std::size_t k = 0; k < i_ && k < t_.size(); ++k) {
            if (t_[k] == '\n') {
                ++ligne;
                debut = k + 1;
            }
        }
        return erreur(message + " at line " + std::to_string(ligne) + " column " + std::to_string(i_ - debut));
    }

    void blancs() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
    }
    bool fin() const { return i_ >= t_.size(); }
    // There is no bounds check here; every caller tests fin() first.
    char voir() const { return t_[i_]; }
    void avancer() { ++i_; }

    Resultat<Json> valeur(int profondeur) {
        blancs();
        if (fin()) return ici("EOF while parsing a value");
        switch (voir()) {
            case 'n': return mot("null", Json(nullptr));
            case 't': return mot("true", Json(true));
            case 'f': return mot("false", Json(false));
            case '"': {
                auto s = chaine();
                if (!s) return s.erreur();
                return Json(std::move(s).valeur());
            }
            case '[': return liste(profondeur + 1);
            case '{': return objet(profondeur + 1);
            default:
                // Any other byte is consumed before the error, so the reported column lands on it.
                if (voir() == '-' || (voir() >= '0' && voir() <= '9')) return nombre();
                avancer();
                return ici("expected value");
        }
    }

    // At a '"'.
    Resultat<std::string> chaine() {
        // Skips the opening quote, which the caller has checked.
        avancer();
        std::string s;
        for (;;) {
            if (fin()) return ici("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(voir());
            avancer();
            if (c == '"') return s;
            // Raw bytes below 0x20 are refused. Bytes from 0x80 upward are copied as they are,
            // since lire_compte has already checked the whole text as UTF-8.
            if (c < 0x20) return ici("control character (\\u0000-\\u001F) found while parsing a string");
            if (c != '\\') {
                s += static_cast<char>(c);
                continue;
            }
            if (fin()) return ici("EOF while parsing a string");
            char e = voir();
            avancer();
            switch (e) {
                case '"': s += '"'; break;
                case '\\': s += '\\'; break;
                case '/': s += '/'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'u': {
                    auto u = hex4();
                    if (!u) return u.erreur();
                    std::uint32_t point = *u;
                    // A low half (DC00–DFFF) arriving without a high half before it is refused.
                    if (point >= 0xDC00 && point <= 0xDFFF) return ici("lone leading surrogate in hex escape");
                    if (point >= 0xD800 && point <= 0xDBFF) {
                        if (i_ + 1 >= t_.size() || t_[i_] != '\\' || t_[i_ + 1] != 'u') {
                            if (i_ + 1 >= t_.size() && !fin()) avancer();
                            return fin() ? ici("EOF while parsing a string") : ici("unexpected end of hex escape");
                        }
                        i_ += 2;
                        auto bas = hex4();
                        if (!bas) return bas.erreur();
                        if (*bas < 0xDC00 || *bas > 0xDFFF) return ici("lone leading surrogate in hex escape");
                        point = 0x10000 + ((point - 0xD800) << 10) + (*bas - 0xDC00);
                    }
                    ajouter_point_code(s, point);
                    break;
                }
                default: return ici("invalid escape");
            }
        }
    }

private:
    // Compares byte by byte. Example: "nul" at the end of the text gives EOF, while "nulx" fails
    // with "expected ident" just after the 'x'.
    Resultat<Json> mot(std::string_view attendu, Json v) {
        for (char c : attendu) {
            if (fin()) return ici("EOF while parsing a value");
            avancer();
            if (t_[i_ - 1] != c) return ici("expected ident");
        }
        return v;
    }

    Resultat<std::uint32_t> hex4() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (fin()) return ici("EOF while parsing a string");
            char c = voir();
            avancer();
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                       : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return ici("invalid escape");
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return v;
    }

    bool chiffre() const { return !fin() && voir() >= '0' && voir() <= '9'; }

    // Follows JSON number grammar: a leading 0 ends the integer part, so in "012" only "0" is read
    // and the '1' is left for the caller to refuse.
    Resultat<Json> nombre() {
        const std::size_t debut = i_;
        bool negatif = false, entier = true;
        if (voir() == '-') {
            negatif = true;
            avancer();
        }
        if (fin()) return ici("EOF while parsing a value");
        if (voir() == '0') {
            avancer();
        } else if (chiffre()) {
            while (chiffre()) avancer();
        } else {
            // A '-' not followed by a digit: the offending byte is consumed and the number
            // refused.
            avancer();
            return ici("invalid number");
        }
        if (!fin() && voir() == '.') {
            entier = false;
            avancer();
            // "1." and "1e" need a digit next. The following byte, if any, is consumed so the
            // column points at it; otherwise the error is EOF.
            if (!chiffre()) {
                if (!fin()) avancer();
                return fin() ? ici("EOF while parsing a value") : ici("invalid number");
            }
            while (chiffre()) avancer();
        }
        if (!fin() && (voir() == 'e' || voir() == 'E')) {
            entier = false;
            avancer();
            if (!fin() && (voir() == '+' || voir() == '-')) avancer();
            if (!chiffre()) {
                if (!fin()) avancer();
                return fin() ? ici("EOF while parsing a value") : ici("invalid number");
            }
            while (chiffre()) avancer();
        }
        std::string texte(t_.substr(debut, i_ - debut));
        // Integers go to int64 when negative and uint64 otherwise. A value that overflows, such as
        // 18446744073709551616, falls through to the double path.
        if (entier) {
            if (negatif) {
                std::int64_t n = 0;
                auto [p, ec] = std::from_chars(texte.data(), texte.data() + texte.size(), n);
                if (ec == std::errc() && p == texte.data() + texte.size()) return Json(n);
            } else {
                std::uint64_t n = 0;
                auto [p, ec] = std::from_chars(texte.data(), texte.data() + texte.size(), n);
                if (ec == std::errc() && p == texte.data() + texte.size()) return Json(n);
            }
        }
        // The grammar has already been checked, so strtod reads the whole text. An overflowing
        // result such as 1e400 is refused as out of range.
        double d = std::strtod(texte.c_str(), nullptr);
        if (!std::isfinite(d)) return ici("number out of range");
        return Json(d);
    }

    Resultat<Json> liste(int profondeur) {
        // The depth test comes before the bracket is consumed.
        if (profondeur > kProfondeurMax) return ici("recursion limit exceeded");
        avancer();
        Json l = Json::array();
        blancs();
        if (!fin() && voir() == ']') {
            avancer();
            return l;
        }
        for (;;) {
            auto v = valeur(profondeur);
            if (!v) return v.erreur();
            l.push_back(std::move(v).valeur());
            blancs();
            if (fin()) return ici("EOF while parsing a list");
            char c = voir();
            avancer();
            if (c == ']') return l;
            if (c != ',') return ici("expected `,` or `]`");
            blancs();
            // A comma followed by ']' is refused after the bracket is consumed, so "[1,]" reports
            // the bracket's place.
            if (!fin() && voir() == ']') {
                avancer();
                return ici("trailing comma");
            }
        }
    }

    Resultat<Json> objet(int profondeur) {
        if (profondeur > kProfondeurMax) return ici("recursion limit exceeded");
        avancer();
        Json o = Json::object();
        blancs();
        if (!fin() && voir() == '}') {
            avancer();
            return o;
        }
        for (;;) {
            blancs();
            if (fin()) return ici("EOF while parsing an object");
            if (voir() != '"') {
                avancer();
                return ici("key must be a string");
            }
            auto cle = chaine();
            if (!cle) return cle.erreur();
            auto deux_points = separateur();
            if (!deux_points) return deux_points.erreur();
            auto v = valeur(profondeur);
            if (!v) return v.erreur();
            // Assigning through the key means a key repeated inside a nested object keeps its last
            // value; only the top-level account object refuses duplicates.
            o[*cle] = std::move(v).valeur();
            auto suite = apres_membre();
            if (!suite) return suite.erreur();
            if (*suite) return o;
        }
    }

public:
    // After a key: the colon.
    Resultat<Rien> separateur() {
        // Whatever byte comes next is consumed, so a wrong one is reported at its own place.
        blancs();
        if (fin()) return ici("EOF while parsing an object");
        avancer();
        if (t_[i_ - 1] != ':') return ici("expected `:`");
        return Rien{};
    }

    // After a member's value: true at the closing brace, false after a comma.
    Resultat<bool> apres_membre() {
        // "}" ends the object and "," continues it, but a comma directly followed by "}" is
        // refused as a trailing comma.
        blancs();
        if (fin()) return ici("EOF while parsing an object");
        char c = voir();
        avancer();
        if (c == '}') return true;
        if (c != ',') return ici("expected `,` or `}`");
        blancs();
        if (!fin() && voir() == '}') {
            avancer();
            return ici("trailing comma");
        }
        return false;
    }

private:
    std::string_view t_;
    std::size_t i_ = 0;
};

// Reads the top-level object member by member instead of through objet, so it can refuse duplicate
// fields and report missing ones. An unknown key's value must still be valid JSON, but it is
// discarded.
Resultat<Compte> objet_compte(Lecteur& l) {
    l.avancer();
    const auto champs = champs_compte();
    Compte c;
    std::array<bool, 7> vus{};
    l.blancs();
    bool ferme = !l.fin() && l.voir() == '}';
    if (ferme) l.avancer();
    while (!ferme) {
        l.blancs();
        if (l.fin()) return l.ici("EOF while parsing an object");
        if (l.voir() != '"') {
            l.avancer();
            return l.ici("key must be a string");
        }
        auto cle = l.chaine();
        if (!cle) return cle.erreur();
        std::size_t champ = champs.size();
        for (std::size_t k = 0; k < champs.size(); ++k)
            if (champs[k].cle == *cle) champ = k;
        // A duplicate is caught right after the key's closing quote, before the colon and value
        // are read, and that is the place reported.
        if (champ < champs.size() && vus[champ]) return l.ici("duplicate field `" + *cle + "`");
        auto deux_points = l.separateur();
        if (!deux_points) return deux_points.erreur();
        // Member values start at depth 1, so nested values count against the same limit as in a
        // general document.
        auto v = l.valeur(1);
        if (!v) return v.erreur();
        if (champ < champs.size()) {
            auto r = champs[champ].lire(c, *v);
            // The typed reader's message (for example a port outside 16 bits) gets the place just
            // after the value.
            if (!r) return l.ici(r.texte_erreur());
            vus[champ] = true;
        }
        auto suite = l.apres_membre();
        if (!suite) return suite.erreur();
        ferme = *suite;
    }
    // Only the first missing field in field order is reported, placed after the closing brace.
    for (std::size_t k = 0; k < champs.size(); ++k)
        if (!vus[k]) return l.ici("missing field `" + std::string(champs[k].cle) + "`");
    return c;
}

// An array must hold exactly the seven values in field order. Example: "[]" gives "invalid length
// 0, expected struct Compte with 7 elements", and three values followed by ']' give length 3.
Resultat<Compte> liste_compte(Lecteur& l) {
    l.avancer();
    const auto champs = champs_compte();
    Compte c;
    auto longueur = [&](std::size_t n) {
        return l.ici("invalid length " + std::to_string(n) + ", expected " + std::string(kRecord) + " with 7 elements");
    };
    for (std::size_t k = 0; k < champs.size(); ++k) {
        l.blancs();
        if (l.fin()) return l.ici("EOF while parsing a list");
        if (k > 0) {
            char sep = l.voir();
            l.avancer();
            // A ']' where a comma should come means fewer than seven values; k is the count read
            // so far.
            if (sep == ']') return longueur(k);
            if (sep != ',') return l.ici("expected `,` or `]`");
            l.blancs();
            if (l.fin()) return l.ici("EOF while parsing a list");
            if (l.voir() == ']') {
                l.avancer();
                return l.ici("trailing comma");
            }
        } else if (l.voir() == ']') {
            l.avancer();
            return longueur(0);
        }
        auto v = l.valeur(1);
        if (!v) return v.erreur();
        auto r = champs[k].lire(c, *v);
        if (!r) return l.ici(r.texte_erreur());
    }
    // After the seventh value, ']' closes the record. A comma followed by ']' is a trailing comma,
    // and an eighth value or any other byte gives "trailing characters".
    l.blancs();
    if (l.fin()) return l.ici("EOF while parsing a list");
    char c_fin = l.voir();
    l.avancer();
    if (c_fin == ']') return c;
    if (c_fin == ',') {
        l.blancs();
        if (!l.fin() && l.voir() == ']') {
            l.avancer();
            return l.ici("trailing comma");
        }
    }
    return l.ici("trailing characters");
}

}  // namespace

Resultat<Compte> lire_compte(std::string_view texte) {
    // The whole text is validated up front, so chaine can copy non-ASCII bytes unchecked.
    if (!utf8_valide(texte)) return erreur("stream did not contain valid UTF-8");
    Lecteur l(texte);
    l.blancs();
    // Placeholder that both branches below replace.
    Resultat<Compte> r = erreur("");
    if (l.fin()) return l.ici("EOF while parsing a value");
    if (l.voir() == '{') {
        r = objet_compte(l);
    } else if (l.voir() == '[') {
        r = liste_compte(l);
    } else {
        // Any other top-level value is parsed fully first, so its syntax errors take precedence,
        // and it is then refused with a type message naming the record.
        auto v = l.valeur(0);
        if (!v) return v.erreur();
        return l.ici(lecture::type_invalide(*v, kRecord));
    }
    if (!r) return r;
    l.blancs();
    // One byte past the white space is consumed so the column points at the first stray byte.
    if (!l.fin()) {
        l.avancer();
        return l.ici("trailing characters");
    }
    return r;
}

}  // namespace velquin::mail
