// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-1252, the code page of the classic list-file records and of old settings files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dust {

// Windows-1252 bytes to UTF-8. The five codes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same number.
std::string cp1252NachUtf8(std::string_view bytes);

// UTF-8 to Windows-1252; nullopt when the text is not valid UTF-8 or holds a
// character the code page lacks.
std::optional<std::string> utf8NachCp1252(std::string_view utf8);
// The same; on failure `fehlerstelle` receives the byte offset of the first
// character that is not valid UTF-8 or that the code page lacks.
std::optional<std::string> utf8NachCp1252(std::string_view utf8, std::size_t* fehlerstelle);

bool istGueltigesUtf8(std::string_view bytes);

}  // namespace dust
