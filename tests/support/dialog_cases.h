#pragma once

#include <vector>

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
    {"dumps", true, true, "", ""},
    {"missing.bin", false, false, "", ""},
    {"cam.bin", false, true, "   ", ""},
};

struct PatchStateCase {
    const char* destination;
    const char* source;  // "EXISTING" names a file that exists, "FOLDER" a folder
    bool patchEnabled;
    bool destinationEnabled;
};

inline const PatchStateCase kPatchStateCases[] = {
    {"", "EXISTING", true, true},  // an empty destination takes the default at once
    {"", "FOLDER", false, true},
    {"out.bin", "", false, true},
    {"out.bin", "EXISTING", true, true},
    {"out.bin", "/no/such/file", false, true},
    {"out.bin", "FOLDER", false, true},
};

// The destination follows the source while it holds the default the dialog
// filled in; a name the user gave it stays. Each case starts with both
// fields empty, in a scratch folder holding the files cam, cam.bin,
// multi.bin and dump.bin.brn and the folder d with d/cam.bin in it.
enum class NameField { Source, Destination };
enum class NameEdit {
    Type,   // key by key: what the name adds to the field's text, at its end
    Set,    // in one step, as a browse button, a paste or a drop does
    Empty,  // select all, then Backspace
};

struct NameStep {
    NameField field;
    NameEdit edit;
    const char* name;         // below the scratch folder
    const char* destination;  // the destination field afterwards, below the scratch folder; "" for empty
    bool patchEnabled;
};

struct FollowingCase {
    const char* what;
    std::vector<NameStep> steps;
};

inline const std::vector<FollowingCase> kFollowingCases = {
    {"TypingASourceEndsWithTheDefaultOfTheWholeName",
     {{NameField::Source, NameEdit::Type, "d/cam.bin", "d/cam.bin.new", true}}},
    {"TypingPastAShorterFileNameTakesTheLongerDefault",
     {{NameField::Source, NameEdit::Type, "cam.bin", "cam.bin.new", true}}},
    {"ANewPickReplacesTheDefault",
     {{NameField::Source, NameEdit::Set, "cam.bin", "cam.bin.new", true},
      {NameField::Source, NameEdit::Set, "multi.bin", "multi.bin.new", true},
      {NameField::Source, NameEdit::Set, "dump.bin.brn", "dump.bin", true}}},
    {"ATypedDestinationIsKept",
     {{NameField::Destination, NameEdit::Type, "out.bin", "out.bin", false},
      {NameField::Source, NameEdit::Set, "cam.bin", "out.bin", true},
      {NameField::Source, NameEdit::Type, "cam.bin.x", "out.bin", false},
      {NameField::Source, NameEdit::Set, "multi.bin", "out.bin", true}}},
    {"ADestinationPickedAfterADefaultIsKept",
     {{NameField::Source, NameEdit::Set, "cam.bin", "cam.bin.new", true},
      {NameField::Destination, NameEdit::Set, "out.bin", "out.bin", true},
      {NameField::Source, NameEdit::Set, "multi.bin", "out.bin", true}}},
    {"EmptyingTheDestinationBringsBackTheDefaultOfTheCurrentSource",
     {{NameField::Source, NameEdit::Set, "cam.bin", "cam.bin.new", true},
      {NameField::Destination, NameEdit::Set, "out.bin", "out.bin", true},
      {NameField::Source, NameEdit::Set, "multi.bin", "out.bin", true},
      {NameField::Destination, NameEdit::Empty, "", "multi.bin.new", true},
      {NameField::Source, NameEdit::Set, "cam.bin", "cam.bin.new", true}}},
    {"ADestinationTypedBeforeTheSourceLosesNoKey",
     {{NameField::Destination, NameEdit::Type, "out.bin", "out.bin", false},
      {NameField::Source, NameEdit::Type, "multi.bin", "out.bin", true}}},
    {"ASourceThatNamesNothingEmptiesTheDefault",
     {{NameField::Source, NameEdit::Set, "cam.bin", "cam.bin.new", true},
      {NameField::Source, NameEdit::Set, "missing.bin", "", false},
      {NameField::Source, NameEdit::Set, "cam.bin", "cam.bin.new", true},
      {NameField::Source, NameEdit::Empty, "", "", false}}},
    {"AFolderGivesNoDefaultAndNoRun",
     {{NameField::Source, NameEdit::Set, "cam.bin", "cam.bin.new", true},
      {NameField::Source, NameEdit::Set, "d", "", false},
      {NameField::Destination, NameEdit::Type, "out.bin", "out.bin", false}}},
};
