/*
 * Hands out the version string fixed at build time by TAVRIN_VERSION.
 */
#include "core/version.h"

namespace tv {

const char* version()
{
    return TAVRIN_VERSION;
}

}
