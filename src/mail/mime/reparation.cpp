/*
 * Collects edits against the untouched message and applies them all at the end. reparer_entetes
 * starts partie at the top. bloc walks one header block, pushes an edit for each defect it meets,
 * and reports where the content starts and the block's first Content-Type. For a multipart with a
 * boundary, partie then finds the delimiter lines in its range, shortens an over-long boundary and
 * recurses into each part. Every edit names a position in the original bytes, so edits made for
 * different parts never shift one another, and resultat only has to sort and splice them.
 */
#include "mail/mime/reparation.hpp"

#include <algorithm>
#include <vector>

#include "lib/texte/casse.hpp"
#include "mail/mime/parametres.hpp"

namespace velquin::mail::mime {

namespace {

// Longer boundaries are replaced (RFC 2046 allows 70 characters).
constexpr std::size_t kFrontiereMax = 70;
// Lines that are not headers, read as a header cut in two when a header
// line follows them.
constexpr int kLignesCoupeesMax = 3;
// Nesting limit for partie: a block at this depth still has its headers mended, but its own parts
// are not visited.
constexpr int kProfondeurMax = 64;

// One edit of the original text: at byte pos, supprime bytes are removed and insere is put in
// their place; a supprime of zero is a pure insertion.
struct Modif {
    std::size_t pos;
    std::size_t supprime;
    std::string insere;
};

struct Ligne {
    std::size_t debut = 0;
    std::size_t fin = 0;       // before the line end
    std::size_t suivante = 0;  // after the line end
    bool crlf = false;
};

// Never looks past limite. With limite 10 and no '\n' before it, the line ends at 10; a '\r' at
// byte 9 is still left out of fin, but crlf stays false.
Ligne ligne_a(std::string_view s, std::size_t pos, std::size_t limite) {
    Ligne l;
    l.debut = pos;
    std::size_t nl = s.substr(0, limite).find('\n', pos);
    l.suivante = nl == std::string_view::npos ? limite : nl + 1;
    l.fin = nl == std::string_view::npos ? limite : nl;
    if (l.fin > pos && s[l.fin - 1] == '\r') {
        --l.fin;
        l.crlf = nl != std::string_view::npos;
    }
    return l;
}

bool blanc(char c) { return c == ' ' || c == '\t'; }

// "{name}:" with a name of visible ASCII (white space allowed before the colon).
bool ligne_entete(std::string_view ligne) {
    // A header name is bytes 0x21 to 0x7E; a line that opens with a byte above 0x7F fails this
    // test whatever the signedness of char.
    std::size_t i = 0;
    while (i < ligne.size() && ligne[i] > 0x20 && ligne[i] < 0x7F && ligne[i] != ':') ++i;
    if (i == 0) return false;
    while (i < ligne.size() && blanc(ligne[i])) ++i;
    return i < ligne.size() && ligne[i] == ':';
}

// Stops at white space as well as at ':', so in 'Subject : x' only 'Subject' is renamed and the
// rest of the line is kept.
std::string_view nom_entete(std::string_view ligne) {
    std::size_t i = 0;
    while (i < ligne.size() && ligne[i] > 0x20 && ligne[i] != ':') ++i;
    return ligne.substr(0, i);
}

// type_debut and type_fin span the whole Content-Type header, including its folded and joined
// lines, so that it can be rewritten in one edit.
struct Bloc {
    std::size_t contenu = 0;  // where the content starts
    std::optional<std::string> type;  // the first Content-Type value, unfolded
    std::size_t type_debut = 0, type_fin = 0;  // that header's lines
    bool crlf = false;
};

class Reparation {
public:
    explicit Reparation(std::string_view s) : s_(s) {}

