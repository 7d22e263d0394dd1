#pragma once
// A value or an error text: how every operation reports failure. Marked
// [[nodiscard]]: a failure is never dropped without a word.

#include <string>
#include <utility>
#include <variant>

namespace velquin {

// The errors a caller tells apart from the others, beside the text the user
// reads; every other error is `autre`.
enum class NatureErreur { autre, ligne_trop_longue, pas_fichier_ordinaire };

struct Erreur {
    std::string texte;
    NatureErreur nature = NatureErreur::autre;
};

inline Erreur erreur(std::string texte, NatureErreur nature = NatureErreur::autre) {
    return Erreur{std::move(texte), nature};
}

// Stands for "nothing" in an answer; written as JSON null.
struct Rien {};

template <class T>
class [[nodiscard]] Resultat {
public:
    Resultat(T valeur) : etat_(std::in_place_index<0>, std::move(valeur)) {}
    Resultat(Erreur e) : etat_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return etat_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& valeur() & { return std::get<0>(etat_); }
    const T& valeur() const& { return std::get<0>(etat_); }
    T&& valeur() && { return std::get<0>(std::move(etat_)); }
    T& operator*() & { return valeur(); }
    const T& operator*() const& { return valeur(); }
    T* operator->() { return &valeur(); }
    const T* operator->() const { return &valeur(); }

    const std::string& texte_erreur() const { return std::get<1>(etat_).texte; }
    NatureErreur nature_erreur() const { return std::get<1>(etat_).nature; }
    Erreur erreur() const { return std::get<1>(etat_); }

private:
    std::variant<T, Erreur> etat_;
};

}  // namespace velquin
