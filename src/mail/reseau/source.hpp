#pragma once
// Where the protocol readers take their bytes from: whole lines and counted
// runs of bytes. The network connection is one; a text in memory is another
// (tests and fuzzing).

#include <cstddef>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"

namespace velquin::mail::reseau {

class Source {
public:
    virtual ~Source() = default;
    // Appends the next line to `dest`, without its LF nor the CR before it.
    // A line longer than `max` bytes is an error.
    virtual Resultat<Rien> ligne(std::string& dest, std::size_t max) = 0;
    // Appends exactly `n` bytes to `dest`.
    virtual Resultat<Rien> octets(std::string& dest, std::size_t n) = 0;
};

// Text of the end of the bytes (the peer closed the connection).
inline constexpr std::string_view kFinDeFlux = "Connection Lost";
// "Line longer than {max} bytes", of kind ligne_trop_longue.
Erreur ligne_trop_longue(std::size_t max);

// A source over bytes held in memory; its end reads as kFinDeFlux.
class SourceMemoire final : public Source {
public:
    explicit SourceMemoire(std::string_view octets) : reste_(octets) {}
    Resultat<Rien> ligne(std::string& dest, std::size_t max) override;
    Resultat<Rien> octets(std::string& dest, std::size_t n) override;
    bool vide() const { return reste_.empty(); }

private:
    std::string_view reste_;
};

}  // namespace velquin::mail::reseau
