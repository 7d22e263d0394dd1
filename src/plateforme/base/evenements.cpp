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
    std::string s = "window.__velquin_recevoir&&window.__velquin_recevoir([";
    bool premier = true;
    for (const auto& e : lot) {
        if (!premier) s += ',';
        premier = false;
        s += '[';
        s += json_compact(Json(e.nom));
        s += ',';
        s += e.charge.empty() ? "null" : e.charge;
        s += ']';
    }
    s += "]);";
    return s;
}

}  // namespace velquin::plateforme
