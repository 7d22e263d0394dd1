#pragma once
// A file written through an 8,192-byte buffer, seekable (the zip writer goes
// back to fill in each entry's sizes), handed to minizip as its file functions.

#include <minizip/ioapi.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

class FichierTamponne {
public:
    static constexpr std::size_t kCapacite = 8192;

    // Takes ownership of an open file descriptor.
    explicit FichierTamponne(int fd);
    ~FichierTamponne();
    FichierTamponne(const FichierTamponne&) = delete;
    FichierTamponne& operator=(const FichierTamponne&) = delete;

    bool ecrire(const void* octets, std::size_t n);
    bool vider();
    bool positionner(std::uint64_t position);
    // Reads back bytes already written (the buffer is flushed first).
    bool lire_a(std::uint64_t position, void* octets, std::size_t n);
    std::uint64_t position() const { return debut_tampon_ + tampon_.size(); }
    // Flushes and closes; false (with the error recorded) when either fails.
    bool fermer();

    // While ignored, writes succeed without reaching the file (disposal).
    void ignorer() { ignore_ = true; }

    // errno of the last failure since `oublier_erreur`, 0 when none.
    int derniere_erreur() const { return derniere_erreur_; }
    void oublier_erreur() { derniere_erreur_ = 0; }
    // The text of the first write that lost bytes: the file has a hole.
    const std::optional<std::string>& dommage() const { return dommage_; }

    // minizip's file functions over this object.
    zlib_filefunc64_def fonctions();

private:
    bool ecrire_a(const std::uint8_t* p, std::size_t n, std::uint64_t position);
    void echec(int numero);

    int fd_;
    std::vector<std::uint8_t> tampon_;
    std::uint64_t debut_tampon_ = 0;
    bool ignore_ = false;
    int derniere_erreur_ = 0;
    std::optional<std::string> dommage_;
};

}  // namespace velquin
