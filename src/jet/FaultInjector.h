// Test hook for the operating-system layer: counts the steps that change something on disk (each
// write, sync, truncate, rename or unlink of the database or its journal). When the count reaches
// failAtStep, that step fails (a write may land half) and every later step fails too, as if the
// process had died there.
#pragma once

#include <string>
#include <vector>

namespace jet {

struct FaultInjector {
    int failAtStep = -1;
    int steps = 0;
    bool dead = false;
    std::vector<std::string>* trace = nullptr;  // when set, each step adds "write|sync|truncate|unlink <path>"
};

}  // namespace jet
