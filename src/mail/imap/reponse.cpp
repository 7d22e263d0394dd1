/*
 * Typed accessors over a parsed IMAP response. Values convert themselves to text or numbers. FETCH
 * attributes are found by scanning the name/value pairs of the first data list, and the envelope,
 * folder, search and code helpers are built on these conversions. Each accessor checks the
 * response name first and gives nullopt, nullptr or an empty vector for other kinds or malformed
 * data.
 */
#include "mail/imap/reponse.hpp"

#include <limits>
#include <utility>

#include "lib/texte/casse.hpp"

namespace velquin::mail::imap {

namespace {

std::optional<std::string> texte_ou_nil(const Valeur& v) {
    if (auto t = v.en_texte()) return std::string(*t);
    return std::nullopt;
}

std::optional<std::vector<Adresse>> adresses(const Valeur& v) {
    if (!v.est_liste()) return std::nullopt;
    std::vector<Adresse> r;
    for (const Valeur& a : v.liste) {
        // An address entry that is not a list of at least four items is skipped rather than
        // voiding the whole field.
        if (!a.est_liste() || a.liste.size() < 4) continue;
        r.push_back(Adresse{texte_ou_nil(a.liste[0]), texte_ou_nil(a.liste[1]), texte_ou_nil(a.liste[2]),
                            texte_ou_nil(a.liste[3])});
    }
    return r;
}

std::optional<std::uint32_t> en_u32(const Valeur* v) {
    if (!v) return std::nullopt;
    auto n = v->en_nombre();
    // A value above the uint32 maximum gives nullopt instead of being truncated, so an oversized
    // UID never wraps to a small one.
    if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

}  // namespace

std::optional<std::string_view> Valeur::en_texte() const {
    if (est_texte()) return std::string_view(texte);
    return std::nullopt;
}

std::optional<std::uint64_t> Valeur::en_nombre() const {
    if (type == TypeValeur::nombre) return nombre;
    if (type != TypeValeur::atome && type != TypeValeur::chaine) return std::nullopt;
    // The uint64 maximum has 20 digits, so longer text is refused at once; 20-digit text still
    // goes through the overflow check.
    if (texte.empty() || texte.size() > 20) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : texte) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying: with n = 1844674407370955161 and d = 6, (max - 6) / 10 =
        // 1844674407370955160 < n, so the result is nullopt.
        if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

const Valeur* Reponse::attribut(std::string_view cle) const {
    if (nom != "FETCH" || donnees.empty() || !donnees[0].est_liste()) return nullptr;
    const auto& l = donnees[0].liste;
    const bool corps_entier = egal_ascii_sans_casse(cle, "BODY[]");
    // Names and values alternate; a trailing name without a value is ignored, and names that are
    // not atoms are skipped.
    for (std::size_t i = 0; i + 1 < l.size(); i += 2) {
        if (l[i].type != TypeValeur::atome) continue;
        // A request for BODY[] also accepts a BODY.PEEK[] key; the first matching pair in the list
        // wins.
        if (egal_ascii_sans_casse(l[i].texte, cle) ||
            (corps_entier && egal_ascii_sans_casse(l[i].texte, "BODY.PEEK[]")))
            return &l[i + 1];
    }
    return nullptr;
}

std::optional<std::uint32_t> Reponse::uid() const { return en_u32(attribut("UID")); }

std::optional<std::uint64_t> Reponse::taille() const {
    const Valeur* v = attribut("RFC822.SIZE");
    if (!v) return std::nullopt;
    return v->en_nombre();
}

std::optional<std::vector<std::string>> Reponse::drapeaux() const {
    const Valeur* v = attribut("FLAGS");
    if (!v || !v->est_liste()) return std::nullopt;
    std::vector<std::string> r;
    for (const Valeur& d : v->liste)
        if (auto t = d.en_texte()) r.emplace_back(*t);
    return r;
}

std::optional<std::string> Reponse::date_interne() const {
    const Valeur* v = attribut("INTERNALDATE");
    if (!v) return std::nullopt;
    return texte_ou_nil(*v);
}

std::optional<Enveloppe> Reponse::enveloppe() const {
    const Valeur* v = attribut("ENVELOPE");
    if (!v || !v->est_liste() || v->liste.size() < 10) return std::nullopt;
    const auto& l = v->liste;
    Enveloppe e;
    e.date = texte_ou_nil(l[0]);
    e.sujet = texte_ou_nil(l[1]);
    e.de = adresses(l[2]);
    e.expediteur = adresses(l[3]);
    e.repondre_a = adresses(l[4]);
    e.a = adresses(l[5]);
    e.cc = adresses(l[6]);
    e.cci = adresses(l[7]);
    e.en_reponse_a = texte_ou_nil(l[8]);
    e.message_id = texte_ou_nil(l[9]);
    return e;
}

const Valeur* Reponse::corps_entier() const {
    if (nom != "FETCH" || donnees.empty() || !donnees[0].est_liste()) return nullptr;
    const auto& l = donnees[0].liste;
    for (std::size_t i = 0; i + 1 < l.size(); i += 2) {
        if (l[i].type != TypeValeur::atome) continue;
        const std::string& n = l[i].texte;
        if (!egal_ascii_sans_casse(n, "BODY[]") && !egal_ascii_sans_casse(n, "BODY.PEEK[]") && !egal_ascii_sans_casse(n, "RFC822"))
            continue;
        const Valeur& v = l[i + 1];
        // A body of another type, such as NIL, is passed over and the scan continues with later
        // pairs.
        if (v.type == TypeValeur::chaine || v.type == TypeValeur::litteral ||
            v.type == TypeValeur::ecarte)
            return &v;
    }
    return nullptr;
}

// The cast only removes the const that the const call added, since this overload runs on a
// non-const object.
Valeur* Reponse::corps_entier() { return const_cast<Valeur*>(std::as_const(*this).corps_entier()); }

std::optional<DossierListe> Reponse::dossier() const {
    // Attributes, separator and name are all needed. A name that is NIL or a list voids the whole
    // folder, while a NIL separator is kept as nullopt.
    if ((nom != "LIST" && nom != "LSUB") || donnees.size() < 3 || !donnees[0].est_liste()) return std::nullopt;
    DossierListe d;
    for (const Valeur& a : donnees[0].liste)
        if (auto t = a.en_texte()) d.attributs.emplace_back(*t);
    d.separateur = texte_ou_nil(donnees[1]);
    auto n = donnees[2].en_texte();
    if (!n) return std::nullopt;
    d.nom = std::string(*n);
    return d;
}

std::vector<std::uint32_t> Reponse::recherche() const {
    if (nom != "SEARCH") return {};
    // The numbers the reader stored apart come first, then any data values that read as 32-bit
    // numbers.
    std::vector<std::uint32_t> r = nombres;
    for (const Valeur& v : donnees)
        if (auto n = en_u32(&v)) r.push_back(*n);
    return r;
}

std::optional<std::uint32_t> Reponse::code_nombre(std::string_view cle) const {
    const auto espace = code.find(' ');
    // Only the first word of the code is compared with cle, so code_nombre("UIDNEXT") on "UIDNEXT
    // 42" reads 42; any later words are ignored.
    if (espace == std::string::npos || !egal_ascii_sans_casse(std::string_view(code).substr(0, espace), cle))
        return std::nullopt;
    std::string_view reste = std::string_view(code).substr(espace + 1);
    const auto fin = reste.find(' ');
    if (fin != std::string_view::npos) reste = reste.substr(0, fin);
    // Wrapping the word as an atom makes en_u32 apply the same digit and range checks as for data
    // values.
    Valeur v;
    v.type = TypeValeur::atome;
    v.texte = std::string(reste);
    return en_u32(&v);
}

}  // namespace velquin::mail::imap
