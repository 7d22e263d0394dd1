#pragma once
// SEARCH: the criteria we send and the UIDs found.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"
#include "mail/imap/client.hpp"

namespace velquin::mail::imap {

// A criterion that matches nothing.
inline constexpr std::string_view kCritereAucun = "SINCE 1-Jan-2100";

// "UID {premier}:*".
std::string critere_uids_depuis(std::uint32_t premier);

// "SINCE {date}" when the date holds only ASCII letters, digits and "-";
// nullopt otherwise.
std::optional<std::string> critere_depuis_date(std::string_view date);

// "OR OR SUBJECT "{t}" FROM "{t}" TO "{t}"": the text loses its double
// quotes, CRs and LFs, and its backslashes are doubled.
std::string critere_texte(std::string_view texte);

// Gathers the hits of SEARCH responses; repeats count once.
class Trouvailles {
public:
    void recueillir(const Reponse& reponse);
    // The distinct UIDs, ascending.
    std::vector<std::uint32_t> finir() &&;

private:
    void tasser();
    std::vector<std::uint32_t> uids_;
    std::size_t tasses_ = 0;
};

// "UID SEARCH {critere}": the distinct UIDs found, ascending.
Resultat<std::vector<std::uint32_t>> rechercher(Client& client, std::string_view critere);

}  // namespace velquin::mail::imap
