// HTML to text and text to HTML.

#include <gtest/gtest.h>

#include "mail/mime/html.hpp"

namespace velquin::mail::mime {
namespace {

// Each case pairs an HTML input with the exact text html_en_texte must return: block and break
// tags become newlines, runs of whitespace collapse, head, style, script and template contents and
// comments vanish, and a '>' inside a quoted attribute does not end the tag.
TEST(HtmlEnTexte, Table) {
    struct Cas {
        const char* html;
        const char* texte;
    };
    // Each of "&#0;", "&#xD800;" and "&#99999999;" must become U+FFFD: NUL, a surrogate and a
    // value past U+10FFFF. Unknown entities, a bare '&' and "&amp" without its ';' stay as
    // written.
    const Cas liste[] = {
        {"<p>a</p><p>b</p>", "a\nb"},
        {"un<br>deux<BR/>trois<br />", "un\ndeux\ntrois"},
        {"  beaucoup \n\t d'espaces  ", "beaucoup d'espaces"},
        {"<HEAD><title>t</title></HEAD>corps", "corps"},
        {"<style type=\"text/css\">a>b{}</style>x<SCRIPT>if (a<b) {}</script>y", "xy"},
        {"a<!-- <p>cache</p> -->b", "ab"},
        {"<a href=\"x>y\">lien</a>", "lien"},
        {"&lt;&gt;&amp;&quot;&apos;&eacute;&Eacute;&hellip;", "<>&\"'éÉ…"},
        {"&#65;&#x42;&#X43;&#0;&#xD800;&#99999999;", "ABC\ufffd\ufffd\ufffd"},
        {"&inconnu; & &amp", "&inconnu; & &amp"},
        {"a < b", "a < b"},
        {"<template><p>non</p></template>oui", "oui"},
        {"<p>sans fin", "sans fin"},
        {"<script>jamais fermé", ""},
    };
    // The input is streamed on failure so the failing case can be told apart.
    for (const Cas& c : liste) EXPECT_EQ(html_en_texte(c.html), c.texte) << c.html;
}

// The output is wrapped in html and body, LF and CRLF each give one <br/>, and '<' is escaped
// while '>', '&' and '"' pass through unchanged.
TEST(TexteEnHtml, LineFeedsCarriageReturnsAndLessThan) {
    EXPECT_EQ(texte_en_html("x\ny"), "<html><body>x<br/>y</body></html>");
    EXPECT_EQ(texte_en_html("a<b"), "<html><body>a&lt;b</body></html>");
    EXPECT_EQ(texte_en_html("a\r\n>&\"b"), "<html><body>a<br/>>&\"b</body></html>");
    EXPECT_EQ(texte_en_html(""), "<html><body></body></html>");
}

}  // namespace
}  // namespace velquin::mail::mime
