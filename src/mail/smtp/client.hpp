#pragma once
// SMTP client: implicit TLS on port 465, STARTTLS on any other port.
// Error texts are a kind ("permanent error (550)", "network error", ...)
// followed by ": " and the cause.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"
#include "mail/smtp/reponse.hpp"

namespace velquin::mail::smtp {

struct Parametres {
    std::string hote;
    std::uint16_t port = 0;
    std::string utilisateur;
    std::string mot_de_passe;
    std::chrono::seconds delai{30};  // connecting, and each read and write
    // Each command's exchange (DATA's included) lasts at most `delai` plus
    // one second per this many bytes that went either way.
    std::size_t debit_min = 8 * 1024;
};

class Connexion {
public:
    // Connects, TLS (at once on 465, else EHLO + STARTTLS + EHLO), authenticates
    // with PLAIN when offered, else LOGIN.
    static Resultat<Connexion> ouvrir(const Parametres& parametres);

    Connexion(Connexion&&) noexcept;
    Connexion& operator=(Connexion&&) noexcept;
    ~Connexion();

    Resultat<Reponse> noop();
    // "QUIT", then closes; later calls answer "transport has been shut down".
    // After a failed exchange nothing is sent: the failure's text again.
    Resultat<Rien> quit();
    // The server offered SMTPUTF8 in its last EHLO answer.
    bool smtputf8() const;

    // MAIL FROM, RCPT TO for each recipient, DATA with dot-stuffing and CRLF
    // line ends. A non-ASCII address without SMTPUTF8 gives up before any
    // recipient is sent.
    Resultat<Rien> envoyer(std::string_view expediteur, const std::vector<std::string>& destinataires,
                           std::string_view message);

private:
    struct Etat;
    explicit Connexion(std::unique_ptr<Etat> etat);
    std::unique_ptr<Etat> etat_;
};

}  // namespace velquin::mail::smtp
