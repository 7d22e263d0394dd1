#pragma once
// FETCH: list rows, announced sizes and whole bodies. Each form keeps only the
// answers of what it asked for (the requested positions or UIDs, once each);
// anything else the server sends is dropped as it arrives.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/base/resultat.hpp"
#include "mail/imap/client.hpp"

namespace velquin::mail::imap {

// "FETCH {bas}:{haut} (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)": the
// first row of each position of the range, in the order received.
Resultat<std::vector<Reponse>> lignes_positions(Client& client, std::uint32_t bas, std::uint32_t haut);

// "UID FETCH {uids} (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)": the first
// row of each of these UIDs, in the order received.
Resultat<std::vector<Reponse>> lignes_uids(Client& client, std::span<const std::uint32_t> uids);

// "UID FETCH {uids} (UID RFC822.SIZE)": the announced size of each of these
// UIDs that the server answered (0 when its row has none).
Resultat<std::map<std::uint32_t, std::uint64_t>> tailles(Client& client, std::span<const std::uint32_t> uids);

// "UID FETCH {uid} BODY.PEEK[]": the whole body, or nullopt when no answer
// for this mail carries one. The first body received is the one kept.
Resultat<std::optional<std::string>> corps(Client& client, std::uint32_t uid);

// One body of corps_par_lot, valid during the call that receives it.
struct CorpsRecu {
    std::uint32_t uid = 0;
    const std::string* octets = nullptr;  // nullptr: longer than allowed, dropped unread
    std::optional<std::string> date_interne;
};

// "UID FETCH {uids} (UID INTERNALDATE BODY.PEEK[])": hands each body of these
// UIDs to `recevoir` as it arrives, once per UID, then frees it. A body longer
// than `taille_max` bytes, whatever size was announced, is read and dropped.
Resultat<Rien> corps_par_lot(Client& client, std::span<const std::uint32_t> uids, std::size_t taille_max,
                             const std::function<void(const CorpsRecu&)>& recevoir);

}  // namespace velquin::mail::imap
