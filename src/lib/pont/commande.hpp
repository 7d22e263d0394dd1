#pragma once
// A row of the command table and the glue that turns an owner operation
// (plain values in, a value or an error text out) into a bridge operation.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lib/pont/arguments.hpp"
#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

enum class Mode { sync, async };

using Operation = std::function<Reponse(const Contexte&, std::string_view commande)>;

struct Commande {
    std::string_view nom;
    Mode mode;
    Operation executer;
};

inline void to_json(JsonOrdonne& j, const Rien&) { j = nullptr; }

template <class T>
Reponse repondre(Resultat<T> r) {
    if (!r) return Reponse::echec(r.texte_erreur());
    if constexpr (std::is_same_v<T, JsonTexte>) {
        return Reponse::valeur(std::move(std::move(r).valeur().texte));
    } else {
        JsonOrdonne j = std::move(r).valeur();
        return Reponse::valeur(json_compact(j));
    }
}

// Pulls the arguments described by `args` in order, stops at the first
// failure, then calls `f` with the context (when it takes it) and the values.
template <class F, class... A>
Operation operation(F f, A... args) {
    return [f, args...](const Contexte& ctx, std::string_view commande) -> Reponse {
        std::tuple<std::optional<typename A::Type>...> valeurs;
        std::optional<std::string> echec;
        auto tirer_tous = [&]<std::size_t... I>(std::index_sequence<I...>) {
            [[maybe_unused]] auto un = [&](const auto& a, auto& emplacement) {
                if (echec) return;
                auto r = arg::tirer(a, commande, ctx.requete);
                if (!r) echec = r.texte_erreur();
                else emplacement.emplace(std::move(r).valeur());
            };
            (un(args, std::get<I>(valeurs)), ...);
        };
        tirer_tous(std::index_sequence_for<A...>{});
        if (echec) return Reponse::echec(*echec);
        try {
            return std::apply(
                [&](auto&... v) {
                    if constexpr (std::is_invocable_v<F, const Contexte&, typename A::Type...>)
                        return repondre(f(ctx, std::move(*v)...));
                    else
                        return repondre(f(std::move(*v)...));
                },
                valeurs);
        } catch (const std::exception& e) {
            return Reponse::echec(e.what());
        }
    };
}

// A raw-body command: it receives the request and reads its own headers.
template <class F>
Operation operation_brute(F f) {
    return [f](const Contexte& ctx, std::string_view) -> Reponse {
        try {
            return repondre(f(ctx));
        } catch (const std::exception& e) {
            return Reponse::echec(e.what());
        }
    };
}

}  // namespace velquin
