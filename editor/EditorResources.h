#pragma once

#include "BinaryData.h"

/** The embedded resources under the names of their roles. The face's font is League Spartan Medium
    (SIL Open Font License, resources/fonts/OFL.txt); the file keeps its own name. */
namespace EditorResources
{
    inline const char* const futuraMedium_ttf = BinaryData::LeagueSpartanMedium_otf;
    inline const int futuraMedium_ttfSize = BinaryData::LeagueSpartanMedium_otfSize;
}
