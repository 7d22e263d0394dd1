// The page's calls: POST velquin://localhost/__ipc__/<name>, with a JSON or
// raw body, from the window's local content; the bridge answers them from
// the table of page calls.

#include "plateforme/bureau/transport_ipc.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "lib/pont/corps_en_pieces.hpp"
#include "lib/pont/entetes.hpp"
#include "lib/pont/gestionnaire.hpp"
#include "lib/base/pages_enormes.hpp"
#include "lib/texte/pourcent.hpp"
#include "plateforme/base/corps_json.hpp"
#include "plateforme/base/fil_principal.hpp"
#include "plateforme/bureau/bureau.hpp"
#include "plateforme/bureau/reponse_schema.hpp"

namespace velquin::bureau {

namespace {

// Bodies up to this size are parsed on the window's thread when no call
// waits ahead of them; larger ones on the parsing thread.
constexpr std::size_t kCorpsAnalyseSurPlace = 256 * 1024;
// A size announced by the page is trusted up to this much.
constexpr std::uint64_t kTailleAnnonceeMax = std::uint64_t{4} << 30;

// The body's size as announced: the page's own header, else Content-Length.
std::optional<std::uint64_t> taille_annoncee(const Entetes& entetes) {
    for (const char* nom : {"Velquin-Taille", "Content-Length"}) {
        const std::string* v = chercher_entete(entetes, nom);
        if (v == nullptr || v->empty()) continue;
        char* fin = nullptr;
        errno = 0;
        unsigned long long n = std::strtoull(v->c_str(), &fin, 10);
        if (errno == 0 && *fin == '\0' && n <= kTailleAnnonceeMax) return n;
    }
    return std::nullopt;
}

// Reads the whole body once, into a buffer of the announced size when there
// is one (one byte more tells a longer body, which then keeps growing). The
// buffer keeps the JSON reader's spare bytes past the body, and a large one
// takes huge pages before it is first written.
Octets lire_corps(WebKitURISchemeRequest* req, std::optional<std::uint64_t> taille) {
    Octets corps;
    GInputStream* flux = webkit_uri_scheme_request_get_http_body(req);
    if (flux == nullptr) return corps;
    const std::size_t initiale = taille ? static_cast<std::size_t>(*taille) + 1 : 65536;
    corps.reserve(initiale + plateforme::kRembourrageCorps);
    conseiller_pages_enormes(corps.data(), corps.capacity());
    corps.resize(initiale);
    std::size_t total = 0;
    for (;;) {
        if (total == corps.size()) corps.resize(corps.size() + std::max<std::size_t>(corps.size() / 2, 65536));
        gssize n = g_input_stream_read(flux, corps.data() + total, corps.size() - total, nullptr, nullptr);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    corps.resize(total);
    if (corps.capacity() - total < plateforme::kRembourrageCorps) corps.reserve(total + plateforme::kRembourrageCorps);
    g_object_unref(flux);
    return corps;
}

// A body read in pieces for a row that takes it so: the reads run one after
// another from the window's main loop, and pause while the owner has
// kPiecesEnAttente pieces waiting.
constexpr std::size_t kTaillePiece = std::size_t{1} << 20;
constexpr std::size_t kPiecesEnAttente = 8;

struct LectureEnPieces {
    WebKitURISchemeRequest* requete;
    GInputStream* flux;
    std::shared_ptr<CorpsEnPieces> pieces;
    Octets tampon;  // the piece being filled: its first `rempli` bytes are read
    std::size_t rempli = 0;

    LectureEnPieces(WebKitURISchemeRequest* r, GInputStream* f, std::shared_ptr<CorpsEnPieces> p)
        : requete(static_cast<WebKitURISchemeRequest*>(g_object_ref(r))), flux(f), pieces(std::move(p)) {}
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
    l->tampon.resize(kTaillePiece);
    lire_suite(l);
}

std::shared_ptr<CorpsEnPieces> lire_en_pieces(WebKitURISchemeRequest* req) {
    auto pieces = std::make_shared<CorpsEnPieces>(kPiecesEnAttente);
    GInputStream* flux = webkit_uri_scheme_request_get_http_body(req);
    if (flux == nullptr) pieces->finir();
    else lire_piece(std::make_shared<LectureEnPieces>(req, flux, pieces));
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

// One call between its arrival on the window's thread and its dispatch there.
struct AppelRecu {
    Bureau* bureau = nullptr;
    WebKitURISchemeRequest* requete = nullptr;  // a reference held until dispatch
    std::string commande;
    Entetes entetes;
    bool brute = false;
    Octets corps;
    std::shared_ptr<CorpsEnPieces> pieces;  // the body, for a row that takes it in pieces
    std::optional<Charge> charge;  // empty: a JSON body that could not be read
    Repondeur repondre;
    Horloge::time_point arrivee;
    Horloge::duration sur_fil{};  // time spent on the window's thread

    AppelRecu() = default;
    AppelRecu(const AppelRecu&) = delete;
    AppelRecu& operator=(const AppelRecu&) = delete;
    ~AppelRecu() {
        if (requete != nullptr) g_object_unref(requete);
    }
};

// Calls wait here, in order, while their bodies are parsed on one thread of
// their own; each comes back to the window's thread in the same order, so
// synchronous commands still run in the order of their calls.
class FileAnalyse {
public:
    ~FileAnalyse() {
        {
            std::lock_guard l(verrou_);
            fin_ = true;
        }
        cv_.notify_all();
        if (fil_.joinable()) fil_.join();
    }

    void poster(std::function<void()> travail) {
        {
            std::lock_guard l(verrou_);
            if (!fil_.joinable()) fil_ = std::thread([this] { boucle(); });
            file_.push_back(std::move(travail));
        }
        cv_.notify_one();
    }

private:
    void boucle() {
        for (;;) {
            std::function<void()> travail;
            {
                std::unique_lock l(verrou_);
                cv_.wait(l, [&] { return fin_ || !file_.empty(); });
                if (file_.empty()) return;
                travail = std::move(file_.front());
                file_.pop_front();
            }
            travail();
        }
    }

    std::mutex verrou_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> file_;
    bool fin_ = false;
    std::thread fil_;
};

FileAnalyse& file_analyse() {
    static FileAnalyse file;
    return file;
}

// Calls handed to the parsing thread and not yet dispatched (window's thread only).
std::size_t en_attente = 0;

bool tracer_ipc() {
    static const bool oui = std::getenv("VELQUIN_TRACE_IPC") != nullptr;
    return oui;
}

double us(Horloge::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void analyser(AppelRecu& a) {
    if (a.brute) {
        a.charge = Charge(std::move(a.corps));
        return;
    }
    if (auto j = plateforme::lire_corps_json(a.corps)) a.charge = Charge(std::move(*j));
    Octets().swap(a.corps);
}

// The call's dispatch, on the window's thread, once its arguments are ready.
void distribuer(AppelRecu& a) {
    Bureau& b = *a.bureau;
    const std::string& commande = a.commande;
    Repondeur& repondre = a.repondre;
    Fenetre* fenetre = b.fenetre_de(webkit_uri_scheme_request_get_web_view(a.requete));
    if (fenetre == nullptr) {
        repondre(Reponse::echec("Appel de " + commande + " refusé : origine non autorisée"));
        return;
    }
    if (!a.charge) {
        repondre(Reponse::echec("Corps JSON illisible"));
        return;
    }
    Charge& charge = *a.charge;

    traiter_appel(Appel{commande, Requete{std::move(charge), std::move(a.entetes), std::move(a.pieces)}, b.application(), repondre,
                        fenetre->libelle},
                  b.services());
}

void distribuer_et_tracer(AppelRecu& a) {
    auto debut = Horloge::now();
    distribuer(a);
    a.sur_fil += Horloge::now() - debut;
    if (tracer_ipc())
        std::fprintf(stderr, "velquin: ipc %s fil-fenetre %.0f us\n", a.commande.c_str(), us(a.sur_fil));
}

}  // namespace

void traiter_ipc(Bureau& b, WebKitURISchemeRequest* req, std::string_view nom_code) {
    const auto arrivee = Horloge::now();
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
    // WebKit's objects stay on this thread: the body is taken here, whole,
    // or in pieces as it comes for a row that takes it so.
    const Commande* ligne = b.services().table->trouver(commande);
    std::shared_ptr<CorpsEnPieces> pieces;
    Octets corps;
    if (type_charge == "brute" && ligne != nullptr && ligne->corps_en_pieces) pieces = lire_en_pieces(req);
    else corps = lire_corps(req, taille_annoncee(entetes));
    auto a = std::make_shared<AppelRecu>();
    a->bureau = &b;
    a->requete = static_cast<WebKitURISchemeRequest*>(g_object_ref(req));
    a->commande = std::move(commande);
    a->entetes = std::move(entetes);
    a->brute = type_charge == "brute";
    a->corps = std::move(corps);
    a->repondre = repondeur_pour(req);
    if (pieces) {
        // Once answered, the rest of the body is not read.
        a->repondre = [inner = std::move(a->repondre), pieces](Reponse r) {
            pieces->abandonner();
            inner(std::move(r));
        };
        a->pieces = std::move(pieces);
    }
    a->arrivee = arrivee;
    if (tracer_ipc()) {
        a->repondre = [inner = std::move(a->repondre), nom = a->commande, arrivee](Reponse r) {
            std::fprintf(stderr, "velquin: ipc %s reponse %.0f us\n", nom.c_str(), us(Horloge::now() - arrivee));
            inner(std::move(r));
        };
    }

    if (en_attente == 0 && (a->brute || a->corps.size() <= kCorpsAnalyseSurPlace)) {
        analyser(*a);
        a->sur_fil = Horloge::now() - arrivee;
        distribuer_et_tracer(*a);
        return;
    }
    a->sur_fil = Horloge::now() - arrivee;
    ++en_attente;
    file_analyse().poster([a] {
        analyser(*a);
        plateforme::sur_fil_principal([a] {
            --en_attente;
            distribuer_et_tracer(*a);
        });
    });
}

}  // namespace velquin::bureau
