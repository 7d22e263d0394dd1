#pragma once
// Internal to mail/mime: GMime set-up and ownership helpers. Only the files
// of this folder include it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gmime/gmime.h>

namespace velquin::mail::mime {

// g_mime_init() once for the whole process, whichever thread comes first.
void initialiser_gmime();

struct LibererObjet {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using Objet = std::unique_ptr<T, LibererObjet>;

struct LibererTexte {
    void operator()(char* p) const { g_free(p); }
};
using TexteG = std::unique_ptr<char, LibererTexte>;

// A parsed message and the memory stream its parts point into.
struct MessageGMime {
    Objet<GMimeStream> flux;
    Objet<GMimeMessage> message;  // null when GMime finds no message
};

// Parses message bytes.
MessageGMime analyser_message(std::string_view octets);
// The same, the bytes released once copied into GMime's stream.
MessageGMime analyser_message_libere(std::string octets);

// The bytes a memory stream (or a part of one) spans in its whole buffer;
// nullopt for any other stream.
std::optional<std::string_view> etendue_flux(GMimeStream* flux);

// The last header of that name (case-insensitive) in a header list.
GMimeHeader* dernier_entete(GMimeObject* objet, const char* nom);

// A C string from GMime as valid UTF-8 ("" for null).
std::string texte_utf8(const char* s);

// Everything a stream holds.
std::string contenu_flux(GMimeStreamMem* flux);

}  // namespace velquin::mail::mime
