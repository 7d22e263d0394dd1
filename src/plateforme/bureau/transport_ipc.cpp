// The page's calls: POST velquin://localhost/__ipc__/<command>, with a JSON
// or raw body, answered by the command handler or a plugin once the
// window's grants allow them.

#include "plateforme/bureau/transport_ipc.hpp"

#include <atomic>
#include <exception>
#include <memory>

#include "lib/pont/entetes.hpp"
#include "lib/texte/pourcent.hpp"
#include "plateforme/base/corps_json.hpp"
#include "plateforme/base/fil_principal.hpp"
#include "plateforme/base/permissions.hpp"
#include "plateforme/bureau/bureau.hpp"
#include "plateforme/bureau/reponse_schema.hpp"

namespace velquin::bureau {

namespace {

Octets lire_corps(WebKitURISchemeRequest* req) {
    Octets corps;
    GInputStream* flux = webkit_uri_scheme_request_get_http_body(req);
    if (flux == nullptr) return corps;
    std::uint8_t tampon[65536];
    for (;;) {
        gssize n = g_input_stream_read(flux, tampon, sizeof tampon, nullptr, nullptr);
        if (n <= 0) break;
        corps.insert(corps.end(), tampon, tampon + n);
    }
    g_object_unref(flux);
    return corps;
}

Entetes lire_entetes(WebKitURISchemeRequest* req) {
    Entetes entetes;
    SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req);
    if (h == nullptr) return entetes;
    soup_message_headers_foreach(
        h,
        [](const char* nom, const char* valeur, gpointer p) {
            static_cast<Entetes*>(p)->emplace_back(nom, valeur);
        },
        &entetes);
    return entetes;
}

// A header's value, empty when absent.
std::string entete(const Entetes& e, std::string_view nom) {
    const std::string* v = chercher_entete(e, nom);
    return v != nullptr ? *v : std::string();
}

// The page shows the embedded content and the call comes from it. WebKit
// leaves Origin out of same-origin and no-cors requests, so a call must also
// carry the bridge's own header, which no-cors requests cannot send and
// cross-origin ones can send only with an Origin (or after a preflight,
// which this scheme refuses). `charge` is that header's value.
bool contenu_local(WebKitWebView* vue, const Entetes& entetes, std::string_view charge) {
    const char* uri = webkit_web_view_get_uri(vue);
    std::string_view u = uri != nullptr ? uri : "";
    std::string racine = std::string(kOrigine) + "/";
    if (!(u == kOrigine || u.starts_with(racine))) return false;
    if (charge != "json" && charge != "brute") return false;
    std::string origine = entete(entetes, "Origin");
    if (!origine.empty() && origine != kOrigine) return false;
    std::string referent = entete(entetes, "Referer");
    return referent.empty() || referent == kOrigine || std::string_view(referent).starts_with(racine);
}

// Answers exactly once, on the main thread, whatever thread answers.
Repondeur repondeur_pour(WebKitURISchemeRequest* req) {
    g_object_ref(req);
    auto fait = std::make_shared<std::atomic<bool>>(false);
    return [req, fait](Reponse r) {
        if (fait->exchange(true)) return;
        plateforme::sur_fil_principal([req, r = std::move(r)]() mutable {
            if (r.succes) terminer_requete(req, 200, "application/json", std::move(r.corps));
            else terminer_requete(req, 400, "text/plain; charset=utf-8", std::move(r.corps));
            g_object_unref(req);
        });
    };
}

}  // namespace

void traiter_ipc(Bureau& b, WebKitURISchemeRequest* req, std::string_view nom_code) {
    std::string methode = webkit_uri_scheme_request_get_http_method(req) ? webkit_uri_scheme_request_get_http_method(req) : "";
    if (methode != "POST") {
        terminer_requete(req, 405, "text/plain", std::string("Méthode refusée"));
        return;
    }
    Entetes entetes = lire_entetes(req);
    Fenetre* fenetre = b.fenetre_de(webkit_uri_scheme_request_get_web_view(req));
    std::string commande = decoder_pourcents(nom_code);
    std::string type_charge = entete(entetes, "Velquin-Charge");
    if (fenetre == nullptr || !contenu_local(fenetre->vue, entetes, type_charge)) {
        terminer_requete(req, 403, "text/plain; charset=utf-8",
                         "Appel de " + commande + " refusé : origine non autorisée");
        return;
    }
    Octets corps = lire_corps(req);
    Repondeur repondre = repondeur_pour(req);

    Charge charge;
    if (type_charge == "brute") {
        charge = std::move(corps);
    } else {
        auto j = plateforme::lire_corps_json(corps);
        if (!j) {
            repondre(Reponse::echec("Corps JSON illisible"));
            return;
        }
        charge = std::move(*j);
    }

    if (commande.starts_with("plugin:")) {
        // Refused before any program code runs.
        if (!plateforme::appel_permis(b.configuration().autorisations, fenetre->libelle, true, commande)) {
            repondre(Reponse::echec(commande + " not allowed on window " + fenetre->libelle));
            return;
        }
        const OperationGreffon* op = b.operation_greffon(commande);
        if (op == nullptr) {
            repondre(Reponse::echec("Command " + commande + " not found"));
            return;
        }
        static const Json vide = Json::object();
        const Json& args = std::holds_alternative<Json>(charge) ? std::get<Json>(charge) : vide;
        AppelGreffon appel{b, *fenetre, args.is_object() ? args : vide, repondre};
        // A mistyped argument must not escape into WebKit's callback.
        try {
            (*op)(appel);
        } catch (const std::exception& e) {
            repondre(Reponse::echec(e.what()));
        }
        return;
    }

    Appel appel{commande, Requete{std::move(charge), std::move(entetes)}, b.application(), repondre};
    if (!b.gestionnaire()(std::move(appel), b.services())) repondre(Reponse::echec("Command " + commande + " not found"));
}

}  // namespace velquin::bureau
