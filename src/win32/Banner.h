// The main window's banner: a picture box with the banner picture at its left, and inside it the
// advertisement frame, which shows the bundled page ("ads.html" beside the program) as text.
#pragma once

#include <windows.h>

#include "win32/AdvertisementPage.h"

namespace banner {

// The banner as a child of `parent` where the layout puts it, until the start-up sizes it.
HWND create(HWND parent);

// The page beside the running program, or an empty page when it cannot be read.
AdvertisementPage shippedPage();

}  // namespace banner
