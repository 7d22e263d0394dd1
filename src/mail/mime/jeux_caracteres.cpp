/*
 * Maps a declared charset label to a decoder and turns bytes into UTF-8. A label is trimmed,
 * lowered in ASCII and looked up in a static table of WHATWG labels keyed to iconv names. UTF-8,
 * windows-1252 and ISO-2022-JP are decoded here and other names go to iconv. A name iconv rejects
 * falls back to reading the bytes as UTF-8 when they are valid, else as windows-1252. The table
 * and its index are built once, on first use.
 */
#include "mail/mime/jeux_caracteres.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include <iconv.h>

#include "lib/texte/casse.hpp"
#include "lib/texte/utf8.hpp"
#include "mail/mime/iso2022jp.hpp"

namespace velquin::mail::mime {

namespace {

struct Codage {
    const char* iconv;
    // Labels are stored in lower case because lookups lower the query before matching.
    std::vector<const char*> etiquettes;
};

// The encodings and labels of the WHATWG Encoding Standard, each with the
// name iconv gives the same encoding. The standard reads the ISO-2022
// Korean and Chinese labels and HZ as a replacement decoder; mail in them
// is real, so iconv reads them.
const std::vector<Codage>& codages() {
    static const std::vector<Codage> table{
        {"UTF-8", {"unicode-1-1-utf-8", "utf-8", "utf8"}},
        {"IBM866", {"866", "cp866", "csibm866", "ibm866"}},
        {"ISO-8859-2",
         {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
          "latin2"}},
        {"ISO-8859-3",
         {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
          "latin3"}},
        {"ISO-8859-4",
         {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
          "latin4"}},
        {"ISO-8859-5",
         {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
          "iso_8859-5:1988"}},
        {"ISO-8859-6",
         {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
          "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
        {"ISO-8859-7",
         {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
          "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
        {"ISO-8859-8",
         {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
          "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual", "csiso88598i", "iso-8859-8-i", "logical"}},
        {"ISO-8859-10", {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
        {"ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
        {"ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
        {"ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
        {"ISO-8859-16", {"iso-8859-16"}},
        {"KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
        {"KOI8-RU", {"koi8-u"}},
        {"MACINTOSH", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
        {"CP874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
        {"CP1250", {"cp1250", "windows-1250", "x-cp1250"}},
        {"CP1251", {"cp1251", "windows-1251", "x-cp1251"}},
        {"WINDOWS-1252",
         {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
          "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
          "x-cp1252",
          // Written by mailers, not in the standard.
          "latin-1", "win-1252"}},
        {"CP1253", {"cp1253", "windows-1253", "x-cp1253"}},
        {"CP1254",
         {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
          "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
        {"CP1255", {"cp1255", "windows-1255", "x-cp1255"}},
        {"CP1256", {"cp1256", "windows-1256", "x-cp1256"}},
        {"CP1257", {"cp1257", "windows-1257", "x-cp1257"}},
        {"CP1258", {"cp1258", "windows-1258", "x-cp1258"}},
        {"MAC-CYRILLIC", {"x-mac-cyrillic", "x-mac-ukrainian"}},
        {"GBK",
         {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
        {"GB18030", {"gb18030"}},
        {"BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
        {"EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
        {"ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
        {"CP932",
         {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
        {"CP949",
         {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
          "ksc5601", "ksc_5601", "windows-949"}},
        {"ISO-2022-KR", {"csiso2022kr", "iso-2022-kr"}},
        {"ISO-2022-CN", {"iso-2022-cn"}},
        {"ISO-2022-CN-EXT", {"iso-2022-cn-ext"}},
        {"HZ", {"hz-gb-2312"}},
        {"UTF-16BE", {"utf-16be"}},
        {"UTF-16LE", {"utf-16", "utf-16le"}},
    };
    return table;
}

const std::unordered_map<std::string_view, std::string_view>& index_etiquettes() {
    static const auto index = [] {
        std::unordered_map<std::string_view, std::string_view> r;
        // The views point into string literals that live for the whole program. If a label were
        // listed twice, emplace would keep its first entry.
        for (const Codage& c : codages())
            for (const char* e : c.etiquettes) r.emplace(e, c.iconv);
        return r;
    }();
    return index;
}

// windows-1252 as the standard reads it: 0x80 to 0x9F through this table,
// every other byte as the code point of its value.
constexpr std::array<std::uint16_t, 32> kC1_1252{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string depuis_1252(std::string_view octets) {
    std::string r;
    // The reserve adds an eighth for bytes of 0x80 and above, which take two or three UTF-8 bytes.
    r.reserve(octets.size() + octets.size() / 8);
    for (unsigned char c : octets) {
        if (c < 0x80) r += static_cast<char>(c);
        else ajouter_point_code(r, c < 0xA0 ? kC1_1252[c - 0x80] : c);
    }
    return r;
}

std::string utf8_ou_1252(std::string_view octets) {
    // Valid UTF-8 is returned unchanged. A single invalid byte sends the whole text to
    // windows-1252, where every byte has a code point.
    if (utf8_valide(octets)) return std::string(octets);
    return depuis_1252(octets);
}

// Through iconv; an invalid or cut sequence gives U+FFFD for its first byte
// and the reading goes on after it. nullopt when iconv does not know `nom`.
std::optional<std::string> par_iconv(std::string_view octets, const std::string& nom) {
    iconv_t cd = iconv_open("UTF-8", nom.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string r;
    // The output starts with three bytes per input byte plus slack. agrandir doubles the buffer
    // and rebinds sortie and place, because resize may move the data.
    r.resize(octets.size() * 3 + 16);
    char* entree = const_cast<char*>(octets.data());
    std::size_t reste = octets.size();
    char* sortie = r.data();
    std::size_t place = r.size();
    auto agrandir = [&] {
        std::size_t ecrit = static_cast<std::size_t>(sortie - r.data());
        r.resize(r.size() * 2 + 16);
        sortie = r.data() + ecrit;
        place = r.size() - ecrit;
    };
    while (reste > 0) {
        // A successful return means the whole input was consumed.
        if (iconv(cd, &entree, &reste, &sortie, &place) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            agrandir();
            continue;
        }
        // EILSEQ or EINVAL: one byte replaced, the state reset.
        if (place < 3) agrandir();
        std::memcpy(sortie, "\xEF\xBF\xBD", 3);
        sortie += 3;
        place -= 3;
        ++entree;
        --reste;
        // The conversion state is reset so that stateful encodings resume from their initial state
        // after the skipped byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // A flush with null input writes any final reset sequence. It repeats only while iconv reports
    // that the buffer is too small.
    while (true) {
        if (place < 16) agrandir();
        if (iconv(cd, nullptr, nullptr, &sortie, &place) != static_cast<std::size_t>(-1) || errno != E2BIG) break;
    }
    iconv_close(cd);
    r.resize(static_cast<std::size_t>(sortie - r.data()));
    // The iconv output is checked again and repaired if it is not valid UTF-8.
    if (!utf8_valide(r)) return utf8_remplacer(r);
    return r;
}

}  // namespace

std::string_view nom_iconv(std::string_view etiquette) {
    std::string bas = minuscules_ascii(std::string(rogner(etiquette)));
    auto it = index_etiquettes().find(bas);
    return it == index_etiquettes().end() ? std::string_view() : it->second;
}

std::string vers_utf8(std::string_view octets, std::string_view etiquette) {
    std::string bas = minuscules_ascii(std::string(rogner(etiquette)));
    // No label, ascii and us-ascii bypass the table, where the ascii labels point to windows-1252,
    // and take the UTF-8-or-1252 guess instead.
    if (bas.empty() || bas == "ascii" || bas == "us-ascii") return utf8_ou_1252(octets);
    std::string_view nom = nom_iconv(bas);
    // These three names are decoded here rather than by iconv: UTF-8 with replacement,
    // windows-1252 by the table above, and ISO-2022-JP by the state-machine decoder.
    if (nom == "UTF-8") return utf8_remplacer(octets);
    if (nom == "WINDOWS-1252") return depuis_1252(octets);
    if (nom == "ISO-2022-JP") return iso2022jp_vers_utf8(octets);
    if (!nom.empty()) {
        if (auto r = par_iconv(octets, std::string(nom))) return std::move(*r);
        // A table name that iconv cannot open falls back to the same guess as no label.
        return utf8_ou_1252(octets);
    }
    // Outside the table: iconv's own names (cp850, utf-7...).
    if (auto r = par_iconv(octets, bas)) return std::move(*r);
    return utf8_ou_1252(octets);
}

}  // namespace velquin::mail::mime
