#pragma once

// Cases of the main dialog that every window backend must pass alike: the
// Qt window tests and the Win32 dialog tests under Wine run the same tables.

struct DefaultDestinationCase {
    const char* source;        // created in the scratch folder unless `exists` is false
    bool folder;
    bool exists;
    const char* destination;   // typed first
    const char* expected;      // relative to the scratch folder; "" for an empty field
};

inline const DefaultDestinationCase kDefaultDestinationCases[] = {
    {"cam.bin.brn", false, true, "", "cam.bin"},
    {"cam.BIN.BRN", false, true, "", "cam.BIN.BRN.new"},
    {"cam.bin", false, true, "", "cam.bin.new"},
    {".bin.brn", false, true, "", ".bin"},
    {"dumps", true, true, "", "dumps.new"},
    {"missing.bin", false, false, "", ""},
    {"cam.bin", false, true, "   ", ""},
};

struct PatchStateCase {
    const char* destination;
    const char* source;  // "EXISTING" names a file that exists
    bool patchEnabled;
    bool destinationEnabled;
};

inline const PatchStateCase kPatchStateCases[] = {
    {"", "EXISTING", false, true},
    {"out.bin", "", false, true},
    {"out.bin", "EXISTING", true, true},
    {"out.bin", "/no/such/file", false, false},
};
