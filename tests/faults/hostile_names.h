#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "file_bytes.h"

// File names that a careless program would misread: spaces, quotes, printf
// directives, non-ASCII letters, bytes that are not UTF-8, components of 255
// bytes and paths of about 4,000 bytes and beyond PATH_MAX.
enum class NameOutcome {
    Patched,              // the named source is patched into the named destination
    DestinationTooLong,   // the run says "File name too long" at the destination
    SourceTooLong,        // the run says "File name too long" at the source
};

struct NameCase {
    const char* name;
    std::string source;       // below the scratch folder; may hold folders
    std::string destination;  // below the scratch folder; "" for the default destination
    NameOutcome outcome;
    std::vector<std::string> decoys;  // files next to the source that the name must not reach
    bool utf8 = true;                 // false: not valid UTF-8, a name only bramblet-patch can take
};

const std::vector<NameCase>& NameCases();
inline void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
std::string NameCaseName(const NameCase& c);

// Files below a base folder, reached one component at a time with openat, so
// that paths longer than PATH_MAX work too.
void WriteBelow(const std::string& base, const std::string& relative, const Bytes& bytes);
Bytes ReadBelow(const std::string& base, const std::string& relative);
bool ExistsBelow(const std::string& base, const std::string& relative);
// Every file and folder below `base`, as relative names.
std::set<std::string> ListBelow(const std::string& base);

// The single-font dump the name tests patch, with its signature at 5,000.
Bytes NameTestDump();
inline constexpr std::uint64_t kNameTestSignatureOffset = 5000;
