#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>
#include <vector>

#include "fault_injector.h"
#include "file_bytes.h"
#include "scratch_dir.h"

// The faults of the file layer that a run must survive. Those marked "seam"
// go through FaultInjector; the others are real.
enum class Fault {
    ReadErrorInSearchPass,            // seam: EIO at 64 KiB into the search pass
    ReadErrorInCopyPass,              // seam: EIO at 64 KiB into the copy pass
    DestinationCloseFails,            // seam: closing the written destination reports EIO
    SourceTruncatedBetweenPasses,     // real truncate(2), timed by the seam
    SourceGrownBetweenPasses,         // real truncate(2) to a larger size, timed by the seam
    SourceReplacedBetweenPasses,      // written anew in place by its name, timed by the seam
    SourceRemovedBetweenPasses,       // real unlink(2), timed by the seam
    DestinationFolderReadOnly,        // chmod 0555 (and an unprivileged user when run as root)
    DestinationWritableInReadOnlyFolder,  // the same, with a destination file anyone may write
    DestinationReadOnly,              // chmod 0444 on the destination file, in a folder anyone may write
    DestinationHeldByAnotherProcess,  // another process holds flock(LOCK_EX) on it
    SourceHeldByAnotherProcess,       // another process holds flock(LOCK_EX) on it
};

// What is left of a file after the faulty run.
enum class Left {
    Unchanged,
    Absent,
    Changed,             // the source as the fault left it
    PatchedCopy,         // of the source as the copy pass found it
    Held,
};

struct FaultCase {
    const char* name;
    Fault fault;
    std::string error;               // the description of the error that leaves the run; "" for none
    std::vector<std::string> lines;  // the status log afterwards; "{src}" and "{dst}" stand for the names
    Left source;
    Left destination;
    std::vector<std::string> hints{};  // after the lines: in the log as "Hint: ...", on bramblet-patch's stderr
};

// The cases, one per fault, with a single-font dump of 256 KiB whose
// signature is at 200 KiB.
const std::vector<FaultCase>& FaultCases();
inline void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
std::string FaultCaseName(const FaultCase& c);

// The files of one case: the source in a scratch folder (readable by anyone)
// and the destination in its folder "out". Holds what the case needs
// arranged, until destroyed.
class FaultScene {
public:
    explicit FaultScene(const FaultCase& c);
    ~FaultScene();
    FaultScene(const FaultScene&) = delete;
    FaultScene& operator=(const FaultScene&) = delete;

    const std::string& Source() const { return m_source; }
    const std::string& Destination() const { return m_destination; }
    const std::string& Folder() const { return m_folder; }
    const Bytes& Original() const { return m_original; }

    std::string Expand(const std::string& text) const;
    std::vector<std::string> ExpectedLines() const;  // with the hints, as a log lists them
    std::vector<std::string> ExpectedRunLines() const;  // without them
    std::string ExpectedHintsOnError() const;
    bool EndsWithVerdict() const;
    // The exit status of bramblet-patch after the expected lines.
    int ExpectedExitStatus() const;

    // The plan for the seam, for the faults that need it.
    std::optional<FaultPlan> Plan() const;
    // True when the run must be made by a user other than root for the
    // read-only folder to refuse it.
    bool NeedsUnprivilegedUser() const;

    // Checks both files against the case.
    void ExpectFilesAfterwards() const;
    // Undoes what the fault did to the source and releases every hold, so
    // that a next run can patch it.
    void Release();

private:
    // The source as the copy pass finds it, once the fault has changed it.
    Bytes SourceInTheCopyPass() const;

    const FaultCase& m_case;
    ScratchDir m_dir;
    std::string m_folder;
    std::string m_source;
    std::string m_destination;
    Bytes m_original;
    pid_t m_holder = -1;
    int m_release = -1;  // closing it ends the holder
};

// The fault of a scene, made inside this process while it exists: the seam
// installed and, for the read-only folder as root, file access as "nobody".
class InProcessFault {
public:
    explicit InProcessFault(const FaultScene& scene);
    ~InProcessFault();
    InProcessFault(const InProcessFault&) = delete;
    InProcessFault& operator=(const InProcessFault&) = delete;

    // False when the seam was needed but never reached.
    bool Happened() const;

private:
    std::unique_ptr<FaultInjector> m_injector;
    bool m_unprivileged = false;
};

inline constexpr uid_t kNobody = 65534;
