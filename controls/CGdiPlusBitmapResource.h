// CGdiPlusBitmapResource: the holder type of every image slot of the image and
// line buttons. In the console every picture comes from a file.
#pragma once

#include "controls/CGdiPlusBitmap.h"

class CGdiPlusBitmapResource : public CGdiPlusBitmap {
public:
    ~CGdiPlusBitmapResource() override = default;
};
