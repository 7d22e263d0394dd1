/*
 * Reads minisign public keys and signature files into fixed-size byte arrays, either from their
 * text or from base64 of that text. Text is cut into lines by lignes, and each base64 line is
 * cleaned and decoded by b64. The decoded length and the two-letter algorithm tag are checked
 * before any bytes are copied out. The _base64 readers first decode an outer layer, then pass the
 * resulting text to the plain readers.
 */
#include "plateforme/base/minisign.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "lib/texte/base64.hpp"

namespace velquin::plateforme {

namespace {

// Splits on '\n' and drops a trailing '\r', so CRLF files read the same. Trailing empty lines are
// removed so a final newline adds no line, but inner empty lines stay: "a\n\nb" gives three lines
// and fails the callers' line counts.
std::vector<std::string_view> lignes(std::string_view t) {
    std::vector<std::string_view> r;
    while (!t.empty()) {
        auto fin = t.find('\n');
        auto l = t.substr(0, fin);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        r.push_back(l);
        if (fin == std::string_view::npos) break;
        t.remove_prefix(fin + 1);
    }
    while (!r.empty() && r.back().empty()) r.pop_back();
    return r;
}

// Spaces and tabs are removed anywhere in the line before decoding, not only at its ends.
Resultat<std::vector<std::uint8_t>> b64(std::string_view s) {
    std::string propre;
    for (char c : s)
        if (c != ' ' && c != '\t') propre.push_back(c);
    return base64_decoder(propre);
}

}  // namespace

Resultat<ClePubliqueMinisign> lire_cle_minisign(std::string_view texte) {
    auto ls = lignes(texte);
    // The untrusted comment is optional for a key, so it is dropped only when present; exactly one
    // line must then be left.
    if (!ls.empty() && ls.front().starts_with("untrusted comment:")) ls.erase(ls.begin());
    if (ls.size() != 1) return erreur("Clé publique de mise à jour invalide");
    auto octets = b64(ls[0]);
    // 42 bytes is the 2-byte "Ed" tag, an 8-byte key id and a 32-byte Ed25519 key; "ED" is not
    // accepted for keys.
    if (!octets || octets->size() != 42 || (*octets)[0] != 'E' || (*octets)[1] != 'd')
        return erreur("Clé publique de mise à jour invalide");
    ClePubliqueMinisign c;
    std::copy_n(octets->begin() + 2, 8, c.id.begin());
    std::copy_n(octets->begin() + 10, 32, c.cle.begin());
    return c;
}

Resultat<ClePubliqueMinisign> lire_cle_minisign_base64(std::string_view base64) {
    auto texte = b64(base64);
    if (!texte) return erreur("Clé publique de mise à jour invalide");
    // The decoded bytes are viewed as text as they are, and their layout is checked by
    // lire_cle_minisign.
    return lire_cle_minisign(std::string_view(reinterpret_cast<const char*>(texte->data()), texte->size()));
}

Resultat<SignatureMinisign> lire_signature_minisign(std::string_view texte) {
    auto ls = lignes(texte);
    const std::string_view prefixe = "trusted comment: ";
    // Exactly four lines are required: untrusted comment, signature, trusted comment, global
    // signature. The trusted prefix includes its space.
    if (ls.size() != 4 || !ls[0].starts_with("untrusted comment:") || !ls[2].starts_with(prefixe))
        return erreur("Signature de mise à jour invalide");
    auto sig = b64(ls[1]);
    auto globale = b64(ls[3]);
    // 74 bytes is a 2-byte tag, an 8-byte key id and a 64-byte signature; the global signature is
    // 64 bytes with no tag.
    if (!sig || sig->size() != 74 || !globale || globale->size() != 64) return erreur("Signature de mise à jour invalide");
    SignatureMinisign s;
    // The tag decides whether the file or its hash was signed; any other tag is refused.
    if ((*sig)[0] == 'E' && (*sig)[1] == 'd') s.prehachee = false;
    else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') s.prehachee = true;
    else return erreur("Signature de mise à jour invalide");
    std::copy_n(sig->begin() + 2, 8, s.id.begin());
    std::copy_n(sig->begin() + 10, 64, s.signature.begin());
    s.commentaire_confiance = std::string(ls[2].substr(prefixe.size()));
    std::copy_n(globale->begin(), 64, s.signature_globale.begin());
    return s;
}

Resultat<SignatureMinisign> lire_signature_minisign_base64(std::string_view base64) {
    auto texte = b64(base64);
    if (!texte) return erreur("Signature de mise à jour invalide");
    return lire_signature_minisign(std::string_view(reinterpret_cast<const char*>(texte->data()), texte->size()));
}

}  // namespace velquin::plateforme
