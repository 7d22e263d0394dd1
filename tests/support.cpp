/*
 * Implements the helpers declared in support.hpp: a temporary folder made by mkdtemp and removed
 * with its permissions restored, a scoped environment variable, an application that records
 * emitted events, a bridge whose calls block until their answer, and file and shell utilities.
 * ApplicationTest's event list is shared between the threads that emit and the test that reads or
 * waits, so every access takes verrou_ and each push wakes cv_. Pont::appeler hands a command to
 * traiter_appel with a callback that fulfils a promise, then blocks on the matching future.
 */
#include "support.hpp"

#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/pont/commande.hpp"

namespace velquin::test {

DossierTemporaire::DossierTemporaire() {
    // mkdtemp replaces the XXXXXX in place, so the string's buffer is handed over and afterwards
    // holds the real name.
    std::string modele = (std::filesystem::temp_directory_path() / "velquin-test-XXXXXX").string();
    if (::mkdtemp(modele.data()) == nullptr) throw std::runtime_error("mkdtemp");
    chemin_ = modele;
}

DossierTemporaire::~DossierTemporaire() {
    // Error-code overloads throughout, so the destructor does not throw when a folder is already
    // gone or stays unreadable.
    std::error_code ec;
    // Folders a test made unreadable must be writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             chemin_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks are skipped so their targets keep their rights; the owner's rights are added
        // before the iterator moves on, which is when it opens that folder to descend into it.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(chemin_, ec);
}

Variable::Variable(std::string nom, std::optional<std::string> valeur) : nom_(std::move(nom)) {
    // The previous value is saved before any change so the destructor can put it back; a variable
    // that was absent is unset again.
    if (const char* v = std::getenv(nom_.c_str())) ancienne_ = v;
    if (valeur) ::setenv(nom_.c_str(), valeur->c_str(), 1);
    else ::unsetenv(nom_.c_str());
}

Variable::~Variable() {
    if (ancienne_) ::setenv(nom_.c_str(), ancienne_->c_str(), 1);
    else ::unsetenv(nom_.c_str());
}

ApplicationTest::ApplicationTest(std::filesystem::path donnees, std::filesystem::path ressources,
                                 std::shared_ptr<Coffre> coffre)
    : donnees_(std::move(donnees)),
      ressources_(std::move(ressources)),
      coffre_(coffre ? std::move(coffre) : std::make_shared<CoffreMemoire>()) {}

void ApplicationTest::emettre(std::string_view evenement, const JsonOrdonne& charge) {
    {
        std::lock_guard l(verrou_);
        // Stored as compact JSON, the same form emettre_json receives.
        evenements_.push_back({std::string(evenement), json_compact(charge)});
    }
    // Notified after the lock is released; attendre rechecks the whole list on each wake.
    cv_.notify_all();
}

void ApplicationTest::emettre_json(std::string_view evenement, std::string charge_json) {
    {
        std::lock_guard l(verrou_);
        evenements_.push_back({std::string(evenement), std::move(charge_json)});
    }
    cv_.notify_all();
}

std::vector<EvenementRecu> ApplicationTest::evenements() const {
    std::lock_guard l(verrou_);
    // Returns a copy taken under the lock, so the caller can read it while events keep arriving.
    return evenements_;
}

bool ApplicationTest::attendre(const std::string& nom, int secondes) const {
    std::unique_lock l(verrou_);
    // The predicate scans every event received so far, so one emitted before the call returns true
    // at once; false means the delay ended first.
    return cv_.wait_for(l, std::chrono::seconds(secondes), [&] {
        for (const auto& e : evenements_)
            if (e.nom == nom) return true;
        return false;
    });
}

Pont::Pont() : Pont(std::make_shared<ApplicationTest>()) {}
Pont::Pont(std::shared_ptr<ApplicationTest> app) : app_(std::move(app)) {}

Reponse Pont::appeler(const std::string& commande, Charge charge, Entetes entetes) {
    return appeler(commande, Requete{std::move(charge), std::move(entetes)});
}

Reponse Pont::appeler(const std::string& commande, Requete requete) {
    auto promesse = std::make_shared<std::promise<Reponse>>();
    auto futur = promesse->get_future();
    // Shared so every copy of the callback counts into the same total.
    auto reponses = std::make_shared<int>(0);
    Appel appel{commande, std::move(requete), app_,
                [promesse, reponses](Reponse r) {
                    // The first answer fulfils the promise; a second one throws instead of being
                    // lost.
                    if (++*reponses == 1) promesse->set_value(std::move(r));
                    else throw std::logic_error("answered twice");
                }};
    traiter_appel(std::move(appel), services());
    // Blocks until the callback has run, whichever thread runs it.
    return futur.get();
}

Reponse Pont::appeler(const std::string& commande, const Json& charge) {
    return appeler(commande, Charge{charge}, {});
}

Reponse Pont::appeler_brut(const std::string& commande, Octets octets, Entetes entetes) {
    return appeler(commande, Charge{std::move(octets)}, std::move(entetes));
}

std::string lire_tout(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void ecrire_tout(const std::filesystem::path& p, const std::string& contenu) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << contenu;
}

std::uint64_t octets_sous(const std::filesystem::path& dossier) {
    std::uint64_t n = 0;
    std::error_code ec;
    // A missing folder sets the error code, so the loop never runs and the total is 0.
    for (auto it = std::filesystem::recursive_directory_iterator(dossier, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) n += it->file_size();
    return n;
}

std::pair<int, std::string> shell(const std::string& ligne) {
    // Only standard output is read; standard error goes wherever the test process's own goes.
    FILE* p = ::popen(ligne.c_str(), "r");
    if (p == nullptr) return {-1, ""};
    std::string sortie;
    std::array<char, 4096> tampon{};
    std::size_t n;
    while ((n = std::fread(tampon.data(), 1, tampon.size(), p)) > 0) sortie.append(tampon.data(), n);
    int statut = ::pclose(p);
    // -1 when the command did not exit normally, as on a signal, and also when popen fails.
    return {WIFEXITED(statut) ? WEXITSTATUS(statut) : -1, sortie};
}

}  // namespace velquin::test
