/*
 * Parses one IMAP response, reading its line and any literals from the Source against one byte
 * budget. Analyseur walks the current line with pos_. A literal ends that line; its bytes are
 * read, then the next line is read and parsing continues there. Echec marks a malformed response
 * and Fatal a stream that cannot go on. lire_reponse turns both into error text, while
 * lire_non_etiquetee swallows an Echec for unknown response names. Value count and list depth are
 * capped by kValeursMaxReponse and kProfondeurMax.
 */
#include "mail/imap/lecteur.hpp"

#include <algorithm>
#include <limits>

#include "lib/texte/utf8.hpp"

namespace velquin::mail::imap {

namespace {

// Bounds the recursion between liste and valeur.
constexpr int kProfondeurMax = 256;
// Literals dropped unread are taken in pieces this large.
constexpr std::size_t kMorceauEcarte = 1024 * 1024;

// Ends the parse of one response; `source` marks the source's own errors,
// which pass through unchanged.
struct Echec {
    std::string texte;
};
// The source's errors and an oversized literal: the stream can't be resumed.
struct Fatal {
    std::string texte;
};

bool chiffre(char c) { return c >= '0' && c <= '9'; }
bool controle(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string majuscules(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::optional<std::uint64_t> lire_nombre(std::string_view s) {
    // More than 20 digits cannot fit in 64 bits. A 20-digit value above the maximum is caught by
    // the check below.
    if (s.empty() || s.size() > 20) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (!chiffre(c)) return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so that n*10+d never exceeds the maximum.
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

// A short, printable piece of a server line for an error text.
std::string extrait(std::string_view ligne) {
    // Invalid UTF-8 is replaced, the text is cut to 80 code points and replaced again. Control
    // characters become spaces, keeping the error text on one line.
    std::string r = utf8_remplacer(premiers_points_code(utf8_remplacer(ligne), 80));
    for (char& c : r)
        if (controle(static_cast<unsigned char>(c))) c = ' ';
    return r;
}

class Analyseur {
public:
    Analyseur(reseau::Source& source, std::size_t budget, std::size_t litteral_garde)
        : source_(source), budget_(budget), litteral_garde_(litteral_garde) {}

    Reponse lire() {
        lire_ligne();
        Reponse r;
        // A continuation request is "+" with optional text after one space.
        if (!ligne_.empty() && ligne_[0] == '+') {
            r.type = TypeReponse::suite;
            pos_ = 1;
            if (pos_ < ligne_.size() && ligne_[pos_] == ' ') ++pos_;
            r.texte = utf8_remplacer(std::string_view(ligne_).substr(pos_));
            return r;
        }
        // "*" alone or followed by a space is untagged. Anything else, such as "*x", goes down the
        // tagged path, which refuses '*' in a tag.
        if (!ligne_.empty() && ligne_[0] == '*' && (ligne_.size() == 1 || ligne_[1] == ' ')) {
            pos_ = std::min<std::size_t>(2, ligne_.size());
            lire_non_etiquetee(r);
            return r;
        }
        lire_etiquetee(r);
        return r;
    }

private:
    reseau::Source& source_;
    std::size_t budget_;
    std::size_t litteral_garde_;
    std::size_t valeurs_ = 0;
    std::string ligne_;
    std::size_t pos_ = 0;
    int profondeur_ = 0;

    void lire_ligne() {
        ligne_.clear();
        pos_ = 0;
        if (auto r = source_.ligne(ligne_, budget_); !r) throw Fatal{r.texte_erreur()};
        // The extra 2 counts the CRLF. min keeps the budget from wrapping below zero.
        budget_ -= std::min(budget_, ligne_.size() + 2);
    }

    [[noreturn]] void refuser(std::string_view raison) const {
        throw Echec{"Unable to parse response (" + std::string(raison) + "): " + extrait(ligne_)};
    }

    bool fin() const { return pos_ >= ligne_.size(); }
    char courant() const { return ligne_[pos_]; }

    void espaces() {
        while (!fin() && courant() == ' ') ++pos_;
    }

    std::string_view mot() {
        const std::size_t debut = pos_;
        while (!fin() && courant() != ' ') ++pos_;
        return std::string_view(ligne_).substr(debut, pos_ - debut);
    }

    static bool statut(std::string_view nom) {
        return nom == "OK" || nom == "NO" || nom == "BAD" || nom == "BYE" || nom == "PREAUTH";
    }

    // "[code] text" after a status word.
    void texte_statut(Reponse& r) {
        // The code scan skips brackets inside quoted strings and counts nested brackets. In [X
        // "a]b"] text, the code is X "a]b".
        if (!fin() && courant() == ' ') ++pos_;
        if (!fin() && courant() == '[') {
            const std::size_t debut = ++pos_;
            bool guillemets = false;
            int niveau = 0;
            for (; !fin(); ++pos_) {
                const char c = courant();
                if (guillemets) {
                    if (c == '\\' && pos_ + 1 < ligne_.size()) ++pos_;
                    else if (c == '"') guillemets = false;
                } else if (c == '"') guillemets = true;
                else if (c == '[') ++niveau;
                else if (c == ']') {
                    if (niveau == 0) break;
                    --niveau;
                }
            }
            if (fin()) throw Echec{"Unable to parse status response"};
            r.code = utf8_remplacer(std::string_view(ligne_).substr(debut, pos_ - debut));
            ++pos_;
            if (!fin() && courant() == ' ') ++pos_;
        }
        r.texte = utf8_remplacer(std::string_view(ligne_).substr(std::min(pos_, ligne_.size())));
    }

    void lire_etiquetee(Reponse& r) {
        r.type = TypeReponse::etiquetee;
        const std::string_view etiquette = mot();
        // A tag with nothing after it is refused.
        if (etiquette.empty() || fin()) throw Echec{"Unable to parse status response"};
        for (char c : etiquette)
            if (controle(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '{' || c == '"' ||
                c == '*' || c == '+')
                throw Echec{"Unable to parse status response"};
        r.etiquette = std::string(etiquette);
        ++pos_;
        r.nom = majuscules(mot());
        // Only OK, NO and BAD are accepted after a tag; a tagged BYE or PREAUTH is refused.
        if (r.nom != "OK" && r.nom != "NO" && r.nom != "BAD") throw Echec{"Unable to parse status response"};
        texte_statut(r);
    }

    void lire_non_etiquetee(Reponse& r) {
        r.type = TypeReponse::non_etiquetee;
        std::string_view premier = mot();
        // A leading number, as in "* 12 EXISTS", becomes numero, and the name is the next word.
        if (auto n = lire_nombre(premier)) {
            if (*n > std::numeric_limits<std::uint32_t>::max()) refuser("message number");
            r.numero = static_cast<std::uint32_t>(*n);
            espaces();
            premier = mot();
        }
        r.nom = majuscules(premier);
        // An empty name covers both "* " and "* 5".
        if (r.nom.empty()) return;  // nothing we can use: skipped
        // A numbered word such as "* 3 OK" is not read as a status line.
        if (!r.numero && statut(r.nom)) {
            texte_statut(r);
            return;
        }
        const bool connue = r.nom == "FETCH" || r.nom == "LIST" || r.nom == "LSUB" || r.nom == "SEARCH" ||
                            r.nom == "FLAGS" || r.nom == "EXISTS" || r.nom == "RECENT" || r.nom == "EXPUNGE" ||
                            r.nom == "CAPABILITY" || r.nom == "STATUS";
        try {
            while (true) {
                espaces();
                if (fin()) break;
                // Bare numbers of SEARCH are stored compactly; anything else goes through
                // valeur().
                if (r.nom == "SEARCH" && nombre_compact(r.nombres)) continue;
                r.donnees.push_back(valeur());
                // After each value, only a space or the end of the line may follow.
                if (!fin() && courant() != ' ') refuser("expected a space");
            }
        } catch (const Echec&) {
            // Only Echec is caught here: a Fatal, such as an exhausted budget or a source error,
            // ends the read even for unknown names.
            if (connue) throw;
            // Unknown data we can't read is skipped, never fatal.
            r.donnees.clear();
            return;
        }
        // A FETCH must read "* n FETCH (...)", with exactly one list.
        if (r.nom == "FETCH" && (!r.numero || r.donnees.size() != 1 || !r.donnees[0].est_liste()))
            refuser("FETCH data");
    }

    // A SEARCH hit kept as a bare number: millions of them stay small.
    bool nombre_compact(std::vector<std::uint32_t>& nombres) {
        const std::size_t debut = pos_;
        while (!fin() && chiffre(courant())) ++pos_;
        // Digits followed by something other than a space, such as "12)", are not a bare number.
        // The position is reset and valeur() parses the text instead.
        if (pos_ > debut && (fin() || courant() == ' ')) {
            const auto n = lire_nombre(std::string_view(ligne_).substr(debut, pos_ - debut));
            if (n && *n <= std::numeric_limits<std::uint32_t>::max()) {
                nombres.push_back(static_cast<std::uint32_t>(*n));
                return true;
            }
        }
        pos_ = debut;
        return false;
    }

    Valeur valeur() {
        // Every nested value counts, but numbers taken by nombre_compact do not.
        if (++valeurs_ > kValeursMaxReponse)
            throw Fatal{"Le serveur a envoyé une réponse de plus de " + std::to_string(kValeursMaxReponse) +
                        " valeurs."};
        const char c = courant();
        if (c == '(') return liste();
        if (c == '"') return chaine();
        if (c == '{') return litteral();
        return atome();
    }

    Valeur liste() {
        // The depth is checked on entry and lowered on exit. After a throw the Analyseur is
        // discarded, so the count need not be restored.
        if (++profondeur_ > kProfondeurMax) refuser("lists nested too deep");
        ++pos_;
        Valeur v;
        v.type = TypeValeur::liste;
        for (;;) {
            espaces();
            if (fin()) refuser("unterminated list");
            if (courant() == ')') {
                ++pos_;
                break;
            }
            // Servers write address lists as "(...)(...)": no separator is required.
            v.liste.push_back(valeur());
        }
        --profondeur_;
        return v;
    }

    Valeur chaine() {
        ++pos_;
        Valeur v;
        v.type = TypeValeur::chaine;
        for (;;) {
            if (fin()) refuser("unterminated quoted string");
            const char c = courant();
            ++pos_;
            if (c == '"') break;
            if (c == '\\') {
                if (fin()) refuser("unterminated quoted string");
                // The escaped character is kept as is, without its backslash.
                v.texte.push_back(courant());
                ++pos_;
            } else {
                v.texte.push_back(c);
            }
        }
        return v;
    }

    Valeur litteral() {
        ++pos_;
        const std::size_t debut = pos_;
        while (!fin() && chiffre(courant())) ++pos_;
        const auto n = lire_nombre(std::string_view(ligne_).substr(debut, pos_ - debut));
        if (!n) refuser("literal count");
        if (!fin() && courant() == '+') ++pos_;
        // The literal marker must end the line, as in "{12}" or "{12+}".
        if (fin() || courant() != '}' || pos_ + 1 != ligne_.size()) refuser("literal count");
        // The size is compared with the budget left for this response, not with a fixed total.
        if (*n > budget_)
            throw Fatal{"Literal of " + std::to_string(*n) + " bytes exceeds the limit of " +
                        std::to_string(kTailleMaxReponse) + " bytes"};
        const auto taille = static_cast<std::size_t>(*n);
        Valeur v;
        v.type = TypeValeur::litteral;
        // A literal over litteral_garde_ is drained in kMorceauEcarte pieces. For example, 2.5 MiB
        // is read as 1, 1 and 0.5 MiB, with one reused buffer.
        if (taille > litteral_garde_) {
            // Read and dropped a piece at a time: only its size is kept.
            v.type = TypeValeur::ecarte;
            v.nombre = taille;
            std::string morceau;
            for (std::size_t reste = taille; reste > 0;) {
                const std::size_t pas = std::min(reste, kMorceauEcarte);
                morceau.clear();
                if (auto r = source_.octets(morceau, pas); !r) throw Fatal{r.texte_erreur()};
                reste -= pas;
            }
        } else if (auto r = source_.octets(v.texte, taille); !r) {
            throw Fatal{r.texte_erreur()};
        }
        // The literal's bytes count against the same budget as the lines.
        budget_ -= taille;
        // The response goes on on the next line.
        lire_ligne();
        return v;
    }

    Valeur atome() {
        const std::size_t debut = pos_;
        while (!fin()) {
            const char c = courant();
            if (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{' || controle(static_cast<unsigned char>(c)))
                break;
            // A bracketed section is kept in the atom despite its spaces and parentheses, so
            // BODY[HEADER.FIELDS (DATE FROM)]<0> is one atom.
            if (c == '[') {
                // A section such as BODY[HEADER.FIELDS (DATE FROM)], then maybe <origin>.
                int niveau = 0;
                for (; !fin(); ++pos_) {
                    if (courant() == '[') ++niveau;
                    else if (courant() == ']' && --niveau == 0) break;
                }
                if (fin()) refuser("unterminated section");
                ++pos_;
                if (!fin() && courant() == '<') {
                    while (!fin() && courant() != '>') ++pos_;
                    if (fin()) refuser("unterminated partial");
                    ++pos_;
                }
                continue;
            }
            ++pos_;
        }
        if (pos_ == debut) refuser("unexpected character");
        Valeur v;
        v.texte = ligne_.substr(debut, pos_ - debut);
        // NIL is recognised in any letter case and carries no text.
        if (v.texte.size() == 3 && majuscules(v.texte) == "NIL") {
            v.type = TypeValeur::nil;
            v.texte.clear();
        } else if (auto n = lire_nombre(v.texte)) {
            v.type = TypeValeur::nombre;
            v.nombre = *n;
        } else {
            v.type = TypeValeur::atome;
        }
        return v;
    }
};

}  // namespace

// A fresh Analyseur per response, so the budget, value count and depth all start again for each
// one.
Resultat<Reponse> lire_reponse(reseau::Source& source, std::size_t taille_max, std::size_t litteral_garde) {
    try {
        Analyseur a(source, taille_max, litteral_garde);
        return a.lire();
    } catch (const Echec& e) {
        return erreur(e.texte);
    } catch (const Fatal& e) {
        return erreur(e.texte);
    }
}

}  // namespace velquin::mail::imap
