#include "platform/CloseRequests.h"

namespace platform {

// Windows asks the window itself: WM_CLOSE from a task manager or another program, WM_ENDSESSION
// at the session's end.
int catchCloseRequests() { return -1; }

void takeCloseRequests() {}

}  // namespace platform