    void partie(std::size_t debut, std::size_t limite, bool haut, int profondeur) {
        Bloc b = bloc(debut, limite, haut);
        if (!b.type || profondeur >= kProfondeurMax) return;
        std::string_view v = *b.type;
        while (!v.empty() && blanc(v.front())) v.remove_prefix(1);
        // Case-insensitive test of the first ten characters after leading blanks, so '
        // Multipart/Mixed' qualifies.
        if (minuscules_ascii(v.substr(0, std::min<std::size_t>(v.size(), 10))) != "multipart/") return;
        auto frontiere = parametre(*b.type, "boundary");
        if (!frontiere || frontiere->empty()) return;
        const std::string tirets = "--" + *frontiere;

        // The delimiter lines of this multipart within its range.
        std::vector<Ligne> delimiteurs;
        std::vector<bool> fermants;
        for (std::size_t p = s_.substr(0, limite).find(tirets, b.contenu); p != std::string_view::npos;
             p = s_.substr(0, limite).find(tirets, p + 1)) {
            // A delimiter counts only at the start of a line. p equal to b.contenu is a line start
            // by construction, and it is the line where bloc inserted a blank line before a
            // delimiter.
            if (p != b.contenu && s_[p - 1] != '\n') continue;
            Ligne l = ligne_a(s_, p, limite);
            std::string_view reste = s_.substr(p + tirets.size(), l.fin - p - tirets.size());
            const bool fermant = reste.starts_with("--");
            if (fermant) reste.remove_prefix(2);
            // After '--boundary' and an optional closing '--', only spaces and tabs may follow.
            // With boundary 'b', '--b--' matches but '--bc' does not.
            if (!std::all_of(reste.begin(), reste.end(), blanc)) continue;
            delimiteurs.push_back(l);
            fermants.push_back(fermant);
            if (fermant) break;
        }
        if (delimiteurs.empty()) return;

        // Over kFrontiereMax, the header is rewritten with its media type and the new boundary
        // only, and the boundary text after each delimiter's two dashes is replaced. Edits already
        // queued inside that header, such as fold spaces, are discarded first because the whole
        // header is overwritten.
        if (frontiere->size() > kFrontiereMax) {
            const std::string courte = frontiere_libre();
            std::string sous = std::string(v.substr(0, v.find_first_of("; \t\r\n")));
            std::erase_if(modifs_, [&](const Modif& m) { return m.pos >= b.type_debut && m.pos < b.type_fin; });
            modifs_.push_back({b.type_debut, b.type_fin - b.type_debut,
                               "Content-Type: " + sous + "; boundary=\"" + courte + "\"" + (b.crlf ? "\r\n" : "\n")});
            for (const Ligne& l : delimiteurs) modifs_.push_back({l.debut + 2, frontiere->size(), courte});
        }
        for (std::size_t i = 0; i < delimiteurs.size(); ++i) {
            if (fermants[i]) break;
            // A part runs from after its delimiter line to the start of the next one. The text
            // before the first delimiter is never visited, and the last part of an unclosed
            // multipart ends at limite.
            const std::size_t fin = i + 1 < delimiteurs.size() ? delimiteurs[i + 1].debut : limite;
            partie(delimiteurs[i].suivante, fin, false, profondeur + 1);
        }
    }

