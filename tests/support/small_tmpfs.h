#pragma once

#include <cstddef>
#include <optional>
#include <string>

// A tiny tmpfs mounted for one test, so that writing to it runs out of space.
// Unmounted when destroyed.
class SmallTmpfs {
public:
    // Mounts at `folder` (created if needed). On failure returns nothing and
    // puts the reason into `whyNot`.
    static std::optional<SmallTmpfs> Mount(const std::string& folder, std::size_t bytes, std::string& whyNot);

    SmallTmpfs(SmallTmpfs&& other) noexcept;
    SmallTmpfs& operator=(SmallTmpfs&&) = delete;
    ~SmallTmpfs();

    const std::string& Folder() const { return m_folder; }

private:
    explicit SmallTmpfs(std::string folder) : m_folder(std::move(folder)) {}
    std::string m_folder;
};
