// The page's calls: POST velquin://localhost/__ipc__/<name>, with a JSON or
// raw body, from the window's local content; the bridge answers them from
// the table of page calls.

#include "plateforme/bureau/transport_ipc.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "lib/pont/corps_en_pieces.hpp"
#include "lib/pont/corps_en_pieces.hpp"
#include "lib/pont/entetes.hpp"
#include "lib/pont/gestionnaire.hpp"
#include "lib/texte/pourcent.hpp"
#include "plateforme/base/fil_principal.hpp"
#include "plateforme/bureau/bureau.hpp"
#include "plateforme/bureau/reponse_schema.hpp"

namespace velquin::bureau {

namespace {

// The body comes in pieces of this size at most, and the reads pause while
// the owner has kPiecesEnAttente of them waiting.
constexpr std::size_t kTaillePiece = std::size_t{1} << 20;
constexpr std::size_t kPiecesEnAttente = 8;
// The first piece, when no size is announced.
constexpr std::size_t kPremierePiece = std::size_t{64} << 10;

// The body's size as announced: the page's own header, else Content-Length.
// Only a hint: it sizes the first piece, within kTaillePiece.
std::optional<std::uint64_t> taille_annoncee(const Entetes& entetes) {
    for (const char* nom : {"Velquin-Taille", "Content-Length"}) {
        const std::string* v = chercher_entete(entetes, nom);
        if (v == nullptr || v->empty()) continue;
        char* fin = nullptr;
        errno = 0;
        unsigned long long n = std::strtoull(v->c_str(), &fin, 10);
        if (errno == 0 && *fin == '\0') return n;
    }
    return std::nullopt;
}

// The reads of one body after its first piece: they run one after another
// from the window's main loop.
struct LectureEnPieces {
    WebKitURISchemeRequest* requete;
    GInputStream* flux;
    std::shared_ptr<CorpsEnPieces> pieces;
    Repondeur repondre;  // for a piece whose memory cannot be had
    Octets tampon;  // the piece being filled: its first `rempli` bytes are read
    std::size_t rempli = 0;

    LectureEnPieces(WebKitURISchemeRequest* r, GInputStream* f, std::shared_ptr<CorpsEnPieces> p, Repondeur rep)
        : requete(static_cast<WebKitURISchemeRequest*>(g_object_ref(r))), flux(f), pieces(std::move(p)),
          repondre(std::move(rep)) {}
    LectureEnPieces(const LectureEnPieces&) = delete;
    LectureEnPieces& operator=(const LectureEnPieces&) = delete;
    // The last holder may be the owner's thread: WebKit's objects are let go
    // on the window's.
    ~LectureEnPieces() {
        plateforme::sur_fil_principal([r = requete, f = flux] {
            g_object_unref(f);
            g_object_unref(r);
        });
    }
};

void lire_piece(const std::shared_ptr<LectureEnPieces>& l);

void lire_suite(const std::shared_ptr<LectureEnPieces>& l);

// A piece that cannot be had ends the call with its error; the body is read
// no further (answering lets the pieces go).
void sans_memoire(const std::shared_ptr<LectureEnPieces>& l) {
    Octets().swap(l->tampon);
    l->repondre(Reponse::echec(kMemoireInsuffisante));
    l->pieces->abandonner();
    l->pieces->finir();
}

// The stream gives less than asked at a time: a piece is handed over once
// full, or at the end.
void piece_lue(GObject* source, GAsyncResult* resultat, gpointer donnees) {
    std::unique_ptr<std::shared_ptr<LectureEnPieces>> garde(static_cast<std::shared_ptr<LectureEnPieces>*>(donnees));
    std::shared_ptr<LectureEnPieces> l = std::move(*garde);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), resultat, nullptr);
    if (n > 0) l->rempli += static_cast<std::size_t>(n);
    if (n > 0 && l->rempli < l->tampon.size()) {
        if (l->pieces->abandonne()) return;
        lire_suite(l);
        return;
    }
    l->tampon.resize(l->rempli);
    l->rempli = 0;
    if (!l->tampon.empty() && !l->pieces->ajouter(std::exchange(l->tampon, Octets()))) return;
    if (n <= 0) {
        Octets().swap(l->tampon);
        l->pieces->finir();
        return;
    }
    lire_piece(l);
}

void lire_suite(const std::shared_ptr<LectureEnPieces>& l) {
    g_input_stream_read_async(l->flux, l->tampon.data() + l->rempli, l->tampon.size() - l->rempli,
                              G_PRIORITY_DEFAULT, nullptr, piece_lue, new std::shared_ptr<LectureEnPieces>(l));
}

