/*
 * Runs the IMAP and SMTP fuzz checks on raw bytes served from memory. Each entry point loops over
 * a protocol reader on one shared SourceMemoire, so each reply starts where the previous one
 * stopped, until the reader fails. It then checks an invariant that holds for any input: IMAP
 * quoting refuses line breaks, and the SMTP DATA body is the same whether it is built whole or
 * sent in pieces. Any broken invariant aborts through verifier.
 */
#include "entrees.hpp"

#include <cstdlib>
#include <string_view>

#include "mail/imap/chaine.hpp"
#include "mail/imap/lecteur.hpp"
#include "mail/smtp/data.hpp"
#include "mail/smtp/reponse.hpp"

namespace velquin::fuzz {

namespace {

void verifier(bool condition) {
    if (!condition) std::abort();
}

// Small cap so that the fuzzer also walks the size checks.
constexpr std::size_t kTailleMax = 1 << 20;

}  // namespace

void imap_reponse(const std::uint8_t* octets, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    mail::reseau::SourceMemoire source(texte);
    // The cap of 10,000 responses bounds the loop even if the reader succeeds without consuming
    // input.
    for (int i = 0; i < 10'000; ++i) {
        auto r = mail::imap::lire_reponse(source, kTailleMax);
        if (!r) break;
        const auto& rep = *r;
        (void)rep.uid();
        (void)rep.taille();
        (void)rep.drapeaux();
        (void)rep.date_interne();
        (void)rep.enveloppe();
        (void)rep.corps_entier();
        (void)rep.dossier();
        (void)rep.recherche();
        (void)rep.code_nombre("UIDVALIDITY");
        // A tagged response must end with one of the three status names; untagged ones are not
        // checked.
        verifier(rep.type != mail::imap::TypeReponse::etiquetee ||
                 rep.nom == "OK" || rep.nom == "NO" || rep.nom == "BAD");
    }
    auto q = mail::imap::chaine_imap(texte);
    // Quoting must succeed exactly when the text holds neither CR nor LF.
    verifier(q.ok() == (texte.find_first_of("\r\n") == std::string_view::npos));
}

void smtp_reponse(const std::uint8_t* octets, std::size_t taille) {
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    mail::reseau::SourceMemoire source(texte);
    for (int i = 0; i < 10'000; ++i) {
        auto r = mail::smtp::lire_reponse(source);
        if (!r) break;
        verifier(r->code >= 200 && r->code <= 599 && !r->lignes.empty());
    }
    const std::string data = mail::smtp::corps_data(texte);
    // Sent in small pieces, the same bytes.
    std::string morceaux;
    (void)mail::smtp::ecrire_data(texte, 7, [&](std::string_view m) -> Resultat<Rien> {
        morceaux.append(m);
        return Rien{};
    });
    verifier(morceaux == data);
    // The body must end with the terminating ".\r\n", even for empty input.
    verifier(data.size() >= 3 && data.compare(data.size() - 3, 3, ".\r\n") == 0);
    // Every line ends with CRLF; no line but the last is a lone ".".
    std::size_t debut = 0;
    while (debut < data.size()) {
        const auto fin = data.find("\r\n", debut);
        verifier(fin != std::string::npos);
        const std::string_view ligne(data.data() + debut, fin - debut);
        verifier(ligne.find_first_of("\r\n") == std::string_view::npos);
        // A lone "." is allowed only as the final line; anywhere else it would end the DATA early.
        if (fin + 2 < data.size()) verifier(ligne != ".");
        debut = fin + 2;
    }
}

}  // namespace velquin::fuzz
