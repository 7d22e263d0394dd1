#include "mail/envoi/entetes.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "lib/texte/base64.hpp"

namespace velquin::mail {

namespace {

constexpr std::size_t kLigne = 76;
// Bytes of text per encoded word: 48 base64 characters, a 60-character word.
constexpr std::size_t kOctetsParMot = 36;

bool imprimable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

bool atext(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

// Length of the UTF-8 sequence that starts with `c` (1 for a stray byte).
std::size_t longueur_sequence(unsigned char c) {
    if (c >= 0xf0) return 4;
    if (c >= 0xe0) return 3;
    if (c >= 0xc0) return 2;
    return 1;
}

}  // namespace

std::string mots_encodes(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    do {
        std::size_t fin = i;
        while (fin < s.size()) {
            std::size_t n = longueur_sequence(static_cast<unsigned char>(s[fin]));
            if (fin + n - i > kOctetsParMot && fin > i) break;
            fin = std::min(fin + n, s.size());
        }
        if (!out.empty()) out += ' ';
        out += "=?utf-8?b?" + base64_encoder(s.substr(i, fin - i)) + "?=";
        i = fin;
    } while (i < s.size());
    return out;
}

std::string texte_entete(std::string_view s) {
    bool brut = s.empty() || (s.front() != ' ' && s.back() != ' ' && s.find("=?") == std::string_view::npos);
    std::size_t mot = 0;
    for (unsigned char c : s) {
        if (!brut) break;
        if (!imprimable(c)) brut = false;
        mot = c == ' ' ? 0 : mot + 1;
        // A word too long for a folded line is written as encoded words.
        if (mot > kLigne - 10) brut = false;
    }
    return brut ? std::string(s) : mots_encodes(s);
}

std::string phrase(std::string_view nom) {
    bool imprimables = nom.size() <= 512;
    bool atomes = !nom.empty() && nom.front() != ' ' && nom.back() != ' ' && nom.find("  ") == std::string_view::npos;
    for (unsigned char c : nom) {
        if (!imprimable(c)) imprimables = false;
        if (c != ' ' && !atext(c)) atomes = false;
    }
    if (!imprimables || nom.find("=?") != std::string_view::npos) return mots_encodes(nom);
    if (atomes) return std::string(nom);
    std::string out = "\"";
    for (char c : nom) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string boite_entete(const Boite& b) {
    if (b.nom.empty()) return b.entete;
    return phrase(b.nom) + " <" + b.entete + ">";
}

void ecrire_entete(std::string& sortie, std::string_view nom, std::string_view valeur) {
    std::string v(valeur);
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    // Folding points: the spaces outside quoted strings.
    std::vector<std::size_t> coupures;
    bool guillemets = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (guillemets && v[i] == '\\') {
            ++i;
            continue;
        }
        if (v[i] == '"') guillemets = !guillemets;
        if (v[i] == ' ' && !guillemets && i > 0) coupures.push_back(i);
    }
    coupures.push_back(v.size());
    std::string_view tout(v);
    std::string_view premier = tout.substr(0, coupures.front());
    sortie += nom;
    sortie += ": ";
    sortie += premier;
    std::size_t longueur = nom.size() + 2 + premier.size();
    for (std::size_t k = 0; k + 1 < coupures.size(); ++k) {
        // Each further piece begins with its space; a fold goes before it
        // when it holds more than spaces and would overflow the line.
        std::string_view morceau = tout.substr(coupures[k], coupures[k + 1] - coupures[k]);
        if (morceau.size() > 1 && longueur + morceau.size() > kLigne && longueur > nom.size() + 2) {
            sortie += "\r\n";
            longueur = 0;
        }
        sortie += morceau;
        longueur += morceau.size();
    }
    sortie += "\r\n";
}

std::string date_entete(std::chrono::system_clock::time_point t) {
    static constexpr const char* jours[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* mois[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t secondes = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&secondes, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", jours[tm.tm_wday], tm.tm_mday,
                  mois[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace velquin::mail
