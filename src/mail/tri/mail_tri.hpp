#pragma once
// One batch entry built from an analysed mail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mail/tri/lot.hpp"

namespace velquin::mail::mime {
struct MailAnalyse;
}

namespace velquin::mail::tri {

// Sender, subject, Date (else the server's internal date), cut text, JSON-LD
// blocks of the HTML bodies, up to five calendar texts, and the attachments
// with the invoice candidates' content.
MailTri construire_mail_tri(std::uint32_t uid, const mime::MailAnalyse& mail,
                            std::optional<std::string_view> date_interne);

// The entry of a mail too big to fetch: its UID and nothing else.
MailTri mail_trop_gros(std::uint32_t uid);

}  // namespace velquin::mail::tri
