// Test hook for the operating-system layer: counts the steps that change something on disk (each
// write, sync, truncate, rename or unlink of the database or its journal). When the count reaches
// failAtStep, that step fails (a write may land half) and every later step fails too, as if the
// process had died there. With failErrno set, only that step fails, with that error number, and
// the program goes on: a full disk or a bad sector rather than a dead process.
//
// Reads of the database are counted apart, since they change nothing: the read at failAtRead
// fails with readErrno, or, when readErrno is 0, gets fewer bytes than it asked for at first (as
// pread may return).
#pragma once

#include <string>
#include <vector>

namespace jet {

struct FaultInjector {
    int failAtStep = -1;
    int steps = 0;
    bool dead = false;
    int failErrno = 0;
    int failAtRead = -1;
    int reads = 0;
    int readErrno = 0;
    std::vector<std::string>* trace = nullptr;  // when set, each step adds "write|sync|truncate|unlink <path>"
};

}  // namespace jet
