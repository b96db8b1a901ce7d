#pragma once

#include <string>
#include <vector>

struct ProgramOutcome {
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `arguments` and standard input from `input` (the null
// device when empty), and collects both output streams through files in
// `scratchFolder`.
ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& scratchFolder, const std::string& input = {});
