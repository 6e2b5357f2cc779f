#pragma once

// The .mnx file of a normative set, CR LF lines:
//   Count
//   StateName
//   Comment
//   0                      (ignored when read)
//   Count rows of 40 characters: Min and Max right-aligned in 15 characters with
//   5 decimals, Reserved and Shown right-aligned in 5 characters.
// A row of fewer than 32 characters (the older 30-character form) has no integer
// columns: Reserved = 0, Shown = 1. Older files are in code page 1251 and may use a
// decimal comma; files are written in UTF-8.

#include "analysis/tmmax.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// 0 on success, -1 when the text is malformed; the rows read before the fault stay.
int ParseNormativeSet(std::string_view text, TMMax& set);
// nullopt when a value cannot be written in its column (not finite or too wide).
std::optional<std::string> FormatNormativeSet(const TMMax& set);

// Reads path; when it does not exist, reads the factory file instead (by default
// "default" in the same folder, i.e. system/minmax/default). 0 or -1.
int LoadNormativeSet(TMMax& set, const std::filesystem::path& path,
                     const std::filesystem::path& factoryFile = {});
// 0 or -1; a failed write leaves an existing file unchanged.
int SaveNormativeSet(const TMMax& set, const std::filesystem::path& path);

} // namespace tv
