// A BusyWait that runs the work on the spot and counts the runs: shows that a command reaches
// the database only through the wait it was given.
#pragma once

#include "base/FrontEnd.h"

class CountingWait : public BusyWait {
public:
    void run(const std::function<void()>& work) override {
        ++runs;
        work();
    }
    int runs = 0;
};
