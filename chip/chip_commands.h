#pragma once

#include <string>

#include "chip_command_line.h"
#include "chip_job.h"

// The sub-commands as sequences of the job's steps. Each ends with a line
// that says what the chip now holds; failures leave as ChipFailure or
// CFileException.
void RunChipCommand(const ChipCommandLine& command, ChipJob& job, JobLog& log);

// The command that writes `file` back to the chip with the same programmer,
// for a POSIX shell; and the same with flashrom alone.
std::string RestoreCommand(const ChipCommandLine& command, const std::string& file);
std::string FlashromRestoreCommand(const ChipJob& job, const std::string& file);
