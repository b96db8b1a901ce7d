#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

// flashrom, run as a separate program: found on PATH or named by the user,
// given one operation per run, its output kept in a log file.

// The program to run: `given` when not empty (if it is a file), else the
// first "flashrom" in the colon-separated `folders`. Nothing when there is none.
std::optional<std::string> FindFlashrom(const std::string& given, const std::string& folders);

// Where flashrom is looked for: PATH, then Debian's /usr/sbin and /sbin,
// which a user's PATH often lacks.
std::string FlashromFolders();

// A chip that flashrom's probe reported.
struct ProbedChip {
    std::string vendor;
    std::string name;
    std::uint64_t size = 0;  // bytes
};

// The chips of the "Found ... flash chip" lines of flashrom's output.
std::vector<ProbedChip> FoundChips(std::string_view output);

enum class FlashromOperation { Probe, Read, Write };

// What flashrom's end means, as a sentence ("" for success).
std::string FlashromFailure(const ChildExit& exit, FlashromOperation operation);

// `text` as one word for a POSIX shell: as it is when that is safe, else in
// single quotes.
std::string ShellQuoted(const std::string& text);

class Flashrom {
public:
    // `chip` is flashrom's -c, or empty; its output goes to `logFile`.
    Flashrom(std::string program, std::string programmer, std::string chip, std::string logFile);

    struct Run {
        ChildExit exit;
        std::string output;  // its last lines, at most kOutputKept bytes
        bool Succeeded() const { return exit.startError == 0 && exit.exitStatus == 0; }
    };
    static constexpr std::size_t kOutputKept = 16384;

    // `file` is an absolute name, so that it can never be taken for an option.
    Run Probe() const;
    Run Read(const std::string& file) const;
    Run Write(const std::string& file) const;

    // The flashrom command that writes `file`, for a shell.
    std::string WriteCommand(const std::string& file) const;
    const std::string& Programmer() const { return m_programmer; }

private:
    std::vector<std::string> Arguments(FlashromOperation operation, const std::string& file) const;
    Run Start(FlashromOperation operation, const std::string& file) const;

    std::string m_program;
    std::string m_programmer;
    std::string m_chip;
    std::string m_logFile;
};
