#pragma once
// Reads a pipe line by line through one 8192-byte buffer; a line may be
// longer than the buffer.

#include <memory>
#include <string>
#include <string_view>

namespace velquin {

class LecteurLignes {
public:
    static constexpr std::size_t kTaille = 8192;

    explicit LecteurLignes(int fd) : fd_(fd), tampon_(new char[kTaille]) {}

    enum class Lu { ligne, fin, erreur };

    // The bytes up to and including the next "\n", or up to the end of the
    // output for a last line without one.
    Lu lire(std::string& ligne);

    // The same line as a view, valid until the next call: into the buffer
    // when the line lies whole in it, else into a kept collection string.
    Lu lire(std::string_view& ligne);

private:
    int fd_;
    std::string reste_;
    std::unique_ptr<char[]> tampon_;
    std::size_t debut_ = 0, fin_ = 0;
};

// Removes one trailing "\n", then one "\r" before it.
void retirer_fin_de_ligne(std::string& ligne);
void retirer_fin_de_ligne(std::string_view& ligne);

}  // namespace velquin
