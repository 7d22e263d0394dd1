#pragma once
// A row of the table of page calls and the glue that turns an owner
// function (plain values in, a value or an error text out) into a bridge
// operation.

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/pont/arguments.hpp"
#include "lib/pont/corps_en_pieces.hpp"
#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

// Where a row's owner runs: `fenetre` on the thread that delivers the call
// (the window's), `taches` on the runtime's task pool, `reseau` (network
// work) on its blocking pool, so that a slow server never holds a task thread.
enum class Mode { fenetre, taches, reseau };

// The answer of a call, or nullopt when the owner answers later through its
// Rappel (a box that waits for the user).
using Operation = std::function<std::optional<Reponse>(const Contexte&, std::string_view commande)>;

// One thing the page can call: a command, or a plugin operation ("plugin:…")
// that needs one of `permissions` in the calling window's grants.
struct Commande {
    std::string_view nom;
    Mode mode;
    Operation operation;
    std::vector<std::string_view> permissions = {};
    // A raw-body row whose owner reads the body's pieces as they arrive
    // (Requete::pieces) rather than the body whole.
    bool corps_en_pieces = false;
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

// How an owner that answers later hands over its result, once, from any thread.
template <class T>
using Rappel = std::function<void(Resultat<T>)>;

namespace detail {

// Pulls the arguments described by `args` in order and stops at the first failure.
template <class... A>
Resultat<std::tuple<typename A::Type...>> tirer_arguments(const Contexte& ctx, std::string_view commande,
                                                          const A&... args) {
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
    if (echec) return erreur(std::move(*echec));
    return std::apply([](auto&... v) { return std::tuple<typename A::Type...>(std::move(*v)...); }, valeurs);
}

}  // namespace detail

// Pulls the arguments described by `args`, then calls `f` with the context
// or the application (when it takes one) and the values; its Resultat is the
// answer.
template <class F, class... A>
Operation operation(F f, A... args) {
    return [f, args...](const Contexte& ctx, std::string_view commande) -> std::optional<Reponse> {
        try {
            auto valeurs = detail::tirer_arguments(ctx, commande, args...);
            if (!valeurs) return Reponse::echec(valeurs.texte_erreur());
            return std::apply(
                [&](auto&... v) {
                    if constexpr (std::is_invocable_v<F, const Contexte&, typename A::Type...>)
                        return repondre(f(ctx, std::move(v)...));
                    else if constexpr (std::is_invocable_v<F, Application&, typename A::Type...>)
                        return repondre(f(ctx.application, std::move(v)...));
                    else
                        return repondre(f(std::move(v)...));
                },
                *valeurs);
        } catch (const std::bad_alloc&) {
            return Reponse::echec(kMemoireInsuffisante);
        } catch (const std::exception& e) {
            return Reponse::echec(e.what());
        }
    };
}

// As `operation`, for an owner that answers later: `f(ctx, rappel, values…)`
// returns at once and calls `rappel` with its Resultat<T> when it has one.
template <class T, class F, class... A>
Operation operation_differee(F f, A... args) {
    return [f, args...](const Contexte& ctx, std::string_view commande) -> std::optional<Reponse> {
        try {
            auto valeurs = detail::tirer_arguments(ctx, commande, args...);
            if (!valeurs) return Reponse::echec(valeurs.texte_erreur());
            Rappel<T> rappel = [repondeur = ctx.repondeur ? *ctx.repondeur : Repondeur()](Resultat<T> r) {
                if (repondeur) repondeur(repondre(std::move(r)));
            };
            std::apply([&](auto&... v) { f(ctx, rappel, std::move(v)...); }, *valeurs);
        } catch (const std::bad_alloc&) {
            return Reponse::echec(kMemoireInsuffisante);
        } catch (const std::exception& e) {
            return Reponse::echec(e.what());
        }
        return std::nullopt;
    };
}

// A raw-body command: it receives the request and reads its own headers.
template <class F>
Operation operation_brute(F f) {
    return [f](const Contexte& ctx, std::string_view) -> std::optional<Reponse> {
        try {
            return repondre(f(ctx));
        } catch (const std::bad_alloc&) {
            return Reponse::echec(kMemoireInsuffisante);
        } catch (const std::exception& e) {
            return Reponse::echec(e.what());
        }
    };
}

}  // namespace velquin
