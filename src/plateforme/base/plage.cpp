/*
 * Reads a single byte range from a Range header and clamps it to the file's size.
 */
#include "plateforme/base/plage.hpp"

#include <algorithm>

namespace velquin::plateforme {

namespace {

std::optional<std::int64_t> nombre(std::string_view t) {
    // At most 18 digits keeps the value below the int64 limit.
    if (t.empty() || t.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::optional<Plage> lire_plage(std::string_view v, std::int64_t taille) {
    if (taille <= 0) return std::nullopt;
    if (!v.starts_with("bytes=") || v.find(',') != std::string_view::npos) return std::nullopt;
    v.remove_prefix(6);
    auto tiret = v.find('-');
    if (tiret == std::string_view::npos) return std::nullopt;
    auto a = nombre(v.substr(0, tiret)), b = nombre(v.substr(tiret + 1));
    // A suffix range counts from the end: "bytes=-500" in a 200-byte file gives max(0, -300) = 0,
    // so {0, 199}.
    if (!a && b) return Plage{std::max<std::int64_t>(0, taille - *b), taille - 1};
    if (!a || *a >= taille) return std::nullopt;
    // "bytes=10-999" in a 100-byte file gives {10, 99}.
    std::int64_t fin = b ? std::min(*b, taille - 1) : taille - 1;
    if (fin < *a) return std::nullopt;
    return Plage{*a, fin};
}

}  // namespace velquin::plateforme
