// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cp1252.h"

#include <cstdint>

namespace dust {
namespace {

// Unicode code points of 0x80..0x9F; the five undefined codes keep their C1 value.
constexpr char32_t kObereSteuerzeichen[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Has no four-byte form, so c must be below 0x10000; the code page's characters all are. 0x20AC
// becomes E2 82 AC.
void utf8Anhaengen(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one strict UTF-8 sequence at s[i]; returns its length, 0 when invalid.
std::size_t utf8Zeichen(std::string_view s, std::size_t i, char32_t& c) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // Read without a bounds check: callers must pass i < s.size().
  const unsigned char b0 = b(i);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  // min is the smallest code point that needs n bytes; anything lower is an overlong form.
  std::size_t n;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to s[i + n - 1].
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  // C0 80 would decode to 0, below min 0x80, and ED A0 80 to the surrogate 0xD800; both are
  // refused.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string cp1252NachUtf8(std::string_view bytes) {
  std::string out;
  // The extra quarter is only an estimate, as one byte can become three; the string grows if
  // needed.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else if (b < 0xA0)
      utf8Anhaengen(out, kObereSteuerzeichen[b - 0x80]);
    else
      utf8Anhaengen(out, b);
  }
  return out;
}

std::optional<std::string> utf8NachCp1252(std::string_view utf8, std::size_t* fehlerstelle) {
  std::string out;
  // Enough for any input, since each character takes at least one UTF-8 byte and yields one.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t n = utf8Zeichen(utf8, i, c);
    // Stays -1 both for invalid UTF-8 and for a character without a code.
    int byte = -1;
    if (n != 0) {
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<int>(c);
      } else {
        // U+0080 is not in the table and fails, while U+0081 is found at index 1 and gives 0x81.
        for (int k = 0; k < 32; ++k)
          if (kObereSteuerzeichen[k] == c) byte = 0x80 + k;
      }
    }
    if (byte < 0) {
      if (fehlerstelle) *fehlerstelle = i;
      return std::nullopt;
    }
    out += static_cast<char>(byte);
    // n is at least 1 here, so the loop always advances.
    i += n;
  }
  return out;
}

std::optional<std::string> utf8NachCp1252(std::string_view utf8) { return utf8NachCp1252(utf8, nullptr); }

// Empty text counts as valid.
bool istGueltigesUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    const std::size_t n = utf8Zeichen(bytes, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace dust
