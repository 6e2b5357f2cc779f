#pragma once
// The signal layouts are shared records and live in core/ (the storage writes them too);
// device code and the tools keep including them from here.
#include "core/signalcodec.h"
