// The main window's banner: a picture box with the banner picture at its left, and inside it the
// advertisement frame, which shows the bundled page ("ads.html" beside the program) as text.
#pragma once

#include <windows.h>

namespace banner {

// The banner as a child of `parent` where the layout puts it, until the start-up sizes it.
HWND create(HWND parent);

}  // namespace banner
