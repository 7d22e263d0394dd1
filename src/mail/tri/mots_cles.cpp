#include "mail/tri/mots_cles.hpp"

#include <glib.h>

#include "lib/texte/utf8.hpp"
#include "mail/tri/limites.hpp"

namespace velquin::mail::tri {

std::string minuscules_unicode(std::string_view texte) {
    std::string propre = utf8_valide(texte) ? std::string(texte) : utf8_remplacer(texte);
    gchar* bas = g_utf8_strdown(propre.data(), static_cast<gssize>(propre.size()));
    std::string r(bas);
    g_free(bas);
    return r;
}

bool contient_mot_cle(std::string_view minuscule) {
    for (std::string_view mot : MOTS_CLES)
        if (minuscule.find(mot) != std::string_view::npos) return true;
    return false;
}

bool drapeau_mots_cles(std::string_view objet, std::string_view texte) {
    std::string t(objet);
    t += ' ';
    if (utf8_valide(texte)) {
        t += premiers_points_code(texte, MOTS_CLES_CARACTERES);
    } else {
        std::string propre = utf8_remplacer(texte);
        t += premiers_points_code(propre, MOTS_CLES_CARACTERES);
    }
    return contient_mot_cle(minuscules_unicode(t));
}

}  // namespace velquin::mail::tri
