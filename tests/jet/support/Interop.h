// Reads a Jet file with three independent readers - corvalt-mdb (our engine), mdbtools' mdb-json and
// mdb-reader - and compares every user table row by row (tests/interop/compare.mjs holds the rules,
// including how it allows for the other readers' known faults).
//
//   auto r = jet::interop::compareWithReaders(path);
//   EXPECT_TRUE(r.agree) << r.report;
#pragma once

#include <string>
#include <vector>

namespace jet::interop {

// Runs a program (found on PATH when the name has no slash) with `input` on its standard input and
// collects its output; no shell is involved.
struct Run {
    int exitCode = -1;  // -1 when it could not start or did not exit normally
    std::string out;
    std::string err;
};
Run runProgram(const std::vector<std::string>& argv, const std::string& input = {});

// corvalt-mdb with these arguments.
Run runTool(const std::vector<std::string>& args, const std::string& input = {});

struct Comparison {
    bool agree = false;
    std::string report;  // the comparison's output: the differences, or a one-line summary
};

// `password` is the database password in UTF-8 (empty = none); it reaches the readers through
// standard input, never the command line. `tables` limits the comparison (empty = every user table,
// and the table lists are compared as well).
Comparison compareWithReaders(const std::string& path, const std::string& password = {},
                              const std::vector<std::string>& tables = {});

}  // namespace jet::interop
