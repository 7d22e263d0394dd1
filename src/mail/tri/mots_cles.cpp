/*
 * Looks for invoice keywords. drapeau_mots_cles joins the subject, one space and the first
 * kMotsClesCaracteres code points of the body, and lower-cases the result with Unicode rules.
 * contient_mot_cle then tests it for each kMotsCles word as a substring.
 */
#include "mail/tri/mots_cles.hpp"

#include "lib/texte/utf8.hpp"
#include "mail/mime/en_tetes_bruts.hpp"
#include "mail/tri/limites.hpp"

namespace velquin::mail::tri {

bool contient_mot_cle(std::string_view minuscule) {
    for (std::string_view mot : kMotsCles)
        if (minuscule.find(mot) != std::string_view::npos) return true;
    return false;
}

bool drapeau_mots_cles(std::string_view objet, std::string_view texte) {
    std::string t(objet);
    t += ' ';
    if (utf8_valide(texte)) {
        t += premiers_points_code(texte, kMotsClesCaracteres);
    } else {
        // Invalid bytes are replaced first, so the text handed to premiers_points_code is valid
        // UTF-8.
        std::string propre = utf8_remplacer(texte);
        t += premiers_points_code(propre, kMotsClesCaracteres);
    }
    return contient_mot_cle(mime::minuscules_unicode(t));
}

}  // namespace velquin::mail::tri
