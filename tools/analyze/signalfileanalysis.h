#pragma once

// The JSON line of one re-analysed signal file.

#include "screens/signalfileanalysis.h"

#include <string>
#include <string_view>

namespace tv {

// One JSON object (one line); `fileName` is added first when not empty.
std::string ResultJson(const SignalFileResult& r, std::string_view fileName = {});

} // namespace tv
