#include "mail/mime/en_tetes_bruts.hpp"

#include "lib/texte/utf8.hpp"
#include "mail/mime/gmime.hpp"

namespace velquin::mail::mime {

namespace {

// The header block "{nom}: {valeur}" CR LF CR LF parsed as a message.
Objet<GMimeMessage> bloc_entete(std::string_view nom, std::string_view valeur) {
    std::string bloc;
    bloc.reserve(nom.size() + valeur.size() + 8);
    bloc.append(nom).append(": ").append(valeur).append("\r\n\r\n");
    return analyser_message(bloc);
}

}  // namespace

std::string decoder_objet(std::string_view brut) {
    auto message = bloc_entete("Subject", brut);
    if (message) {
        if (GMimeHeader* e = dernier_entete(GMIME_OBJECT(message.get()), "Subject")) {
            if (const char* v = g_mime_header_get_value(e)) return texte_utf8(v);
        }
    }
    return utf8_remplacer(brut);
}

std::string decoder_nom(std::string_view brut) {
    std::string valeur(brut);
    valeur += " <adresse@exemple.invalid>";
    auto message = bloc_entete("From", valeur);
    if (message) {
        if (GMimeHeader* e = dernier_entete(GMIME_OBJECT(message.get()), "From")) {
            Objet<InternetAddressList> liste(internet_address_list_parse(nullptr, g_mime_header_get_raw_value(e)));
            int n = liste ? internet_address_list_length(liste.get()) : 0;
            for (int i = 0; i < n; ++i) {
                InternetAddress* a = internet_address_list_get_address(liste.get(), i);
                if (INTERNET_ADDRESS_IS_GROUP(a)) {
                    InternetAddressList* m = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
                    if (!m || internet_address_list_length(m) == 0) continue;
                    a = internet_address_list_get_address(m, 0);
                }
                const char* nom = internet_address_get_name(a);
                if (nom && *nom) return texte_utf8(nom);
                break;
            }
        }
    }
    return utf8_remplacer(brut);
}

std::string minuscules_unicode(std::string_view texte) {
    std::string propre = utf8_remplacer(texte);
    TexteG bas(g_utf8_strdown(propre.data(), static_cast<gssize>(propre.size())));
    if (!bas) return propre;
    return std::string(bas.get());
}

}  // namespace velquin::mail::mime