void lire_piece(const std::shared_ptr<LectureEnPieces>& l) {
    bool libre = l->pieces->place_libre([l] { plateforme::sur_fil_principal([l] { lire_piece(l); }); });
    if (!libre || l->pieces->abandonne()) return;
    try {
        l->tampon.resize(kTaillePiece);
    } catch (const std::bad_alloc&) {
        sans_memoire(l);
        return;
    }
    lire_suite(l);
}

// Starts taking the body in pieces: the first one is read here, at once (a
// small body is then whole when the call is routed), the rest as it comes.
// Nothing is reserved past a piece, whatever size the page announces.
std::shared_ptr<CorpsEnPieces> lire_corps(WebKitURISchemeRequest* req, std::optional<std::uint64_t> annoncee,
                                          const Repondeur& repondre) {
    auto pieces = std::make_shared<CorpsEnPieces>(kPiecesEnAttente);
    GInputStream* flux = webkit_uri_scheme_request_get_http_body(req);
    if (flux == nullptr) {
        pieces->finir();
        return pieces;
    }
    const std::size_t premiere =
        annoncee ? static_cast<std::size_t>(std::min<std::uint64_t>(*annoncee + 1, kTaillePiece)) : kPremierePiece;
    Octets tampon(premiere);
    std::size_t rempli = 0;
    gssize n = 1;
    while (rempli < tampon.size() &&
           (n = g_input_stream_read(flux, tampon.data() + rempli, tampon.size() - rempli, nullptr, nullptr)) > 0)
        rempli += static_cast<std::size_t>(n);
    tampon.resize(rempli);
    if (!tampon.empty()) pieces->ajouter(std::move(tampon));
    if (n <= 0) {
        g_object_unref(flux);
        pieces->finir();
        return pieces;
    }
    lire_piece(std::make_shared<LectureEnPieces>(req, flux, pieces, repondre));
    return pieces;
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

namespace {

using Horloge = std::chrono::steady_clock;

bool tracer_ipc() {
    static const bool oui = std::getenv("VELQUIN_TRACE_IPC") != nullptr;
    return oui;
}

double us(Horloge::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void traiter(Bureau& b, WebKitURISchemeRequest* req, std::string_view nom_code, Horloge::time_point arrivee) {
    const char* methode = webkit_uri_scheme_request_get_http_method(req);
    if (methode == nullptr || std::string_view(methode) != "POST") {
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
    // WebKit's objects stay on this thread: the body is read here, in
    // pieces as it comes, and the route decides how its row takes it.
    auto attente = std::make_shared<std::shared_ptr<CorpsEnPieces>>();
    Repondeur repondre = [inner = repondeur_pour(req), attente](Reponse r) {
        // Once answered, the rest of the body is not read.
        if (*attente) (*attente)->abandonner();
        inner(std::move(r));
    };
    if (tracer_ipc()) {
        repondre = [inner = std::move(repondre), nom = commande, arrivee](Reponse r) {
            std::fprintf(stderr, "velquin: ipc %s reponse %.0f us\n", nom.c_str(), us(Horloge::now() - arrivee));
            inner(std::move(r));
        };
    }
    try {
        auto pieces = lire_corps(req, taille_annoncee(entetes), repondre);
        *attente = pieces;
        Appel appel{std::move(commande), Requete(type_charge == "brute", std::move(entetes), std::move(pieces)),
                    b.application(), repondre, fenetre->libelle};
        if (tracer_ipc()) {
            // The window's thread: the arrival up to routing, then the row's own time on it.
            appel.sur_fil = [nom = appel.commande, avant = Horloge::now() - arrivee](Horloge::duration d) {
                std::fprintf(stderr, "velquin: ipc %s fil-fenetre %.0f us\n", nom.c_str(), us(avant + d));
            };
        }
        traiter_appel(std::move(appel), b.services());
    } catch (const std::bad_alloc&) {
        repondre(Reponse::echec(kMemoireInsuffisante));
    }
}

}  // namespace

void traiter_ipc(Bureau& b, WebKitURISchemeRequest* req, std::string_view nom_code) {
    const auto arrivee = Horloge::now();
    try {
        traiter(b, req, nom_code, arrivee);
    } catch (const std::bad_alloc&) {
        terminer_requete(req, 400, "text/plain; charset=utf-8", std::string(kMemoireInsuffisante));
    }
}

}  // namespace velquin::bureau
