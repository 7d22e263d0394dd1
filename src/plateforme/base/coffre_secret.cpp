#include "plateforme/base/coffre_secret.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace velquin::plateforme {

namespace {

// Owners of the GLib allocations met here.
struct LibererErreur {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErreurG = std::unique_ptr<GError, LibererErreur>;

struct LibererSecret {
    void operator()(gchar* s) const { secret_password_free(s); }  // wipes it first
};
using SecretG = std::unique_ptr<gchar, LibererSecret>;

// Items are matched by their attributes alone, whatever schema name made
// them, so an entry stored by another tool with the same attributes counts.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// No bus or no Secret Service on it: the storage can't be reached. Anything
// else comes from the storage itself.
std::string texte(const GError* e) {
    std::string message = e->message != nullptr ? e->message : "unknown error";
    if (e->domain == G_DBUS_ERROR || e->domain == G_IO_ERROR) return acces_coffre(message);
    return echec_coffre(message);
}

}  // namespace

Resultat<std::string> CoffreSecret::lire(std::string_view identifiant) {
    const std::string service(kServiceCoffre), c(identifiant);
    GError* e = nullptr;
    SecretG secret(secret_password_lookup_nonpageable_sync(schema(), nullptr, &e, "service", service.c_str(),
                                                           "account", c.c_str(), nullptr));
    ErreurG erreur_g(e);
    if (erreur_g) return erreur(texte(erreur_g.get()));
    if (!secret) return erreur(std::string(kAucuneEntree));
    return std::string(secret.get());
}

Resultat<Rien> CoffreSecret::ecrire(std::string_view identifiant, std::string_view mot_de_passe) {
    const std::string service(kServiceCoffre), c(identifiant), s(mot_de_passe);
    const std::string libelle = service + " (" + c + ")";
    GError* e = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, libelle.c_str(), s.c_str(), nullptr, &e,
                               "service", service.c_str(), "account", c.c_str(), nullptr);
    ErreurG erreur_g(e);
    if (erreur_g) return erreur(texte(erreur_g.get()));
    return Rien{};
}

Resultat<Rien> CoffreSecret::oublier(std::string_view identifiant) {
    const std::string service(kServiceCoffre), c(identifiant);
    GError* e = nullptr;
    gboolean efface = secret_password_clear_sync(schema(), nullptr, &e, "service", service.c_str(), "account",
                                                 c.c_str(), nullptr);
    ErreurG erreur_g(e);
    if (erreur_g) return erreur(texte(erreur_g.get()));
    if (!efface) return erreur(std::string(kAucuneEntree));
    return Rien{};
}

}  // namespace velquin::plateforme
