#include "plateforme/base/evenements.hpp"

#include "plateforme/base/fil_principal.hpp"
#include "lib/base/json.hpp"

namespace velquin::plateforme {

void FileEvenements::pousser(std::string nom, std::string charge) {
    bool planifier = false;
    {
        std::lock_guard l(verrou_);
        file_.push_back({std::move(nom), std::move(charge)});
        planifier = !planifie_;
        planifie_ = true;
    }
    if (planifier) sur_fil_principal([this] { vider(); });
}

void FileEvenements::vider() {
    std::deque<Evenement> lot;
    {
        std::lock_guard l(verrou_);
        lot.swap(file_);
        planifie_ = false;
    }
    if (!lot.empty()) distribuer_(lot);
}

std::string script_distribution(const std::deque<Evenement>& lot) {
    // Events that follow each other under one name share their name:
    // [[name, [payload, payload…]], …], one payload per event.
    std::size_t taille = 64;
    for (const auto& e : lot) taille += e.charge.size() + 1;
    std::string s;
    s.reserve(taille);
    // A plain call of a global with JSON inside: JavaScriptCore reads that
    // form as JSON, much faster than a script.
    s = "__velquin_recevoir([";
    const std::string* nom = nullptr;
    for (const auto& e : lot) {
        if (nom == nullptr || *nom != e.nom) {
            if (nom != nullptr) s += "]],";
            s += '[';
            s += json_compact(Json(e.nom));
            s += ",[";
            nom = &e.nom;
        } else {
            s += ',';
        }
        s += e.charge.empty() ? "null" : e.charge;
    }
    if (nom != nullptr) s += "]]";
    s += "]);";
    return s;
}

}  // namespace velquin::plateforme
