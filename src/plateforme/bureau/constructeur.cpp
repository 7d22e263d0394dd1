/*
 * Collects plugins, the state, the runtime and the command table through chained setters, then
 * creates a Bureau from them and runs its construction.
 */
#include "plateforme/bureau/constructeur.hpp"

namespace velquin::bureau {

Constructeur& Constructeur::greffon(Greffon g) {
    greffons_.push_back(std::move(g));
    return *this;
}

Constructeur& Constructeur::gerer(std::shared_ptr<Etat> etat) {
    etat_ = std::move(etat);
    return *this;
}

Constructeur& Constructeur::runtime(Runtime* r) {
    runtime_ = r;
    return *this;
}

Constructeur& Constructeur::table(const TableCommandes* t) {
    table_ = t;
    return *this;
}

Resultat<std::unique_ptr<Bureau>> Constructeur::construire(plateforme::Configuration configuration,
                                                           std::vector<std::string> arguments, bool automatisation) {
    // State, runtime and table are required; plugins are optional.
    if (!etat_ || runtime_ == nullptr || table_ == nullptr) return erreur("application incomplete");
    // The plugins are moved out, so a second call builds without them.
    auto b = std::make_unique<Bureau>(std::move(configuration), std::move(greffons_), Services{etat_, runtime_, table_},
                                      std::move(arguments), automatisation);
    // If construction fails, the Bureau is destroyed and only its error is returned.
    if (auto r = b->construire(); !r) return r.erreur();
    return b;
}

}  // namespace velquin::bureau
