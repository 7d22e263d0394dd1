/*
 * Picks and applies the transfer encoding of part bodies and writes part parameters.
 * choisir_transfert scans the bytes once and encoder_corps applies the choice: a verbatim copy,
 * quoted-printable or base64. type_media normalises a typed media type, and disposition_piece
 * writes the attachment's Content-Disposition, falling back to RFC 2231 continuations. kLigne, 76,
 * bounds the lines these functions write.
 */
#include "mail/envoi/encodage.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/texte/base64.hpp"
#include "lib/texte/casse.hpp"

namespace velquin::mail {

namespace {

constexpr std::size_t kLigne = 76;
constexpr char kHex[] = "0123456789ABCDEF";

bool imprimable(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// RFC 2045 token characters.
bool jeton(unsigned char c) {
    return c > 0x20 && c < 0x7f && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

// ajouter puts a soft break "=\r\n" before a piece that would take the line past 75 characters,
// keeping room for the "=", and adds each "=XX" triple whole so it never splits. A CRLF pair is
// copied as a real break and resets the count, while a lone CR or LF falls to the escaped branch
// as "=0D" or "=0A".
void encoder_quoted_printable(std::string& out, std::string_view s) {
    std::size_t longueur = 0;
    auto ajouter = [&](std::string_view morceau) {
        if (longueur + morceau.size() > kLigne - 1) {
            out += "=\r\n";
            longueur = 0;
        }
        out += morceau;
        longueur += morceau.size();
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out += "\r\n";
            longueur = 0;
            ++i;
            continue;
        }
        // Short-circuit evaluation reads s[i + 1] only when it exists. A space or tab that would
        // end a line is escaped instead: a space before CRLF becomes "=20".
        bool fin_de_ligne = i + 1 == s.size() || (s[i + 1] == '\r' && i + 2 < s.size() && s[i + 2] == '\n');
        // "=" itself is never literal and becomes "=3D".
        bool litteral = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !fin_de_ligne);
        if (litteral) {
            char un = static_cast<char>(c);
            ajouter(std::string_view(&un, 1));
        } else {
            // High and low nibbles in uppercase hex: 0xE9 gives "=E9".
            char trois[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            ajouter(std::string_view(trois, 3));
        }
    }
}

void encoder_base64(std::string& out, std::string_view s) {
    // 57 is a multiple of 3, so only the last chunk of a line split can carry base64 padding.
    constexpr std::size_t kOctetsParLigne = kLigne / 4 * 3;  // 57
    if (s.empty()) return;
    // Empty input returns before this, so `lignes` is at least 1 and `lignes - 1` cannot wrap. 100
    // bytes give two lines.
    const std::size_t lignes = (s.size() + kOctetsParLigne - 1) / kOctetsParLigne;
    std::size_t pos = out.size();
    // One resize for the whole output: the encoded size plus a CRLF between each pair of lines and
    // none after the last; the loop then writes in place.
    out.resize(pos + base64_taille(s.size()) + 2 * (lignes - 1));
    const auto* octets = reinterpret_cast<const std::uint8_t*>(s.data());
    for (std::size_t i = 0; i < s.size(); i += kOctetsParLigne) {
        std::size_t n = std::min(kOctetsParLigne, s.size() - i);
        if (i > 0) {
            out[pos++] = '\r';
            out[pos++] = '\n';
        }
        base64_encoder_dans({octets + i, n}, out.data() + pos);
        pos += base64_taille(n);
    }
}

void passer_espaces(std::string_view s, std::size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

std::string lire_jeton(std::string_view s, std::size_t& i) {
    std::size_t debut = i;
    while (i < s.size() && jeton(static_cast<unsigned char>(s[i]))) ++i;
    return std::string(s.substr(debut, i - debut));
}

}  // namespace

// The last return covers a value outside the three enumerators.
std::string_view nom_transfert(Transfert t) {
    switch (t) {
        case Transfert::sept_bits: return "7bit";
        case Transfert::quoted_printable: return "quoted-printable";
        case Transfert::base64: return "base64";
    }
    return "base64";
}

// `hors` counts bytes outside printable ASCII other than tab, each CRLF counting once; a lone CR,
// a lone LF, a NUL or a line over 76 bytes rules out 7bit. With 300 bytes, 101 such bytes give 303
// > 300 and base64, while 100 give 300, not greater, so quoted-printable.
Transfert choisir_transfert(std::string_view s, bool piece_jointe) {
    bool ascii = true;
    bool sept_bits = true;
    std::size_t hors = 0;
    std::size_t ligne = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) ascii = false;
        if (!imprimable(c) && c != '\t') ++hors;
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            ++hors;
            ++i;
            ligne = 0;
            continue;
        }
        if (c == '\r' || c == '\n' || c == 0) sept_bits = false;
        // Counts the bytes since the last CRLF: the 77th byte of a line clears sept_bits.
        if (++ligne > kLigne) sept_bits = false;
    }
    // Tested first, so a non-ASCII attachment is base64 even when few bytes are high; an ASCII
    // attachment follows the same rules as text.
    if (piece_jointe && !ascii) return Transfert::base64;
    if (ascii && sept_bits) return Transfert::sept_bits;
    return hors * 3 > s.size() ? Transfert::base64 : Transfert::quoted_printable;
}

void encoder_corps(std::string& out, std::string_view s, Transfert t) {
    switch (t) {
        case Transfert::sept_bits: out += s; break;
        case Transfert::quoted_printable: encoder_quoted_printable(out, s); break;
        case Transfert::base64: encoder_base64(out, s); break;
    }
}

