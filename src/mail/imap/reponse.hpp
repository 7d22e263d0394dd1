#pragma once
// Parsed IMAP server responses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::mail::imap {

// What a value of a response is; a literal too long to keep was dropped
// unread (`ecarte`) and only its size is left.
enum class TypeValeur { atome, nombre, chaine, litteral, ecarte, nil, liste };

// One value of a response: atom, number, quoted string, literal, NIL or a
// parenthesised list. Strings and literals hold their raw bytes.
struct Valeur {
    TypeValeur type = TypeValeur::nil;
    std::string texte;            // atom, number as written, string or literal bytes
    std::uint64_t nombre = 0;     // nombre, and the size of an ecarte literal
    std::vector<Valeur> liste;    // liste only

    bool est_nil() const { return type == TypeValeur::nil; }
    bool est_liste() const { return type == TypeValeur::liste; }
    // A string, a literal or an atom (a NIL has none).
    bool est_texte() const {
        return type == TypeValeur::chaine || type == TypeValeur::litteral || type == TypeValeur::atome ||
               type == TypeValeur::nombre;
    }
    // The bytes of a string, literal, atom or number; nullopt for NIL and lists.
    std::optional<std::string_view> en_texte() const;
    // A number, or an atom/string made only of digits.
    std::optional<std::uint64_t> en_nombre() const;
};

// One address of an envelope (RFC 3501 address structure).
struct Adresse {
    std::optional<std::string> nom;    // display name (raw, may hold encoded words)
    std::optional<std::string> route;
    std::optional<std::string> partie_locale;  // a group start when hote is absent
    std::optional<std::string> hote;
};

// The ENVELOPE of a FETCH response. Absent lists (NIL) are nullopt.
struct Enveloppe {
    std::optional<std::string> date;
    std::optional<std::string> sujet;
    std::optional<std::vector<Adresse>> de, expediteur, repondre_a, a, cc, cci;
    std::optional<std::string> en_reponse_a;
    std::optional<std::string> message_id;
};

// One folder of a LIST response.
struct DossierListe {
    std::vector<std::string> attributs;   // as sent, e.g. "\HasNoChildren"
    std::optional<std::string> separateur;
    std::string nom;                      // as sent (not decoded from modified UTF-7)
};

// An untagged response ("* …"), a tagged one ("a1 OK …") or a continuation ("+ …").
enum class TypeReponse { non_etiquetee, etiquetee, suite };

struct Reponse {
    TypeReponse type = TypeReponse::non_etiquetee;
    std::string etiquette;                 // tagged responses
    std::optional<std::uint32_t> numero;   // "* 12 FETCH", "* 5 EXISTS"
    std::string nom;                       // upper-cased: "FETCH", "LIST", "OK", "EXISTS"...
    std::vector<Valeur> donnees;           // values after the name
    std::vector<std::uint32_t> nombres;    // SEARCH numbers
    std::string code;                      // response code of a status: "UIDVALIDITY 3857529045"
    std::string texte;                     // human text of a status or continuation

    // FETCH attributes, found by name without regard to case. "BODY[]" also
    // matches what a server answers for BODY.PEEK[].
    const Valeur* attribut(std::string_view nom) const;
    std::optional<std::uint32_t> uid() const;
    std::optional<std::uint64_t> taille() const;             // RFC822.SIZE
    std::optional<std::vector<std::string>> drapeaux() const; // FLAGS
    std::optional<std::string> date_interne() const;          // INTERNALDATE, as sent
    std::optional<Enveloppe> enveloppe() const;               // ENVELOPE
    // The first whole-message body (BODY[], BODY.PEEK[] or RFC822) that
    // carries data (a string, a literal or a dropped literal); nullptr when
    // there is none. The other form lets an owner move the bytes out.
    const Valeur* corps_entier() const;
    Valeur* corps_entier();

    // LIST / LSUB data; nullopt for other responses or a malformed one.
    std::optional<DossierListe> dossier() const;
    // SEARCH numbers, in the order sent (empty for other responses).
    std::vector<std::uint32_t> recherche() const;
    // A number inside the response code, e.g. code_nombre("UIDNEXT").
    std::optional<std::uint32_t> code_nombre(std::string_view cle) const;
};

}  // namespace velquin::mail::imap
