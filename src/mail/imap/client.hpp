#pragma once
// IMAP client over implicit TLS.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"
#include "mail/imap/reponse.hpp"

namespace velquin::mail::imap {

// Time limits: connecting plus the TLS handshake, a read or write that makes
// no progress, and the whole exchange of one command: `inactivite` plus one
// second per `debit_min` bytes that went either way.
struct Delais {
    std::chrono::milliseconds connexion{30'000};
    std::chrono::milliseconds inactivite{60'000};
    std::size_t debit_min = 8 * 1024;
};

// Bytes the server may send in answer to one command (its lines and literals
// together, the tagged answer included), and the longest literal kept: a
// longer one is read and dropped, only its size is left.
inline constexpr std::size_t kOctetsMaxCommande = 64u * 1024u * 1024u;
struct Plafonds {
    std::size_t commande = kOctetsMaxCommande;
    std::size_t litteral = std::numeric_limits<std::size_t>::max();
};

// Receives each untagged response of a command as it arrives and keeps what it
// asked for (it may move from the response); the rest is freed at once.
using Collecteur = std::function<void(Reponse&)>;

// What the last SELECT reported.
struct Selection {
    std::uint32_t existe = 0;                 // EXISTS
    std::optional<std::uint32_t> uid_validite; // UIDVALIDITY
    std::optional<std::uint32_t> uid_suivant;  // UIDNEXT
};

class Client {
public:
    // Resolves, connects to each address in order, TLS with host check, reads
    // the greeting. The error is the client's own text.
    static Resultat<Client> connecter(std::string_view hote, std::uint16_t port);
    static Resultat<Client> connecter(std::string_view hote, std::uint16_t port, const Delais& delais);

    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    ~Client();

    // "LOGIN <user> <password>" as quoted strings; a CR or LF refuses before sending.
    Resultat<Rien> login(std::string_view utilisateur, std::string_view mot_de_passe);
    // "SELECT <folder>" as a quoted string; fills selection().
    Resultat<Rien> select(std::string_view dossier);
    const Selection& selection() const;

    // Sends "<tag> <commande>" and hands the untagged responses to the
    // collector until the tagged one. NO gives "No Response: {}", BAD "Bad
    // Response: {}". A command holding CR or LF is refused before sending.
    // More than `plafonds.commande` bytes in answer ends the session with
    // "Le serveur a envoyé plus de {n} Mio en réponse à une seule commande.".
    Resultat<Rien> executer(std::string_view commande, const Collecteur& collecteur, const Plafonds& plafonds = {});
    // The same, every untagged response gathered.
    Resultat<std::vector<Reponse>> executer(std::string_view commande);

    // APPEND to a folder (quoted) with a flag list such as "(\Seen)" (empty:
    // none), the message as a synchronising literal sent after "+".
    Resultat<Rien> append(std::string_view dossier, std::string_view drapeaux, std::string_view message);

    // "LOGOUT", then closes the connection.
    Resultat<Rien> logout();

private:
    struct Etat;
    explicit Client(std::unique_ptr<Etat> etat);
    std::unique_ptr<Etat> etat_;
};

}  // namespace velquin::mail::imap
