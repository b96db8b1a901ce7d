#pragma once

#include <filesystem>
#include <string>

#include "utf8_path.h"

// A fresh folder for one test, removed with everything in it afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The UTF-8 name of `name` (UTF-8) inside the folder.
    std::string operator/(const std::string& name) const { return Utf8FromPath(m_path / PathFromUtf8(name)); }

private:
    std::filesystem::path m_path;
};
