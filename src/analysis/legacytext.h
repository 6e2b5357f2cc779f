#pragma once

// Text helpers for the analysis' data files. Files from older installations are in
// code page 1251; files written now are UTF-8. Strings inside the program are UTF-8.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

bool IsValidUtf8(std::string_view bytes);
std::string Cp1251ToUtf8(std::string_view bytes);
// Characters outside code page 1251 become '?'.
std::string Utf8ToCp1251(std::string_view text);
// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark is dropped),
// otherwise code page 1251.
std::string DecodeLegacyText(std::string_view bytes);

// Lower case for ASCII and Cyrillic letters; other characters stay as they are.
std::string Utf8Lower(std::string_view text);
// Number of code points.
std::size_t Utf8Length(std::string_view text);
std::string_view Trim(std::string_view text);

// Normative sets, rule and table files are a few kilobytes.
inline constexpr std::size_t kLegacyTextFileLimit = 1 << 20;
// Whole file as bytes; nullopt when it cannot be read, is not a regular file (a link to
// one is fine) or is larger than kLegacyTextFileLimit.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);
// Writes through a temporary file in the same folder and renames it, so a failed
// write never leaves a half-written file in place.
bool WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

} // namespace tv
