/*
 * Builds the whole DATA body as one string, turning each CR, LF or CRLF into CRLF and doubling a
 * dot that opens a line.
 */
#include "mail/smtp/data.hpp"

namespace velquin::mail::smtp {

std::string corps_data(std::string_view message) {
    std::string r;
    r.reserve(message.size() + message.size() / 50 + 8);
    bool debut_ligne = true;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\r' || c == '\n') {
            // For example, "a\r\n.b" becomes "a\r\n..b\r\n.\r\n", and a lone CR in "a\rb" becomes
            // "a\r\nb".
            if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
            r.append("\r\n");
            debut_ligne = true;
            continue;
        }
        if (debut_ligne && c == '.') r.push_back('.');
        r.push_back(c);
        debut_ligne = false;
    }
    if (!debut_ligne) r.append("\r\n");
    r.append(".\r\n");
    return r;
}

}  // namespace velquin::mail::smtp
