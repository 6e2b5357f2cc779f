#pragma once

namespace tv {

// The program's version, as printed by --version and shown in the about window.
const char* version();

}
