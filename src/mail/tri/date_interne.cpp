/*
 * Turns an IMAP INTERNALDATE text such as "3-Mar-2026 09:05:07 +0100" into RFC 3339 text. Lecteur
 * is a cursor over the input: the parser consumes day, month, year, time and offset strictly in
 * order, and the first mismatch ends with nothing. Only after the whole text has matched are the
 * values range-checked, using the month lengths and the leap-year rule. The result is then written
 * with snprintf.
 */
#include "mail/tri/date_interne.hpp"

#include <array>
#include <cstdio>

namespace velquin::mail::tri {

namespace {

class Lecteur {
public:
    explicit Lecteur(std::string_view s) : s_(s) {}

    // Reads digits greedily, up to `max` of them, accumulating their value. Returns whether at
    // least `min` were read; on failure the cursor has still moved past the digits it read.
    bool nombre(std::size_t min, std::size_t max, int& v) {
        std::size_t n = 0;
        v = 0;
        while (n < max && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
            v = v * 10 + (s_[i_] - '0');
            ++i_;
            ++n;
        }
        return n >= min;
    }
    bool caractere(char c) {
        if (i_ >= s_.size() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    void espaces() {
        while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    }
    // Returns an empty view without moving when fewer than n bytes remain; mois then answers 0 for
    // it.
    std::string_view prendre(std::size_t n) {
        if (i_ + n > s_.size()) return {};
        auto r = s_.substr(i_, n);
        i_ += n;
        return r;
    }
    bool fin() const { return i_ == s_.size(); }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

int mois(std::string_view m) {
    static constexpr std::array<std::string_view, 12> noms = {"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    if (m.size() != 3) return 0;
    char bas[3];
    // ORing 0x20 folds ASCII upper case to lower, so "Mar", "MAR" and "mar" all give 3.
    for (int k = 0; k < 3; ++k) bas[k] = static_cast<char>(m[k] | 0x20);
    for (std::size_t k = 0; k < noms.size(); ++k)
        if (std::string_view(bas, 3) == noms[k]) return static_cast<int>(k) + 1;
    return 0;
}

int jours_du_mois(int a, int m) {
    static constexpr int jours[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year but 1900 is not; 2024 is.
    bool bissextile = (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
    // m always comes from mois and has been checked non-zero, so m - 1 stays within 0..11.
    return m == 2 && bissextile ? 29 : jours[m - 1];
}

}  // namespace

std::optional<std::string> date_interne_rfc3339(std::string_view date) {
    Lecteur l(date);
    int j, a, h, mi, se, zh, zm;
    // Leading spaces are what allow a space-padded day such as " 3-Mar-2026".
    l.espaces();
    if (!l.nombre(1, 2, j) || !l.caractere('-')) return std::nullopt;
    int m = mois(l.prendre(3));
    if (m == 0 || !l.caractere('-') || !l.nombre(4, 4, a) || !l.caractere(' ')) return std::nullopt;
    if (!l.nombre(2, 2, h) || !l.caractere(':') || !l.nombre(2, 2, mi) || !l.caractere(':') || !l.nombre(2, 2, se) ||
        !l.caractere(' '))
        return std::nullopt;
    char signe = '+';
    if (l.caractere('-')) signe = '-';
    else if (!l.caractere('+')) return std::nullopt;
    // With "+0100", zh reads "01" and zm reads "00"; fin() rejects any trailing text.
    if (!l.nombre(2, 2, zh) || !l.nombre(2, 2, zm) || !l.fin()) return std::nullopt;
    // A second of 60 is accepted for leap seconds. "29-Feb-2025" fails here because 2025 has 28
    // days in February; the hour of the offset is not bounded beyond its two digits.
    if (j < 1 || j > jours_du_mois(a, m) || h > 23 || mi > 59 || se > 60 || zm > 59) return std::nullopt;
    // "-0000" is written "+00:00", so UTC always has a plus sign.
    if (zh == 0 && zm == 0) signe = '+';
    char tampon[96];
    // For a=2026, m=3, j=3, h=9, mi=5, se=7 and offset +0100, this gives
    // "2026-03-03T09:05:07+01:00".
    std::snprintf(tampon, sizeof tampon, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", a, m, j, h, mi, se, signe, zh, zm);
    return std::string(tampon);
}

}  // namespace velquin::mail::tri