    std::optional<std::string> resultat() {
        if (modifs_.empty()) return std::nullopt;
        // The stable sort keeps the order in which edits were made among those at one position, so
        // several insertions at one byte all apply. An edit that starts inside text already
        // removed is dropped.
        std::stable_sort(modifs_.begin(), modifs_.end(), [](const Modif& a, const Modif& b) { return a.pos < b.pos; });
        std::string r;
        r.reserve(s_.size() + 64);
        std::size_t pos = 0;
        for (const Modif& m : modifs_) {
            if (m.pos < pos) continue;  // overlaps an earlier change
            r.append(s_.substr(pos, m.pos - pos)).append(m.insere);
            pos = m.pos + m.supprime;
        }
        r.append(s_.substr(std::min(pos, s_.size())));
        return r;
    }

private:
    Bloc bloc(std::size_t debut, std::size_t limite, bool haut) {
        Bloc b;
        std::size_t pos = debut;
        if (haut && s_.substr(pos).starts_with("\xEF\xBB\xBF")) {
            modifs_.push_back({pos, 3, ""});
            pos += 3;
        }
        bool entete_vu = false;
        int types = 0;
        int transferts = 0;
        bool dans_type = false;
        bool premiere = true;
        auto clore_type = [&](std::size_t fin) {
            if (dans_type) b.type_fin = fin;
            dans_type = false;
        };
        while (pos < limite) {
            Ligne l = ligne_a(s_, pos, limite);
            std::string_view texte = s_.substr(l.debut, l.fin - l.debut);
            b.crlf = l.crlf;
            if (texte.empty()) {
                clore_type(l.debut);
                b.contenu = l.suivante;
                return b;
            }
            // The delimiter of the boundary this block declares starts the
            // body, even where it would pass for a header name ("--a=:b").
            if (delimiteur_declare(b, texte)) {
                clore_type(l.debut);
                // The blank line goes before the delimiter, and contenu points at the delimiter
                // itself so that partie finds it there.
                modifs_.push_back({l.debut, 0, l.crlf ? "\r\n" : "\n"});
                b.contenu = l.debut;
                return b;
            }
            if (blanc(texte.front())) {
                // A continuation before any header continues nothing and is removed with its line
                // end. One inside Content-Type is added to the saved value without its line end.
                if (!entete_vu) modifs_.push_back({l.debut, l.suivante - l.debut, ""});
                else if (dans_type) *b.type += texte;
                pos = l.suivante;
                premiere = false;
                continue;
            }
            if (ligne_entete(texte) || (haut && premiere && texte.starts_with("From "))) {
                clore_type(l.debut);
                premiere = false;
                if (!ligne_entete(texte)) {
                    pos = l.suivante;
                    continue;
                }
                entete_vu = true;
                std::string_view nom = nom_entete(texte);
                if (minuscules_ascii(nom) == "content-type") {
                    // Only the first Content-Type is kept as the value. A later one keeps its text
                    // but has its name overwritten, and the same happens to every
                    // Content-Transfer-Encoding after the first.
                    if (types++ == 0) {
                        b.type = std::string(texte.substr(texte.find(':') + 1));
                        b.type_debut = l.debut;
                        dans_type = true;
                    } else {
                        modifs_.push_back({l.debut, nom.size(), kTypeEcarte});
                    }
                } else if (minuscules_ascii(nom) == "content-transfer-encoding" && transferts++ > 0) {
                    modifs_.push_back({l.debut, nom.size(), kTransfertEcarte});
                }
                pos = l.suivante;
                continue;
            }
            premiere = false;
            // A run of lines that are not headers: a header cut in two when a
            // header line follows, else the start of the body.
            std::vector<Ligne> coupees{l};
            Ligne apres = ligne_a(s_, l.suivante, limite);
            // At most three lines are gathered. The run stops at a line that is empty, starts with
            // white space or '-', is a header, or lies at limite.
            while (static_cast<int>(coupees.size()) < kLignesCoupeesMax && apres.debut < limite &&
                   apres.fin > apres.debut && !blanc(s_[apres.debut]) && s_[apres.debut] != '-' &&
                   !ligne_entete(s_.substr(apres.debut, apres.fin - apres.debut))) {
                coupees.push_back(apres);
                apres = ligne_a(s_, apres.suivante, limite);
            }
            // A line that opens with "--" is a delimiter, never a piece of header.
            if (!texte.starts_with("--") && apres.debut < limite &&
                ligne_entete(s_.substr(apres.debut, apres.fin - apres.debut))) {
                for (const Ligne& c : coupees) {
                    if (entete_vu) {
                        // The leading space turns the line into a fold of the header before it;
                        // before any header the line is removed instead. Example: 'Subject:
                        // a\nb\nTo: c' becomes 'Subject: a\n b\nTo: c'.
                        modifs_.push_back({c.debut, 0, " "});
                        if (dans_type) *b.type += " " + std::string(s_.substr(c.debut, c.fin - c.debut));
                    } else {
                        modifs_.push_back({c.debut, c.suivante - c.debut, ""});
                    }
                }
                pos = apres.debut;
                continue;
            }
            clore_type(l.debut);
            // The first line that is neither a header nor part of a cut header starts the body,
            // and a blank line with the line's own ending is inserted before it.
            modifs_.push_back({l.debut, 0, l.crlf || b.crlf ? "\r\n" : "\n"});
            b.contenu = l.debut;
            return b;
        }
        clore_type(limite);
        b.contenu = limite;
        return b;
    }

    // Tests a line against the boundary of the Content-Type read so far. With boundary 'x', the
    // lines '--x', '--x--' and '--x  ' match and '--xy' does not.
    static bool delimiteur_declare(const Bloc& b, std::string_view texte) {
        if (!b.type || !texte.starts_with("--")) return false;
        auto frontiere = parametre(*b.type, "boundary");
        if (!frontiere || frontiere->empty()) return false;
        texte.remove_prefix(2);
        if (!texte.starts_with(*frontiere)) return false;
        texte.remove_prefix(frontiere->size());
        if (texte.starts_with("--")) texte.remove_prefix(2);
        return std::all_of(texte.begin(), texte.end(), blanc);
    }

    // One counter serves the whole message, so two replaced boundaries differ. A candidate is
    // rejected when it occurs anywhere in the message, even inside a longer string.
    std::string frontiere_libre() {
        for (;;) {
            std::string f = "=_velquin_" + std::to_string(++frontieres_);
            if (s_.find(f) == std::string_view::npos) return f;
        }
    }

    std::string_view s_;
    std::vector<Modif> modifs_;
    int frontieres_ = 0;
};

}  // namespace

std::optional<std::string> reparer_entetes(std::string_view octets) {
    Reparation r(octets);
    r.partie(0, octets.size(), true, 0);
    return r.resultat();
}

}  // namespace velquin::mail::mime
