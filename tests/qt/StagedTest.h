// A Qt Test main that gives every test function a program folder and a HOME of its own: the test
// program copies itself into a fresh temporary program folder (with an empty "data") and runs
// there, one function per run, so that the program folder it finds is that one.
#pragma once

#include <QApplication>
#include <QMetaObject>
#include <QTest>

namespace staged {

bool isStaged();
// In the first process: stages and runs each function (all of them, or those named on the
// command line); returns the exit code. Only called when !isStaged().
int runEachInOwnFolder(int argc, char** argv, const QMetaObject& tests);

// The program folder of this run, and its "data" folder (native paths).
QString programFolder();
QString dataFolder();

// Closes any modal window left open after `seconds`, so that a dialog nobody answered fails the
// test instead of hanging it.
void armWatchdog(int seconds = 60);

}  // namespace staged

#define CORVALT_STAGED_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv) {                                                                        \
        if (!staged::isStaged()) return staged::runEachInOwnFolder(argc, argv, TestClass::staticMetaObject); \
        QApplication application(argc, argv);                                                                \
        TestClass tests;                                                                                     \
        return QTest::qExec(&tests, argc, argv);                                                             \
    }
