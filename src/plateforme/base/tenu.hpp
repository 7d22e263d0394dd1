#pragma once
// Owning GObject references and GLib allocations: the holder releases what
// it holds with the function its type names, once, when it goes.

#include <gio/gio.h>

#include <utility>

namespace velquin::plateforme {

template <class T, auto Liberer>
class Tenu {
public:
    Tenu() = default;
    // Takes over a reference or allocation the caller owns (null is fine).
    explicit Tenu(T* p) : p_(p) {}
    ~Tenu() { reset(); }
    Tenu(Tenu&& autre) noexcept : p_(std::exchange(autre.p_, nullptr)) {}
    Tenu& operator=(Tenu&& autre) noexcept {
        if (this != &autre) reset(std::exchange(autre.p_, nullptr));
        return *this;
    }
    Tenu(const Tenu&) = delete;
    Tenu& operator=(const Tenu&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    void reset(T* p = nullptr) {
        if (p_ != nullptr) Liberer(p_);
        p_ = p;
    }
    // For out-parameters (`GError**`): what was held is released first.
    T** adresse() {
        reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

template <class T>
using ObjetG = Tenu<T, &g_object_unref>;
using ErreurG = Tenu<GError, &g_error_free>;
using TexteG = Tenu<gchar, &g_free>;
using VariantG = Tenu<GVariant, &g_variant_unref>;
using OctetsG = Tenu<GBytes, &g_bytes_unref>;

}  // namespace velquin::plateforme
