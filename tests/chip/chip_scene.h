#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "file_bytes.h"
#include "program_run.h"
#include "scratch_dir.h"

// The chips flashrom's dummy programmer emulates for the tests: a real chip
// definition with 4 KiB sectors, and a chip of a given size erased whole.
enum class EmulatedChip { W25Q128FV, TwoMebibytes };

// One emulated chip and the runs of bramblet-chip on it. The chip image and
// the backup folder have spaces in their names; flashrom is reached through
// the wrapper script, which logs every run (see flashrom-wrapper.sh).
class ChipScene {
public:
    explicit ChipScene(EmulatedChip chip);

    // Why the program's tests cannot run here; empty when they can.
    static std::string FlashromMissing();

    std::uint64_t ChipSize() const;
    // flashrom's -p for the emulated chip, with `extra` dummy parameters.
    std::string Programmer(const std::string& extra = {}) const;

    void PutOnChip(const DumpLayout& dump) const;
    void PutOnChip(const Bytes& bytes) const;
    Bytes Chip() const { return ReadBytes(m_image); }
    const std::string& Image() const { return m_image; }

    // The backup folder, also the folder runs start in.
    const std::string& Folder() const { return m_folder; }
    std::vector<std::string> FolderEntries() const;
    std::vector<std::string> Backups() const;

    // bramblet-chip COMMAND --flashrom WRAPPER --backup-folder FOLDER ARGUMENTS...
    ProgramOutcome Run(const std::string& command, const std::vector<std::string>& arguments) const;
    // bramblet-chip with exactly these arguments.
    ProgramOutcome RunExactly(const std::vector<std::string>& arguments) const;
    // The arguments of every flashrom run so far, one line each.
    std::vector<std::string> FlashromRuns() const;
    bool AnyWrite() const;

    // What bramblet-patch makes of `source`.
    Bytes PatchedByBrambletPatch(const std::string& source, FontMode mode) const;

    std::string Scratch(const std::string& name) const { return m_dir / name; }

private:
    EmulatedChip m_chip;
    ScratchDir m_dir;
    std::string m_folder;
    std::string m_image;
    std::string m_log;
    std::string m_output;
};
