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
// Longest text of a display name kept in one encoded word.
constexpr std::size_t kPhraseEncodeeMax = 400;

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

namespace {

// One encoded word for the whole text, cut only when very long.
std::string mot_entier(std::string_view s) {
    if (s.size() > kPhraseEncodeeMax) return mots_encodes(s);
    return "=?utf-8?b?" + base64_encoder(s) + "?=";
}

bool atome(std::string_view mot) {
    if (mot.empty() || mot.starts_with("=?")) return false;
    return std::all_of(mot.begin(), mot.end(), [](char c) { return atext(static_cast<unsigned char>(c)); });
}

}  // namespace

// Words that are atoms stay as they are; each run of other words becomes one
// encoded word. Two encoded words are never side by side: readers disagree
// on the space between them (RFC 2047 drops it, Python's email keeps it).
std::string phrase_encodee(std::string_view nom) {
    if (nom.empty() || nom.front() == ' ' || nom.back() == ' ' || nom.find("  ") != std::string_view::npos)
        return mot_entier(nom);
    std::string out;
    std::string_view suite;  // the current run of words to encode
    auto vider = [&] {
        if (suite.empty()) return;
        if (!out.empty()) out += ' ';
        out += mot_entier(suite);
        suite = {};
    };
    std::size_t debut = 0;
    while (debut <= nom.size()) {
        std::size_t fin = std::min(nom.find(' ', debut), nom.size());
        std::string_view mot = nom.substr(debut, fin - debut);
        if (atome(mot)) {
            vider();
            if (!out.empty()) out += ' ';
            out += mot;
        } else {
            suite = suite.empty() ? mot : std::string_view(suite.data(), mot.data() + mot.size() - suite.data());
        }
        debut = fin + 1;
    }
    vider();
    return out;
}

std::string phrase(std::string_view nom) {
    bool imprimables = nom.size() <= 512;
    bool atomes = !nom.empty() && nom.front() != ' ' && nom.back() != ' ' && nom.find("  ") == std::string_view::npos;
    for (unsigned char c : nom) {
        if (!imprimable(c)) imprimables = false;
        if (c != ' ' && !atext(c)) atomes = false;
    }
    if (!imprimables || nom.find("=?") != std::string_view::npos) return phrase_encodee(nom);
    if (atomes) return std::string(nom);
    std::string out = "\"";
    for (char c : nom) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string entete_correspondant(const Correspondant& b) {
    if (b.nom.empty()) return b.entete;
    return phrase(b.nom) + " <" + b.entete + ">";
}

namespace {

// Cuts `v` before each space that lies outside a quoted string; each piece
// after the first begins with its space.
std::vector<std::string> morceaux_pliables(std::string_view v) {
    std::vector<std::string> out;
    std::size_t debut = 0;
    bool guillemets = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (guillemets && v[i] == '\\') {
            ++i;
            continue;
        }
        if (v[i] == '"') guillemets = !guillemets;
        if (v[i] == ' ' && !guillemets && i > 0) {
            out.emplace_back(v.substr(debut, i - debut));
            debut = i;
        }
    }
    out.emplace_back(v.substr(debut));
    return out;
}

// "Name: " and the pieces, with a fold before a piece (that holds more than
// spaces) which would overflow the line.
void plier(std::string& sortie, std::string_view nom, const std::vector<std::string>& morceaux) {
    sortie += nom;
    sortie += ':';
    std::size_t longueur = nom.size() + 1;
    bool premier = true;
    for (const auto& m : morceaux) {
        if (premier) {
            sortie += ' ';
            ++longueur;
            premier = false;
        } else if (m.size() > 1 && longueur + m.size() > kLigne && longueur > nom.size() + 2) {
            sortie += "\r\n";
            longueur = 0;
        }
        sortie += m;
        longueur += m.size();
    }
    sortie += "\r\n";
}

std::string sans_sauts(std::string_view valeur) {
    std::string v(valeur);
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    return v;
}

}  // namespace

void ecrire_entete(std::string& sortie, std::string_view nom, std::string_view valeur) {
    plier(sortie, nom, morceaux_pliables(sans_sauts(valeur)));
}

void ecrire_entete_adresses(std::string& sortie, std::string_view nom, const std::vector<std::string>& boites) {
    // Folded between mailboxes only: readers do not all unfold a display
    // name. A mailbox too long for one line is folded inside as well.
    constexpr std::size_t kBoiteMax = 900;
    std::vector<std::string> morceaux;
    for (std::size_t i = 0; i < boites.size(); ++i) {
        std::string m = (i > 0 ? " " : "") + sans_sauts(boites[i]) + (i + 1 < boites.size() ? "," : "");
        if (m.size() <= kBoiteMax) {
            morceaux.push_back(std::move(m));
            continue;
        }
        auto dedans = morceaux_pliables(m);
        morceaux.insert(morceaux.end(), dedans.begin(), dedans.end());
    }
    plier(sortie, nom, morceaux);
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
