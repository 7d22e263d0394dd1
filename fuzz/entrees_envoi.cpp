/*
 * Parses the bytes as JSON, reads them as an outgoing message request and builds the message with
 * a fixed sender and the epoch as date. It then walks the built bytes to check that every CR is
 * followed by LF and that no bare LF appears. The byte-range and 998-character line checks apply
 * only when every address and id passes sage. Every built message must end with a closing boundary
 * and have at least one recipient.
 */
#include "entrees_envoi.hpp"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "lib/base/json.hpp"
#include "mail/envoi/envoi.hpp"
#include "mail/envoi/message.hpp"

namespace velquin::fuzz {

namespace {

void verifier(bool condition) {
    if (!condition) std::abort();
}

// A field is sane when it is at most 900 bytes and every byte is below 0x80.
bool sage(std::string_view s) {
    if (s.size() > 900) return false;
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

void message_envoi(const std::uint8_t* octets, std::size_t taille) {
    Json j = Json::parse(octets, octets + taille, nullptr, false);
    if (j.is_discarded()) return;
    auto envoi = mail::lire_envoi(j);
    if (!envoi) return;
    // A missing header counts as the empty string, which is sane.
    bool ascii = sage(envoi->repond_a.value_or("")) && sage(envoi->references.value_or(""));
    for (const auto* liste : {&envoi->a, &envoi->cc})
        for (const auto& e : *liste) ascii = ascii && sage(e);
    auto m = mail::construire_message(std::move(*envoi), "moi@exemple.test", "Moi",
                                      std::chrono::system_clock::time_point{});
    if (!m) return;
    const std::string& o = m->octets;
    std::size_t ligne = 0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(o[i]);
        if (c == '\r') {
            verifier(i + 1 < o.size() && o[i + 1] == '\n');
            // Skips the LF of the pair and resets the line length.
            ++i;
            ligne = 0;
            continue;
        }
        verifier(c != '\n');
        verifier(!ascii || c < 0x80);
        // The counter is only advanced when ascii holds, so lines are measured only for sane
        // inputs.
        verifier(!ascii || ++ligne <= 998);
    }
    verifier(o.ends_with("--\r\n"));
    verifier(!m->destinataires.empty());
}

}  // namespace velquin::fuzz
