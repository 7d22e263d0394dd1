/*
 * Thin wrappers that route Subject and display-name decoding to the encoded-word decoder, plus
 * Unicode lower-casing through GLib.
 */
#include "mail/mime/en_tetes_bruts.hpp"

#include "lib/texte/utf8.hpp"
#include "mail/mime/gmime.hpp"
#include "mail/mime/mots_encodes.hpp"

namespace velquin::mail::mime {

std::string decoder_objet(std::string_view brut) { return decoder_mots_encodes(brut); }

std::string decoder_nom(std::string_view brut) { return decoder_phrase(brut); }

std::string minuscules_unicode(std::string_view texte) {
    std::string propre = utf8_remplacer(texte);
    TexteG bas(g_utf8_strdown(propre.data(), static_cast<gssize>(propre.size())));
    // When GLib returns null, the repaired text is returned as it is rather than an empty string.
    if (!bas) return propre;
    return std::string(bas.get());
}

}  // namespace velquin::mail::mime
