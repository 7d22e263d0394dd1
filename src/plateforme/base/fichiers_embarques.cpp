/*
 * Serves the embedded interface files: maps a request path to a table entry, picks a content type
 * from the path's extension and restores the entry's bytes. chercher_fichier normalises the path
 * and tries several candidate names through trouver, a binary search that depends on the generated
 * table being sorted by path. Any path that matches nothing resolves to /index.html. decompresser
 * then turns the chosen entry into bytes, either inflating brotli data or copying stored bytes,
 * and checks the size.
 */
#include "plateforme/base/fichiers_embarques.hpp"
#include "lib/texte/casse.hpp"
#include "lib/texte/pourcent.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velquin::plateforme {

namespace {

const FichierEmbarque* trouver(std::span<const FichierEmbarque> table, std::string_view chemin) {
    // The comparator orders by string_view operator<, so the table must be sorted the same way
    // (plain byte order) or lookups miss.
    auto it = std::lower_bound(table.begin(), table.end(), chemin,
                               [](const FichierEmbarque& f, std::string_view c) { return f.chemin < c; });
    // lower_bound yields the first entry not less than the path; the equality test rejects a mere
    // neighbour.
    return it != table.end() && it->chemin == chemin ? &*it : nullptr;
}

}  // namespace

const FichierEmbarque* chercher_fichier(std::span<const FichierEmbarque> table, std::string_view chemin_demande) {
    std::string_view brut = chemin_demande;
    // Only one trailing slash is removed: "/a//" becomes "/a/" and then tries "/a/", "/a/.html"
    // and "/a//index.html".
    if (!brut.empty() && brut.back() == '/') brut.remove_suffix(1);
    std::string chemin = decoder_pourcents(brut);
    // "/" and "" both end up here after the slash is stripped.
    if (chemin.empty()) return trouver(table, "/index.html");
    // A request such as "about" is looked up as "/about".
    if (chemin.front() != '/') chemin.insert(chemin.begin(), '/');
    // For "/docs" the candidates are "/docs", "/docs.html" and "/docs/index.html", first match
    // wins.
    for (const auto& essai : {chemin, chemin + ".html", chemin + "/index.html"})
        if (const auto* f = trouver(table, essai)) return f;
    // Unknown paths fall back to the index page, so the result is null only when the table has no
    // /index.html.
    return trouver(table, "/index.html");
}

std::string_view type_contenu(std::string_view chemin) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> types{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/vnd.microsoft.icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
        {".mp4", "video/mp4"},
        {".webm", "video/webm"},
    }};
    // The extension counts only when the last dot comes after the last slash: "/a.b/c" has none
    // and gets application/octet-stream.
    auto point = chemin.rfind('.');
    auto barre = chemin.rfind('/');
    if (point != std::string_view::npos && (barre == std::string_view::npos || point > barre)) {
        // Matching is case-insensitive and exact: "/LOGO.PNG" gives image/png, and ".woff" never
        // matches ".woff2".
        const std::string ext = minuscules_ascii(chemin.substr(point));
        for (const auto& [e, t] : types)
            if (e == ext) return t;
    }
    return "application/octet-stream";
}

std::optional<std::vector<std::uint8_t>> decompresser(const FichierEmbarque& f) {
    std::vector<std::uint8_t> sortie(f.taille);
    std::size_t taille = f.taille;
    // An empty file returns an empty vector without reading the data, whatever its brotli flag.
    if (f.taille == 0) return sortie;
    if (!f.brotli) {
        // A stored entry must have equal compressed and plain sizes, or it is treated as corrupt.
        if (f.taille_compressee != f.taille) return std::nullopt;
        std::copy(f.compresse, f.compresse + f.taille, sortie.begin());
        return sortie;
    }
    // taille goes in as the buffer size and comes back as the bytes written; output that would
    // overflow fails, and shorter output is rejected by the size check.
    if (BrotliDecoderDecompress(f.taille_compressee, f.compresse, &taille, sortie.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
        taille != f.taille)
        return std::nullopt;
    return sortie;
}

}  // namespace velquin::plateforme
