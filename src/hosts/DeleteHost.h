// The handler of "删除主机": deletes the selected host's row by its ID and rebuilds the list.
#pragma once

#include "platform/Dialogs.h"

class HostList;

void DeleteHost(HostList& list, platform::Dialogs& dialogs);
