#include "mail/mime/reparation.hpp"

namespace velquin::mail::mime {

namespace {

// "{name}:" with a name of visible ASCII (white space allowed before the colon).
bool ligne_entete(std::string_view ligne) {
    std::size_t i = 0;
    while (i < ligne.size() && ligne[i] > 0x20 && ligne[i] < 0x7F && ligne[i] != ':') ++i;
    if (i == 0) return false;
    while (i < ligne.size() && (ligne[i] == ' ' || ligne[i] == '\t')) ++i;
    return i < ligne.size() && ligne[i] == ':';
}

}  // namespace

std::optional<std::string> reparer_entetes(std::string_view octets) {
    std::size_t debut = 0;
    while (debut < octets.size() && (octets[debut] == ' ' || octets[debut] == '\t')) {
        std::size_t fin = octets.find('\n', debut);
        debut = fin == std::string_view::npos ? octets.size() : fin + 1;
    }
    std::size_t pos = debut;
    bool crlf = false;
    while (pos < octets.size()) {
        std::size_t fin = octets.find('\n', pos);
        std::size_t bout = fin == std::string_view::npos ? octets.size() : fin;
        std::string_view ligne = octets.substr(pos, bout - pos);
        if (!ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);
        if (ligne.empty()) break;
        const bool suite = ligne[0] == ' ' || ligne[0] == '\t';
        if (!suite && !ligne_entete(ligne) && !(pos == debut && ligne.starts_with("From "))) {
            if (pos == debut) break;  // no header at all: left to the parser
            std::string r;
            r.reserve(octets.size() - debut + 2);
            r.append(octets.substr(debut, pos - debut)).append(crlf ? "\r\n" : "\n").append(octets.substr(pos));
            return r;
        }
        crlf = bout > pos && octets[bout - 1] == '\r';
        if (fin == std::string_view::npos) break;
        pos = fin + 1;
    }
    if (debut == 0) return std::nullopt;
    return std::string(octets.substr(debut));
}

}  // namespace velquin::mail::mime
