/*
 * Turns mail dates into RFC 3339 text. An IMAP internal date is parsed by hand, at fixed field
 * positions, and range-checked; a Date header value is handed to GMime's date decoder. Both paths
 * end in rfc3339, which writes the date's own local time, followed by either "Z" or a signed hh:mm
 * offset.
 */
#include "mail/mime/dates.hpp"

#include <array>
#include <cstdio>

#include "lib/texte/casse.hpp"
#include "mail/mime/gmime.hpp"

namespace velquin::mail::mime {

namespace {

// z_si_nul chooses "Z" for a zero offset; otherwise the sign is written separately from the
// absolute value, so -90 minutes gives a=90, hence "-01:30".
std::string rfc3339(int annee, int mois, int jour, int h, int m, int s, long decalage_minutes, bool z_si_nul) {
    char tampon[64];
    int n = std::snprintf(tampon, sizeof tampon, "%04d-%02d-%02dT%02d:%02d:%02d", annee, mois, jour, h, m, s);
    std::string r(tampon, static_cast<std::size_t>(n));
    if (decalage_minutes == 0 && z_si_nul) return r + "Z";
    char signe = decalage_minutes < 0 ? '-' : '+';
    long a = decalage_minutes < 0 ? -decalage_minutes : decalage_minutes;
    n = std::snprintf(tampon, sizeof tampon, "%c%02ld:%02ld", signe, a / 60, a % 60);
    return r + std::string(tampon, static_cast<std::size_t>(n));
}

// Reads exactly n decimal digits starting at debut; it fails if the field runs past the end or
// holds a non-digit.
bool chiffres(std::string_view s, std::size_t debut, std::size_t n, int& valeur) {
    if (debut + n > s.size()) return false;
    valeur = 0;
    for (std::size_t i = debut; i < debut + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        valeur = valeur * 10 + (s[i] - '0');
    }
    return true;
}

// Gregorian leap rule: 1900 gets 28 days in February, 2000 gets 29. mois must be 1 to 12, which
// the month-name lookup guarantees.
int jours_du_mois(int annee, int mois) {
    static constexpr std::array<int, 12> jours = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool bissextile = (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0;
    return mois == 2 && bissextile ? 29 : jours[static_cast<std::size_t>(mois - 1)];
}

}  // namespace

std::optional<std::string> date_interne_rfc3339(std::string_view d) {
    // date-day-fixed "-" date-month "-" date-year SP time SP zone
    if (!d.empty() && d[0] == ' ') d.remove_prefix(1);
    // The day has one or two digits, so the first dash must be at index 1 or 2; a space-padded "
    // 5-Mar" was already trimmed to "5-Mar".
    std::size_t tiret = d.find('-');
    if (tiret == std::string_view::npos || tiret < 1 || tiret > 2) return std::nullopt;
    int jour, annee, h, m, s, zh, zm;
    if (!chiffres(d, 0, tiret, jour)) return std::nullopt;
    d.remove_prefix(tiret + 1);
    static constexpr std::array<std::string_view, 12> noms = {"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    if (d.size() < 4 || d[3] != '-') return std::nullopt;
    int mois = 0;
    for (std::size_t i = 0; i < noms.size(); ++i)
        if (egal_ascii_sans_casse(d.substr(0, 3), noms[i])) mois = static_cast<int>(i) + 1;
    if (mois == 0) return std::nullopt;
    d.remove_prefix(4);
    // "2026 09:05:07 +0100"
    if (d.size() != 19 || d[4] != ' ' || d[7] != ':' || d[10] != ':' || d[13] != ' ') return std::nullopt;
    // In "2026 09:05:07 +0100" the year sits at 0, the time fields at 5, 8 and 11, and the zone's
    // hours and minutes at 15 and 17; the sign at 14 is checked next.
    if (!chiffres(d, 0, 4, annee) || !chiffres(d, 5, 2, h) || !chiffres(d, 8, 2, m) || !chiffres(d, 11, 2, s) ||
        !chiffres(d, 15, 2, zh) || !chiffres(d, 17, 2, zm))
        return std::nullopt;
    if (d[14] != '+' && d[14] != '-') return std::nullopt;
    // Seconds may reach 60 for a leap second; the day is checked against the month's length, so
    // 29-Feb-2025 is rejected.
    if (jour < 1 || jour > jours_du_mois(annee, mois) || h > 23 || m > 59 || s > 60 || zm > 59) return std::nullopt;
    // "+0130" gives 1*60+30 = 90 minutes.
    long decalage = zh * 60L + zm;
    if (d[14] == '-') decalage = -decalage;
    return rfc3339(annee, mois, jour, h, m, s, decalage, false);
}

std::optional<std::string> date_entete_rfc3339(std::string_view valeur) {
    initialiser_gmime();
    // GMime reads a C string, so only the bytes before any NUL are passed to it.
    std::string c(valeur.substr(0, valeur.find('\0')));
    GDateTime* d = g_mime_utils_header_decode_date(c.c_str());
    if (!d) return std::nullopt;
    // The offset is a GTimeSpan in microseconds; +01:00 is 3600000000 / 60000000 = 60 minutes.
    long decalage = static_cast<long>(g_date_time_get_utc_offset(d) / G_TIME_SPAN_MINUTE);
    std::string r = rfc3339(g_date_time_get_year(d), g_date_time_get_month(d), g_date_time_get_day_of_month(d),
                            g_date_time_get_hour(d), g_date_time_get_minute(d), g_date_time_get_second(d), decalage,
                            true);
    g_date_time_unref(d);
    return r;
}

}  // namespace velquin::mail::mime
