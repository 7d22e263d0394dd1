/*
 * Collects JSON-LD script contents from HTML. Tags are searched in an ASCII lower-cased copy, and
 * the offsets found there are used to take each content from the original text. The scan stops at
 * the first script that has no closing '>' or no "</script".
 */
#include "mail/tri/json_ld.hpp"

#include "lib/texte/casse.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/tri/limites.hpp"
#include "mail/tri/texte.hpp"

namespace velquin::mail::tri {

std::vector<std::string> extraire_json_ld(std::string_view html) {
    const std::string bas = minuscules_ascii(html);
    const std::string_view b = bas;
    std::vector<std::string> blocs;
    std::size_t position = 0;
    for (;;) {
        std::size_t ouverture = b.find("<script", position);
        if (ouverture == std::string_view::npos) break;
        std::size_t chevron = b.find('>', ouverture);
        if (chevron == std::string_view::npos) break;
        std::size_t fermeture = b.find("</script", chevron + 1);
        if (fermeture == std::string_view::npos) break;
        std::string_view balise = b.substr(ouverture, chevron + 1 - ouverture);
        // Once ten blocks are kept, later scripts are still stepped over but ignored.
        if (balise.find("ld+json") != std::string_view::npos && blocs.size() < kJsonLdMax) {
            std::string_view contenu = html.substr(chevron + 1, fermeture - chevron - 1);
            // Only valid UTF-8 content is trimmed; other content is kept as it is.
            contenu = utf8_valide(contenu) ? rogner(contenu) : contenu;
            if (contenu.size() < kTailleMaxJsonLd) blocs.emplace_back(contenu);
        }
        // 8 is the length of "</script", so the next search starts just after the closing tag.
        position = fermeture + 8;
    }
    return blocs;
}

}  // namespace velquin::mail::tri
