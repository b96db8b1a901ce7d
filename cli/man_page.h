#pragma once

#include <span>
#include <string_view>

#include "option_help.h"

// The main of a man page writer run at build time, PROGRAM TEMPLATE PAGE:
// writes PAGE, which is TEMPLATE with its placeholder line replaced by
// `options` in roff, the option names in bold and the words of `operands`
// in italics. Returns the exit status.
int WriteManPage(int argc, char** argv, std::span<const OptionHelp> options, std::span<const std::string_view> operands);
