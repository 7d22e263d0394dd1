/*
 * Decodes ISO-2022-JP with a state machine that reads one byte at a time, one switch case per
 * state. The loop runs once past the last byte with the sentinel 0x100, so each state can react to
 * the end of input, such as a lead byte left alone. The escape states fall back to the previous
 * mode kept in sortie. apres_echappement flags two escapes with no output between them, which
 * yields U+FFFD. Error paths that must read a byte again leave i unchanged or step it back.
 */
#include "mail/mime/iso2022jp.hpp"

#include <optional>

#include "lib/texte/utf8.hpp"
#include "mail/mime/jis0208.hpp"

namespace velquin::mail::mime {

namespace {

enum class Etat { ascii, roman, katakana, tete, queue, echappement_debut, echappement };

}  // namespace

std::string iso2022jp_vers_utf8(std::string_view octets) {
    std::string r;
    r.reserve(octets.size() * 3 / 2);
    Etat etat = Etat::ascii;
    Etat sortie = Etat::ascii;  // the mode to return to after a bad escape
    bool apres_echappement = false;  // nothing came out since the last escape
    unsigned tete = 0;
    auto erreur = [&] { ajouter_point_code(r, 0xFFFD); };
    std::size_t i = 0;
    while (i <= octets.size()) {
        const bool fin = i == octets.size();
        // 0x100 lies outside every byte range tested below, so at the end only the explicit fin
        // checks and the fallback branches apply.
        const unsigned o = fin ? 0x100 : static_cast<unsigned char>(octets[i]);
        switch (etat) {
            case Etat::ascii:
            case Etat::roman:
                if (fin) return r;
                if (o == 0x1B) {
                    etat = Etat::echappement_debut;
                } else if (o <= 0x7F && o != 0x0E && o != 0x0F) {
                    apres_echappement = false;
                    // In JIS X 0201 Roman only 0x5C and 0x7E differ from ASCII; they become U+00A5
                    // and U+203E.
                    if (etat == Etat::roman && o == 0x5C) ajouter_point_code(r, 0xA5);
                    else if (etat == Etat::roman && o == 0x7E) ajouter_point_code(r, 0x203E);
                    else r += static_cast<char>(o);
                } else {
                    apres_echappement = false;
                    erreur();
                }
                ++i;
                break;
            case Etat::katakana:
                if (fin) return r;
                if (o == 0x1B) {
                    etat = Etat::echappement_debut;
                } else if (o >= 0x21 && o <= 0x5F) {
                    apres_echappement = false;
                    // Half-width katakana: 0x21 maps to U+FF61 and 0x5F maps to U+FF9F.
                    ajouter_point_code(r, 0xFF61 - 0x21 + o);
                } else {
                    apres_echappement = false;
                    erreur();
                }
                ++i;
                break;
            case Etat::tete:
                if (fin) return r;
                if (o == 0x1B) {
                    etat = Etat::echappement_debut;
                } else if (o >= 0x21 && o <= 0x7E) {
                    apres_echappement = false;
                    tete = o;
                    etat = Etat::queue;
                } else {
                    apres_echappement = false;
                    erreur();
                }
                ++i;
                break;
            case Etat::queue:
                if (fin) {
                    // Input that ends after a lead byte gives one U+FFFD. The state becomes tete
                    // so that the next pass returns.
                    etat = Etat::tete;
                    erreur();
                    break;
                }
                if (o == 0x1B) {
                    etat = Etat::echappement_debut;
                    // An escape that cuts a pair reports the lost lead byte, then starts the
                    // escape.
                    erreur();
                } else {
                    etat = Etat::tete;
                    const std::uint16_t point =
                        o >= 0x21 && o <= 0x7E ? kJis0208[(tete - 0x21) * 94 + o - 0x21] : std::uint16_t{0};
                    if (point == 0) erreur();
                    else ajouter_point_code(r, point);
                }
                ++i;
                break;
            case Etat::echappement_debut:
                if (o == 0x24 || o == 0x28) {
                    // tete is reused to hold the escape's intermediate byte until the echappement
                    // state reads it.
                    tete = o;
                    etat = Etat::echappement;
                    ++i;
                } else {
                    // The byte is read again in the mode we were in.
                    apres_echappement = false;
                    etat = sortie;
                    erreur();
                }
                break;
            case Etat::echappement: {
                const unsigned l = tete;
                tete = 0;
                std::optional<Etat> nouvel;
                if (l == 0x28 && o == 0x42) nouvel = Etat::ascii;
                else if (l == 0x28 && o == 0x4A) nouvel = Etat::roman;
                else if (l == 0x28 && o == 0x49) nouvel = Etat::katakana;
                else if (l == 0x24 && (o == 0x40 || o == 0x42)) nouvel = Etat::tete;
                if (nouvel) {
                    // The new mode also becomes the one to fall back to after a later bad escape.
                    etat = sortie = *nouvel;
                    if (apres_echappement) erreur();
                    apres_echappement = true;
                    ++i;
                } else {
                    // The escape's second byte and this one are read again.
                    --i;
                    apres_echappement = false;
                    etat = sortie;
                    erreur();
                }
                break;
            }
        }
    }
    return r;
}

}  // namespace velquin::mail::mime
