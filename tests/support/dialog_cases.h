#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dump_builder.h"
#include "file_bytes.h"

// Cases of the main dialog that every window backend must pass alike, for
// the behaviour tests of tests/dialogs/, which run on Qt and under Wine.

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

// Sources without the mode's signature: after "Patch FAILED" the log lists
// what explains it, a hint a line, in the check box's words.
enum class HintSource { OnlyFF, SingleFontDump, MultipleFontsDump, PatchedSingleFontDump };

struct HintCase {
    const char* name;
    HintSource source;
    std::uint64_t size;
    bool multipleFonts;  // the check box ticked
    std::vector<std::string> lines;
};

inline const std::vector<HintCase> kHintCases = {
    {"NotRead", HintSource::OnlyFF, 1 << 16, false,
     {"Searching for a known pattern of 32 bytes...", "No data found to patch!", "Patch FAILED",
      "Hint: the dump holds nothing but 0xFF bytes: the chip was not read, or it is blank"}},
    {"SingleFontDumpTicked", HintSource::SingleFontDump, 1 << 16, true,
     {"Searching for a known pattern of 52 bytes...", "No data found to patch!", "Patch FAILED",
      "Hint: the dump holds the single-font signature: untick Patch Multiple Fonts"}},
    {"MultipleFontsDumpUnticked", HintSource::MultipleFontsDump, 1 << 18, false,
     {"Searching for a known pattern of 32 bytes...", "No data found to patch!", "Patch FAILED",
      "Hint: the dump holds the multiple-fonts signature: tick Patch Multiple Fonts"}},
    {"PatchedBeforeAndCutShort", HintSource::PatchedSingleFontDump, 100000, false,
     {"Searching for a known pattern of 32 bytes...", "No data found to patch!", "Patch FAILED",
      "Hint: the dump looks already patched: blank font records from offset 0x1388",
      "Hint: the dump is 100000 bytes long, not a power of two like a whole flash chip: it may be a partial read"}},
};

// Writes the case's source to `path`; `scratch` is a path for a dump in between.
inline void WriteHintSource(const HintCase& c, const std::string& path, const std::string& scratch)
{
    if (c.source == HintSource::OnlyFF) {
        WriteBytes(path, Bytes(c.size, 0xFF));
        return;
    }
    DumpLayout layout;
    layout.mode = c.source == HintSource::MultipleFontsDump ? FontMode::MultipleFonts : FontMode::SingleFont;
    layout.signatureOffset = 5000;
    layout.size = c.size;
    if (c.source != HintSource::PatchedSingleFontDump) {
        WriteDump(layout, path);
        return;
    }
    WriteDump(layout, scratch);
    WriteBytes(path, PatchedCopy(ReadBytes(scratch), layout.signatureOffset, layout.mode));
}
