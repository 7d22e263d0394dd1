#pragma once
// An owned file descriptor, closed when it goes.

#include <string>
#include <string_view>
#include <utility>

#include "lib/base/resultat.hpp"

namespace velquin {

class Descripteur {
public:
    Descripteur() = default;
    explicit Descripteur(int fd) : fd_(fd) {}
    ~Descripteur() { fermer(); }
    Descripteur(Descripteur&& autre) noexcept : fd_(std::exchange(autre.fd_, -1)) {}
    Descripteur& operator=(Descripteur&& autre) noexcept {
        if (this != &autre) {
            fermer();
            fd_ = std::exchange(autre.fd_, -1);
        }
        return *this;
    }
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;

    int get() const { return fd_; }
    bool valide() const { return fd_ >= 0; }
    void fermer();

    // A second descriptor on the same file, closed on exec.
    Resultat<Descripteur> dupliquer() const;

private:
    int fd_ = -1;
};

// Writes every byte, retrying interrupted and partial writes.
Resultat<Rien> ecrire_entierement(int fd, std::string_view octets);

// Reads to the end of the file, retrying interrupted reads.
Resultat<std::string> lire_entierement(int fd);

}  // namespace velquin
