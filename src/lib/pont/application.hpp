#pragma once
// The running application as a command sees it: events to every window,
// the application's folders and its secure storage. The desktop layer and
// the tests each give one.

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/base/json.hpp"

namespace velquin {

class Coffre;

class Application {
public:
    virtual ~Application() = default;

    // Sends an event to every window; callable from any thread.
    virtual void emettre(std::string_view evenement, const JsonOrdonne& charge) = 0;

    // The same with the payload already written as compact JSON text.
    virtual void emettre_json(std::string_view evenement, std::string charge_json) {
        emettre(evenement, JsonOrdonne::parse(charge_json));
    }

    // The application data folder (mailbox files).
    virtual std::filesystem::path dossier_donnees() const = 0;

    // The folder holding the resource folders "marques" and "modele".
    virtual std::filesystem::path dossier_ressources() const = 0;

    // The platform's secure storage (mailbox passwords); callable from any thread.
    virtual Coffre& coffre() = 0;
};

// For threads that only report through events: a failing emit is dropped
// instead of ending the thread.
inline void emettre_sans_echec(Application& app, std::string_view evenement, const JsonOrdonne& charge) noexcept {
    try {
        app.emettre(evenement, charge);
    } catch (...) {
    }
}

inline void emettre_json_sans_echec(Application& app, std::string_view evenement, std::string charge_json) noexcept {
    try {
        app.emettre_json(evenement, std::move(charge_json));
    } catch (...) {
    }
}

}  // namespace velquin
