#pragma once

#include <string>
#include <vector>

// How a child program ended.
struct ChildExit {
    int startError = 0;   // errno when the program could not be started
    int exitStatus = -1;  // its exit status; -1 when a signal ended it
    int signal = 0;       // the signal that ended it, if one did
};

// Runs `program` with `arguments` as its argument list, no shell, standard
// input from the null device and standard output and error into `logFile`
// (created or emptied), and waits until it has ended. Once an interruption
// was requested, nothing starts (startError EINTR).
ChildExit RunChild(const std::string& program, const std::vector<std::string>& arguments, const std::string& logFile);

// While one lives, Ctrl+C and a termination request do not end this program:
// they are passed on to a child that runs, and remembered, so that the caller
// stops as soon as the child has stopped and can say what state it left.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    static bool Requested();
};
