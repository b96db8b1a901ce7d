#pragma once

#include <string_view>

// The names of the temporary copies this process has open, kept in memory
// reserved up front: a signal handler (or Windows' console handler thread)
// reads them without allocating or locking.
namespace temporary_copies {

// Lists `name`; returns its entry, or -1 when the name is too long for an
// entry or every entry is taken (the copy is then only removed the usual way).
int Add(std::string_view name) noexcept;
void Remove(int entry) noexcept;
// Calls `remove` with each listed name. Safe in a signal handler when
// `remove` is.
void RemoveAll(void (*remove)(const char* name)) noexcept;

}  // namespace temporary_copies
