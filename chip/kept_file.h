#pragma once

#include <string>

// Files the user keeps: a backup of the chip, a read saved under the user's
// name. Each is created new (never over an existing file), written whole and
// flushed to the device with its folder before anyone relies on it.

// Copies `source` to the new file `target` with the given permissions.
// Returns false, leaving everything as it was, when `target` exists; a
// failure after it was created removes it. Errors leave as CFileException.
bool CopyToNewFile(const std::string& source, const std::string& target, unsigned permissions);

// A private folder for one job's temporary files (reads, the patched copy,
// flashrom's output), made inside `parent` and removed with everything in it
// on every path out.
class WorkFolder {
public:
    explicit WorkFolder(const std::string& parent);  // throws CFileException
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The absolute name of `name` inside the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
