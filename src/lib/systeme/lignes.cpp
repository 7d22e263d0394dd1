/*
 * Splits a descriptor's bytes into lines through one buffer window [debut_, fin_), which read
 * refills only once it is used up. A line that spans a refill is gathered in reste_. The string
 * overload copies the view the other overload returns.
 */
#include "lib/systeme/lignes.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velquin {

LecteurLignes::Lu LecteurLignes::lire(std::string& ligne) {
    std::string_view vue;
    Lu lu = lire(vue);
    ligne.assign(vue);
    return lu;
}

LecteurLignes::Lu LecteurLignes::lire(std::string_view& ligne) {
    // The previous view may point into reste_, so clearing it ends that view; this is why a view
    // lasts only until the next call.
    reste_.clear();
    for (;;) {
        if (debut_ == fin_) {
            ssize_t n = ::read(fd_, tampon_.get(), kTaille);
            if (n < 0) {
                if (errno == EINTR) continue;
                return Lu::erreur;
            }
            if (n == 0) {
                ligne = reste_;
                // A last line without "\n" is returned as it is; an empty reste_ means a plain
                // end.
                return reste_.empty() ? Lu::fin : Lu::ligne;
            }
            debut_ = 0;
            fin_ = static_cast<std::size_t>(n);
        }
        const char* d = tampon_.get() + debut_;
        const void* saut = std::memchr(d, '\n', fin_ - debut_);
        if (saut != nullptr) {
            std::size_t n = static_cast<const char*>(saut) - d + 1;
            debut_ += n;
            // Example: "ab\ncd" in the buffer gives a view of "ab\n" into the buffer, and debut_
            // moves on by 3.
            if (reste_.empty()) {
                ligne = std::string_view(d, n);
            } else {
                reste_.append(d, n);
                ligne = reste_;
            }
            return Lu::ligne;
        }
        // No newline in the window: all of it joins reste_, and the next pass reads more.
        reste_.append(d, fin_ - debut_);
        debut_ = fin_;
    }
}

void retirer_fin_de_ligne(std::string_view& ligne) {
    if (!ligne.empty() && ligne.back() == '\n') {
        ligne.remove_suffix(1);
        if (!ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);
    }
}

void retirer_fin_de_ligne(std::string& ligne) {
    if (!ligne.empty() && ligne.back() == '\n') {
        ligne.pop_back();
        if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
    }
}

}  // namespace velquin
