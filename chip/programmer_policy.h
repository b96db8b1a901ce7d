#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Which flashrom programmers bramblet-chip drives: those that reach a chip on
// a clip or a socket outside the computer, and flashrom's dummy, which
// emulates a chip in a file. The computer's own firmware chip and the cards
// inside it are never a camera's chip.

// The programmer's name: what comes before any ":parameters".
std::string_view ProgrammerName(std::string_view programmer);

// Why `programmer` is refused, as a sentence; nothing when it is allowed.
std::optional<std::string> ProgrammerRefusal(std::string_view programmer);

// The names that are allowed, in the order --help lists them.
std::span<const std::string_view> AllowedProgrammers();
