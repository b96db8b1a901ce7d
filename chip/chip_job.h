#pragma once

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "flashrom.h"
#include "font_region.h"
#include "kept_file.h"

// What the user asked of bramblet-chip, beyond the sub-command.
struct ChipSettings {
    std::string flashrom;      // the program to run
    std::string programmer;    // flashrom's -p, already allowed
    std::string chip;          // flashrom's -c, or empty
    std::string backupFolder;  // absolute; the backup and the temporary folder go here
    FontMode mode = FontMode::SingleFont;
    bool acceptManualCheck = false;
};

// The one way a step fails: a sentence, and flashrom's output when it was
// flashrom that failed.
class ChipFailure : public std::exception {
public:
    enum class Kind { Failed, Interrupted };
    ChipFailure(Kind kind, std::string message, std::string flashromOutput = {})
        : m_kind(kind), m_message(std::move(message)), m_flashromOutput(std::move(flashromOutput))
    {
    }
    Kind GetKind() const { return m_kind; }
    const std::string& Message() const { return m_message; }
    const std::string& FlashromOutput() const { return m_flashromOutput; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    Kind m_kind;
    std::string m_message;
    std::string m_flashromOutput;
};

// The lines of a job on standard output: one for each step, with its time.
class JobLog {
public:
    explicit JobLog(std::FILE* out) : m_out(out) {}
    void Line(const std::string& line);
    // Starts timing the next step.
    void Start() { m_start = std::chrono::steady_clock::now(); }
    // "line (0.7 s)": the time since Start.
    void Step(const std::string& line);

private:
    std::FILE* m_out;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// The steps the sub-commands are made of, on one chip through one programmer.
// Each step reports itself on the log and throws ChipFailure when it fails.
class ChipJob {
public:
    ChipJob(const ChipSettings& settings, JobLog& log);

    // Finds the chip: its name and size.
    void Probe();
    // Reads the chip until two reads agree (a third on a difference) and
    // refuses a chip that reads as empty. Returns the temporary file.
    std::string ReadAgreeing();
    // Keeps `read` as the backup, a new file named after the chip and the time.
    void KeepBackup(const std::string& read);
    // Saves `read` as the user's new file `target`.
    void SaveRead(const std::string& read, const std::string& target);
    // Patches a copy of `read` with the engine; returns the temporary copy, or
    // nothing when the dump is patched already.
    std::optional<std::string> PatchCopy(const std::string& read);
    // Refuses a file whose size is not the chip's.
    void RequireChipSize(const std::string& file);
    // Writes `file` with flashrom, which verifies it, reads the chip back and
    // compares the read with `file` byte for byte.
    void WriteAndVerify(const std::string& file);

    const ProbedChip& Chip() const { return m_chip; }
    const std::optional<std::string>& Backup() const { return m_backup; }
    bool WriteBegun() const { return m_writeBegun; }
    const Flashrom& Programmer() const { return m_flashrom; }

private:
    std::string ReadOnce(int number);
    Flashrom::Run RunFlashrom(FlashromOperation operation, const std::string& file);

    const ChipSettings& m_settings;
    JobLog& m_log;
    WorkFolder m_work;
    Flashrom m_flashrom;
    ProbedChip m_chip;
    std::optional<std::string> m_backup;
    bool m_writeBegun = false;
};
