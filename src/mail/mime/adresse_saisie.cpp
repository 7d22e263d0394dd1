/*
 * Parses typed text into a single mailbox with GMime in strict compliance mode. Anything other
 * than exactly one mailbox is rejected, a missing name becomes empty, and the IDN form falls back
 * to the plain address when GMime gives none.
 */
#include "mail/mime/adresse_saisie.hpp"

#include "mail/mime/gmime.hpp"

namespace velquin::mail::mime {

std::optional<AdresseSaisie> analyser_adresse(std::string_view texte) {
    initialiser_gmime();
    std::string c_texte(texte);
    // An embedded NUL would cut the C string that GMime reads, so such input is refused rather
    // than parsed in part.
    if (c_texte.find('\0') != std::string::npos) return std::nullopt;
    GMimeParserOptions* options = g_mime_parser_options_new();
    g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_STRICT);
    Objet<InternetAddressList> liste(internet_address_list_parse(options, c_texte.c_str()));
    g_mime_parser_options_free(options);
    if (!liste || internet_address_list_length(liste.get()) != 1) return std::nullopt;
    InternetAddress* a = internet_address_list_get_address(liste.get(), 0);
    if (!INTERNET_ADDRESS_IS_MAILBOX(a)) return std::nullopt;
    auto* boite = INTERNET_ADDRESS_MAILBOX(a);
    const char* nom = internet_address_get_name(a);
    const char* adresse = internet_address_mailbox_get_addr(boite);
    const char* idn = internet_address_mailbox_get_idn_addr(boite);
    if (!adresse) return std::nullopt;
    return AdresseSaisie{nom ? nom : "", adresse, idn ? idn : adresse};
}

}  // namespace velquin::mail::mime
