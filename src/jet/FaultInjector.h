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

#include <cstring>
#include <string>
#include <vector>

#include "Result.h"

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

    enum class Step { Go, FailHere, Dead };

    // One step that changes the disk, passed by every operating-system layer: the step at
    // failAtStep fails (a write lands its first half), and so does everything after it.
    static Step pass(FaultInjector* faults, const char* operation, const std::string& path) {
        if (!faults) return Step::Go;
        if (faults->trace) faults->trace->push_back(std::string(operation) + " " + path);
        const int index = faults->steps++;
        if (faults->dead) return Step::Dead;
        if (index == faults->failAtStep) {
            faults->dead = faults->failErrno == 0;
            return Step::FailHere;
        }
        return Step::Go;
    }

    // The error of a step that did not pass.
    static Error injected(const FaultInjector* faults, const std::string& what, const std::string& path) {
        if (faults && faults->failErrno != 0 && !faults->dead)
            return makeError(Errc::Io, what + " " + path + ": " + std::strerror(faults->failErrno));
        return makeError(Errc::Io, what + " " + path + ": injected fault");
    }
};

}  // namespace jet
