#pragma once
// Conversions between the text and HTML bodies of a mail.

#include <string>
#include <string_view>

namespace velquin::mail::mime {

// Plain text of an HTML body: markup and comments dropped, the content of
// head, style, script and template elements dropped, a line feed for each
// <br> and each </p>, character references decoded (U+FFFD for an invalid
// code point), runs of white space folded into one space.
std::string html_en_texte(std::string_view html);

// "<html><body>", the text with each LF as "<br/>", CR dropped and "<" as
// "&lt;", then "</body></html>".
std::string texte_en_html(std::string_view texte);

}  // namespace velquin::mail::mime
