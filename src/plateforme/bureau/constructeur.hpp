#pragma once
// Gathers what the desktop application is built from: plugins in order,
// the shared state, the runtime and the command table; then builds it.

#include <memory>
#include <string>
#include <vector>

#include "plateforme/bureau/bureau.hpp"

namespace velquin::bureau {

class Constructeur {
public:
    Constructeur& greffon(Greffon g);
    // The state store: the one `Etat` every command receives.
    Constructeur& gerer(std::shared_ptr<Etat> etat);
    Constructeur& runtime(Runtime* r);
    Constructeur& table(const TableCommandes* t);

    Resultat<std::unique_ptr<Bureau>> construire(plateforme::Configuration configuration,
                                                 std::vector<std::string> arguments, bool automatisation);

private:
    std::vector<Greffon> greffons_;
    std::shared_ptr<Etat> etat_;
    Runtime* runtime_ = nullptr;
    const TableCommandes* table_ = nullptr;
};

}  // namespace velquin::bureau
