#pragma once
// The whole-message body of a FETCH response.

#include <string>

#include "mail/imap/reponse.hpp"

namespace velquin::mail {

// The first whole-message body (BODY[], BODY.PEEK[] or RFC822) of a FETCH
// response that carries data (a string or a literal); nullptr when it has none.
const std::string* corps_entier(const imap::Reponse& reponse);

}  // namespace velquin::mail
