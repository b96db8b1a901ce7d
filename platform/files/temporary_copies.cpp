#include "temporary_copies.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

#ifdef _WIN32
constexpr std::size_t kMaxName = 3 * 32768;  // UTF-8 of the longest \\?\ name
#else
constexpr std::size_t kMaxName = 4096;  // PATH_MAX: a longer name cannot be created
#endif
constexpr std::size_t kEntries = 8;

// An entry's version is odd while its name changes: a reader that sees the
// same even version before and after copying the name has a whole one.
struct Entry {
    std::atomic<std::uint32_t> version{0};
    char name[kMaxName];
};
std::array<Entry, kEntries> g_entries;
std::array<bool, kEntries> g_taken{};
std::mutex g_taking;

void SetName(Entry& entry, std::string_view name)
{
    entry.version.fetch_add(1, std::memory_order_acq_rel);
    name.copy(entry.name, name.size());  // an empty name may have no data at all
    entry.name[name.size()] = '\0';
    entry.version.fetch_add(1, std::memory_order_release);
}

}  // namespace

namespace temporary_copies {

int Add(std::string_view name) noexcept
{
    if (name.empty() || name.size() >= kMaxName || name.find('\0') != std::string_view::npos)
        return -1;
    int taken = -1;
    {
        const std::lock_guard lock(g_taking);
        for (std::size_t i = 0; i < kEntries && taken < 0; ++i) {
            if (!g_taken[i]) {
                g_taken[i] = true;
                taken = static_cast<int>(i);
            }
        }
    }
    if (taken >= 0)
        SetName(g_entries[static_cast<std::size_t>(taken)], name);
    return taken;
}

void Remove(int entry) noexcept
{
    if (entry < 0 || entry >= static_cast<int>(kEntries))
        return;
    SetName(g_entries[static_cast<std::size_t>(entry)], {});
    const std::lock_guard lock(g_taking);
    g_taken[static_cast<std::size_t>(entry)] = false;
}

void RemoveAll(void (*remove)(const char* name)) noexcept
{
    for (Entry& entry : g_entries) {
        char name[kMaxName];
        const std::uint32_t before = entry.version.load(std::memory_order_acquire);
        if (before % 2 != 0)
            continue;
        std::memcpy(name, entry.name, kMaxName);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (entry.version.load(std::memory_order_relaxed) == before && name[0] != '\0')
            remove(name);
    }
}

}  // namespace temporary_copies