// An LF already after a CR and a lone CR stay as they are: "a\nb\r\nc" becomes "a\r\nb\r\nc". The
// reserve assumes about one LF per 32 bytes.
std::string fins_de_ligne_crlf(std::string_view texte) {
    std::string out;
    out.reserve(texte.size() + texte.size() / 32);
    for (std::size_t i = 0; i < texte.size(); ++i) {
        if (texte[i] == '\n' && (i == 0 || texte[i - 1] != '\r')) out += '\r';
        out += texte[i];
    }
    return out;
}

// Type, subtype and parameter names are lowercased; values stay as typed. " Text/Plain ;
// Charset=UTF-8" gives "text/plain; charset=UTF-8". Space is allowed around ";" but not around "/"
// or "=", so "a = b" fails.
std::optional<std::string> type_media(std::string_view s) {
    std::size_t i = 0;
    passer_espaces(s, i);
    std::string type = lire_jeton(s, i);
    if (type.empty() || i >= s.size() || s[i] != '/') return std::nullopt;
    ++i;
    std::string sous_type = lire_jeton(s, i);
    if (sous_type.empty()) return std::nullopt;
    std::string out = minuscules_ascii(type) + "/" + minuscules_ascii(sous_type);
    while (true) {
        passer_espaces(s, i);
        if (i == s.size()) return out;
        if (s[i] != ';') return std::nullopt;
        ++i;
        passer_espaces(s, i);
        std::string nom = lire_jeton(s, i);
        if (nom.empty() || i >= s.size() || s[i] != '=') return std::nullopt;
        ++i;
        std::string valeur;
        // A quoted value is copied with its quotes and escapes; a byte outside printable ASCII
        // other than tab, even after a backslash, refuses it.
        if (i < s.size() && s[i] == '"') {
            std::size_t debut = i++;
            while (i < s.size() && s[i] != '"') {
                unsigned char c = static_cast<unsigned char>(s[i]);
                if (c == '\\') {
                    // A backslash as the last byte leaves nothing to escape.
                    if (++i >= s.size()) return std::nullopt;
                    c = static_cast<unsigned char>(s[i]);
                }
                if (!imprimable(c) && c != '\t') return std::nullopt;
                ++i;
            }
            // An unterminated quoted value is refused.
            if (i >= s.size()) return std::nullopt;
            ++i;
            valeur = std::string(s.substr(debut, i - debut));
        } else {
            valeur = lire_jeton(s, i);
            if (valeur.empty()) return std::nullopt;
        }
        out += "; " + minuscules_ascii(nom) + "=" + valeur;
    }
}

// `ascii` means every byte is printable ASCII, so a tab takes the encoded branch. An ASCII name
// short enough gives the single quoted form; a longer one keeps its escape pairs as pieces. Other
// names are cut into pieces of one UTF-8 sequence each, with every byte but letters, digits, "-",
// "." and "_" percent-encoded (a space gives "%20").
std::string disposition_piece(std::string_view nom) {
    const std::string tete = "Content-Disposition: attachment;";
    bool ascii = std::all_of(nom.begin(), nom.end(), [](char c) { return imprimable(static_cast<unsigned char>(c)); });
    // The name cut in pieces that each stay whole (an escape pair, the
    // percent form of one character).
    std::vector<std::string> pieces;
    if (ascii) {
        for (char c : nom) pieces.push_back(c == '\\' || c == '"' ? std::string{'\\', c} : std::string{c});
        std::string entre;
        for (const auto& p : pieces) entre += p;
        std::string simple = tete + " filename=\"" + entre + "\"";
        if (simple.size() <= kLigne) return simple + "\r\n";
    } else {
        for (std::size_t i = 0; i < nom.size();) {
            unsigned char c = static_cast<unsigned char>(nom[i]);
            // The sequence length comes from the lead byte and is clipped at the end of the name,
            // so a truncated sequence never reads past it.
            std::size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
            n = std::min(n, nom.size() - i);
            std::string p;
            for (std::size_t k = i; k < i + n; ++k) {
                unsigned char o = static_cast<unsigned char>(nom[k]);
                bool garde = (o >= 'a' && o <= 'z') || (o >= 'A' && o <= 'Z') || (o >= '0' && o <= '9') || o == '-' ||
                             o == '.' || o == '_';
                if (garde) p += static_cast<char>(o);
                else p += {'%', kHex[o >> 4], kHex[o & 15]};
            }
            pieces.push_back(std::move(p));
            i += n;
        }
    }
    std::string out = tete;
    std::size_t k = 0;
    std::size_t index = 0;
    do {
        // The first encoded line carries the charset: "filename*0*=utf-8''%C3%A9t%C3%A9.pdf",
        // later ones "filename*1*=".
        std::string ligne = " filename*" + std::to_string(index) + (ascii ? "=\"" : (index == 0 ? "*=utf-8''" : "*="));
        std::string fin = ascii ? "\"" : "";
        // Room for the closing quote and the ";" of a following line.
        while (k < pieces.size() && ligne.size() + pieces[k].size() + fin.size() + 1 <= kLigne) ligne += pieces[k++];
        out += "\r\n" + ligne + fin + (k < pieces.size() ? ";" : "");
        ++index;
    } while (k < pieces.size());
    return out + "\r\n";
}

}  // namespace velquin::mail
