#pragma once
// A TCP connection that can switch to TLS, with time limits, buffered line
// reads and counted reads straight into the caller's buffer.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"
#include "mail/reseau/source.hpp"

namespace velquin::mail::reseau {

// What went wrong in the last failed call, for callers that sort errors by kind.
enum class Echec { aucun, resolution, connexion, tls, reseau, fermee, delai };

class CanalTls final : public Source {
public:
    // Resolves `hote`, tries each address in order within `delai` each; the
    // error is the last connection's, or "could not resolve to any addresses".
    static Resultat<CanalTls> connecter(std::string_view hote, std::uint16_t port,
                                         std::chrono::milliseconds delai);

    CanalTls(CanalTls&&) noexcept;
    CanalTls& operator=(CanalTls&&) noexcept;
    ~CanalTls() override;

    // TLS handshake over the connection: system trust store, peer verified,
    // host name (or IP address) checked, TLS 1.2 at least. Bytes received
    // before it are thrown away. The error is the TLS layer's text.
    Resultat<Rien> demarrer_tls(std::string_view hote, std::chrono::milliseconds delai);
    bool chiffree() const;

    // A read or write that makes no progress for this long fails.
    void limiter_inactivite(std::chrono::milliseconds delai);
    // Bounds each exchange as a whole (0: no bound): it fails once it has
    // lasted the no-progress limit plus one second per `octets_par_seconde`
    // bytes read or written since debuter_echange(), so a peer that drips
    // bytes can't hold it for ever while an honest slow link gets the time
    // its bytes need.
    void limiter_debit(std::size_t octets_par_seconde);
    void debuter_echange();

    Resultat<Rien> ecrire(std::string_view octets);
    Resultat<Rien> ligne(std::string& dest, std::size_t max) override;
    Resultat<Rien> octets(std::string& dest, std::size_t n) override;

    Echec dernier_echec() const;
    // Sends the TLS close notice when it can, then closes the socket.
    void fermer();

private:
    struct Etat;
    explicit CanalTls(std::unique_ptr<Etat> etat);
    std::unique_ptr<Etat> etat_;
};

// "12 s", or "500 ms" when not a whole number of seconds.
std::string texte_duree(std::chrono::milliseconds d);

// The error of an exchange past its allowance.
std::string texte_trop_lent(std::size_t octets_par_seconde, std::chrono::milliseconds inactivite);

}  // namespace velquin::mail::reseau
