#pragma once
// Limits of a sorting batch.

#include <cstddef>
#include <cstdint>

namespace velquin::mail::tri {

// Mails per batch.
inline constexpr std::uint32_t LOT_MAX = 100;
// Largest mail fetched (30 MiB); larger ones are listed as too big.
inline constexpr std::uint64_t TAILLE_MAX_MAIL = 31'457'280;
// Bytes of body text kept per mail.
inline constexpr std::size_t TEXTE_MAX_TRI = 40'000;

// Bodies are fetched this many at a time.
inline constexpr std::size_t kTrancheCorps = 10;
// Characters of the body text read by the keyword scan.
inline constexpr std::size_t kMotsClesCaracteres = 6'000;
// Largest attachment whose content is sent (15 MiB).
inline constexpr std::size_t kTailleMaxPiece = 15'728'640;
// Bytes of an XML attachment searched for an invoice root element.
inline constexpr std::size_t kTeteXml = 4'000;
// JSON-LD blocks per HTML body, and the size a block must stay below.
inline constexpr std::size_t kJsonLdMax = 10;
inline constexpr std::size_t kTailleMaxJsonLd = 200'000;
// Calendar texts per mail, and the size a part must stay below.
inline constexpr std::size_t kCalendriersMax = 5;
inline constexpr std::size_t kTailleMaxCalendrier = 1'000'000;

}  // namespace velquin::mail::tri
