#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One fault in the file layer, for one file.
//
// Reads, and copies from the file to another, are counted in passes over the
// file: one that starts at offset 0 after one that did not begins the next
// pass. A patch run reads its source in two passes, the search and the copy,
// so pass 2 begins with the first read or copy of the copy pass.
struct FaultPlan {
    enum class Kind {
        ReadError,      // in `pass`, the byte at `offset` cannot be read, as on a failing disk: a read
                        // or copy reaching it stops short before it, one starting at it fails with EIO
        CloseError,     // closing the file closes it and reports EIO
        ResizeSource,   // before the first read of `pass`, the file is cut, or extended with zeros, to `offset` bytes
        RemoveSource,   // before the first read of `pass`, the file is removed
        ReplaceSource,  // before the first read of `pass`, the file is written anew, in place: the same
                        // length, its bytes `offset` places later, zeros before them
    };

    Kind kind = Kind::ReadError;
    std::string path;  // compared with the file an open descriptor reaches
    int pass = 1;
    std::uint64_t offset = 0;

    // "<kind> <pass> <offset> <path>", for a fault handed to another program.
    std::string ToText() const;
    static std::optional<FaultPlan> FromText(const std::string& text);
};

// Puts a plan in place of the file layer's real reading, copying and closing
// for as long as it exists (one at a time).
class FaultInjector {
public:
    explicit FaultInjector(const FaultPlan& plan);
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    // True once the fault has happened.
    bool Fired() const;
};

// The environment variable through which bramblet-patch-with-faults takes its plan.
inline constexpr const char* kFaultVariable = "BRAMBLET_TEST_FAULT";
