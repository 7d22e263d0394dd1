#pragma once
// The platform's secure storage of mailbox passwords, reached through the
// application: one secret per identifier (the mailbox key and address), under the service "Pelmora mail".
// A secret never goes into a log, a file, an answer or an error text.

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"

namespace velquin {

inline constexpr std::string_view kServiceCoffre = "Pelmora mail";

// The storage layer's error texts.
inline constexpr std::string_view kAucuneEntree = "No matching entry found in secure storage";
std::string echec_coffre(std::string_view cause);  // "Platform secure storage failure: {}"
std::string acces_coffre(std::string_view cause);  // "Couldn't access platform secure storage: {}"

class Coffre {
public:
    virtual ~Coffre() = default;

    // The secret stored under `identifiant`; kAucuneEntree when there is none.
    virtual Resultat<std::string> lire(std::string_view identifiant) = 0;
    // Creates the entry or replaces its secret.
    virtual Resultat<Rien> ecrire(std::string_view identifiant, std::string_view secret) = 0;
    // Deletes the entry; kAucuneEntree when there is none.
    virtual Resultat<Rien> oublier(std::string_view identifiant) = 0;
};

// Kept in memory only: for tests and windowless tools.
class CoffreMemoire : public Coffre {
public:
    Resultat<std::string> lire(std::string_view identifiant) override;
    Resultat<Rien> ecrire(std::string_view identifiant, std::string_view secret) override;
    Resultat<Rien> oublier(std::string_view identifiant) override;

    std::size_t taille() const;

private:
    mutable std::mutex verrou_;
    std::map<std::string, std::string, std::less<>> secrets_;
};

}  // namespace velquin
