#include "mail/smtp/data.hpp"

#include <algorithm>

namespace velquin::mail::smtp {

namespace {

// Gathers bytes and hands them on whenever a piece is full.
class Morceaux {
public:
    Morceaux(std::size_t taille, const std::function<Resultat<Rien>(std::string_view)>& ecrire)
        : taille_(std::max<std::size_t>(taille, 1)), ecrire_(ecrire) {
        tampon_.reserve(taille_);
    }

    Resultat<Rien> ajouter(std::string_view s) {
        while (!s.empty()) {
            const std::size_t pris = std::min(taille_ - tampon_.size(), s.size());
            tampon_.append(s.substr(0, pris));
            s.remove_prefix(pris);
            if (tampon_.size() == taille_)
                if (auto r = vider(); !r) return r;
        }
        return Rien{};
    }

    Resultat<Rien> vider() {
        if (tampon_.empty()) return Rien{};
        auto r = ecrire_(tampon_);
        tampon_.clear();
        return r;
    }

private:
    std::size_t taille_;
    const std::function<Resultat<Rien>(std::string_view)>& ecrire_;
    std::string tampon_;
};

}  // namespace

Resultat<Rien> ecrire_data(std::string_view message, std::size_t morceau,
                           const std::function<Resultat<Rien>(std::string_view)>& ecrire) {
    Morceaux sortie(morceau, ecrire);
    bool debut_ligne = true;
    std::size_t i = 0;
    while (i < message.size()) {
        if (debut_ligne && message[i] == '.')
            if (auto r = sortie.ajouter("."); !r) return r;
        // The run of bytes up to the line end goes as it is.
        std::size_t fin = i;
        while (fin < message.size() && message[fin] != '\r' && message[fin] != '\n') ++fin;
        if (fin > i) {
            if (auto r = sortie.ajouter(message.substr(i, fin - i)); !r) return r;
            debut_ligne = false;
        }
        i = fin;
        if (i == message.size()) break;
        // CRLF, a lone CR or a lone LF: one CRLF.
        if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
        ++i;
        if (auto r = sortie.ajouter("\r\n"); !r) return r;
        debut_ligne = true;
    }
    if (!debut_ligne)
        if (auto r = sortie.ajouter("\r\n"); !r) return r;
    if (auto r = sortie.ajouter(".\r\n"); !r) return r;
    return sortie.vider();
}

std::string corps_data(std::string_view message) {
    std::string r;
    r.reserve(message.size() + message.size() / 50 + 8);
    (void)ecrire_data(message, kMorceauData, [&](std::string_view morceau) -> Resultat<Rien> {
        r.append(morceau);
        return Rien{};
    });
    return r;
}

}  // namespace velquin::mail::smtp
