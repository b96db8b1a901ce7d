#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font_region.h"

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
// The names in a folder (UTF-8), sorted: what a run left behind.
std::vector<std::string> FolderEntries(const std::string& folder);
// Overwrites bytes of an existing file at `offset`.
void OverwriteBytes(const std::string& path, std::uint64_t offset, const Bytes& bytes);

// What a patch of `source` must produce: the same bytes, except that from
// `matchOffset` the region rounded up to whole records, cut at the end of the
// source, holds the mode's blank record repeated.
Bytes PatchedCopy(const Bytes& source, std::uint64_t matchOffset, FontMode mode);
