/*
 * Parses a JSON body straight from its pieces, without joining them first. `Source` walks the
 * bytes across pieces fetched on demand. `Curseur` wraps it as an input iterator for the library's
 * SAX parser. `Constructeur` builds the value from the parser's events, keeping a stack of open
 * containers. Parse failure, excess nesting or a library exception give `kCorpsIllisible`;
 * allocation failure gives `kMemoireInsuffisante`.
 */
#include "lib/pont/corps_json.hpp"

#include <cstddef>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace velquin {

namespace {

// The body's bytes one at a time across its pieces, for the JSON library's
// reader; the end is an iterator without a source.
class Source {
public:
    explicit Source(const std::function<std::span<const std::uint8_t>()>& suivant) : suivant_(suivant) {}

    // True once every piece is read.
    bool epuise() {
        // Fetches pieces until one has an unread byte; the first empty piece marks the end for
        // good.
        while (i_ == piece_.size()) {
            if (fini_) return true;
            piece_ = suivant_();
            i_ = 0;
            if (piece_.empty()) fini_ = true;
        }
        return false;
    }
    char courant() const { return static_cast<char>(piece_[i_]); }
    void avancer() { ++i_; }

private:
    // Only a reference is kept: the function must outlive the `Source`, as it does while both live
    // inside one `lire_corps_json` call.
    const std::function<std::span<const std::uint8_t>()>& suivant_;
    std::span<const std::uint8_t> piece_;
    std::size_t i_ = 0;
    bool fini_ = false;
};

struct Curseur {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Source* source = nullptr;

    char operator*() const { return source->courant(); }
    Curseur& operator++() {
        source->avancer();
        return *this;
    }
    Curseur operator++(int) {
        Curseur c = *this;
        source->avancer();
        return c;
    }
    // A default cursor, with no source, is the end. Equality only compares "at end", so a live
    // cursor equals the end once its source is spent. Comparing may fetch the next piece.
    bool au_bout() const { return source == nullptr || source->epuise(); }
    friend bool operator==(const Curseur& a, const Curseur& b) { return a.au_bout() == b.au_bout(); }
};

// Builds the value as the library's own reader would (the last of two equal
// keys wins), moving strings out of the reader rather than copying them, and
// stops past kProfondeurCorpsMax open arrays and objects.
class Constructeur {
public:
    Json racine;

    bool null() { return placer(nullptr); }
    bool boolean(bool v) { return placer(v); }
    bool number_integer(Json::number_integer_t v) { return placer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return placer(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return placer(v); }
    // The reader's string buffer is moved into the value, not copied.
    bool string(std::string& v) { return placer(std::move(v)); }
    bool binary(Json::binary_t& v) { return placer(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return ouvrir(Json::object()); }
    bool key(std::string& cle) {
        // `operator[]` makes the key or reuses an existing one, so a repeated key's later value
        // overwrites the earlier one. The next value event writes through `cle_`.
        cle_ = &pile_.back()->get_ref<Json::object_t&>()[std::move(cle)];
        return true;
    }
    bool end_object() {
        // The closed container already sits in its parent, so popping is all that is needed.
        pile_.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return ouvrir(Json::array()); }
    bool end_array() {
        pile_.pop_back();
        return true;
    }
    // Returning false makes `sax_parse` return false, which becomes `kCorpsIllisible`.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    template <class V>
    Json* poser(V&& v) {
        // With no open container, the value, scalar or container, becomes the root.
        if (pile_.empty()) {
            racine = Json(std::forward<V>(v));
            return &racine;
        }
        Json& haut = *pile_.back();
        if (haut.is_array()) {
            auto& tableau = haut.get_ref<Json::array_t&>();
            // Pointers kept in `pile_` into a parent array stay valid: nothing is appended to that
            // array until its open child is closed and popped.
            tableau.emplace_back(std::forward<V>(v));
            return &tableau.back();
        }
        *cle_ = Json(std::forward<V>(v));
        return cle_;
    }
    template <class V>
    bool placer(V&& v) {
        poser(std::forward<V>(v));
        return true;
    }
    bool ouvrir(Json vide) {
        // For example, with 128 containers open, the next start returns false and the whole parse
        // fails.
        if (pile_.size() >= static_cast<std::size_t>(kProfondeurCorpsMax)) return false;
        pile_.push_back(poser(std::move(vide)));
        return true;
    }

    std::vector<Json*> pile_;
    Json* cle_ = nullptr;
};

}  // namespace

Resultat<Json> lire_corps_json(const std::function<std::span<const std::uint8_t>()>& suivant) {
    try {
        Source source(suivant);
        // Checked before parsing, so an empty body, or only empty pieces, gives an empty object
        // instead of a parse error.
        if (source.epuise()) return Json::object();
        Constructeur constructeur;
        if (!Json::sax_parse(Curseur{&source}, Curseur{}, &constructeur)) return erreur(kCorpsIllisible);
        return std::move(constructeur.racine);
    } catch (const std::bad_alloc&) {
        return erreur(kMemoireInsuffisante);
    } catch (const Json::exception&) {
        return erreur(kCorpsIllisible);
    }
}

Resultat<Json> lire_corps_json(std::span<const std::uint8_t> corps) {
    bool donne = false;
    // Hands out the whole span once, then an empty one to mark the end.
    return lire_corps_json([&]() -> std::span<const std::uint8_t> {
        if (donne) return {};
        donne = true;
        return corps;
    });
}

}  // namespace velquin
