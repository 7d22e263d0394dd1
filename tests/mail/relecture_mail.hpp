#pragma once
// Reading an outgoing message back with two independent readers, GMime and
// Python's email package, into one common form for comparisons.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin::test::mail {

using Adresse = std::pair<std::string, std::string>;  // display name, address

struct PartieRelue {
    std::string type;                 // "text/plain"
    std::optional<std::string> nom;   // the attachment's file name, decoded
    std::string transfert;            // Content-Transfer-Encoding
    std::string octets;               // decoded content
};

struct MailRelu {
    std::vector<std::string> entetes;  // top-level header names, in order
    std::vector<Adresse> from, to, cc;
    std::string sujet;
    std::optional<std::string> in_reply_to, references;
    std::string type;
    std::vector<PartieRelue> parties;
    std::vector<std::string> defauts;  // Python's defects (empty for GMime)
};

MailRelu relire_gmime(const std::string& octets);
MailRelu relire_python(const std::string& octets);

}  // namespace velquin::test::mail
