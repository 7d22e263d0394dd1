#pragma once
// Reads a pipe line by line through one 8192-byte buffer; a line may be
// longer than the buffer.

#include <memory>
#include <string>

namespace velquin {

class LecteurLignes {
public:
    static constexpr std::size_t kTaille = 8192;

    explicit LecteurLignes(int fd) : fd_(fd), tampon_(new char[kTaille]) {}

    enum class Lu { ligne, fin, erreur };

    // The bytes up to and including the next "\n", or up to the end of the
    // output for a last line without one.
    Lu lire(std::string& ligne);

private:
    int fd_;
    std::unique_ptr<char[]> tampon_;
    std::size_t debut_ = 0, fin_ = 0;
};

// Removes one trailing "\n", then one "\r" before it.
void retirer_fin_de_ligne(std::string& ligne);

}  // namespace velquin
