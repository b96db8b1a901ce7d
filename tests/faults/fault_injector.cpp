#include "fault_injector.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "file.h"
#include "file_descriptor_calls.h"

namespace {

struct ActivePlan {
    FaultPlan plan;
    FileDescriptorCalls real{};
    int passes = 0;
    bool lastAtStart = false;  // the last read or copy began at offset 0
    bool fired = false;
};

ActivePlan* g_active = nullptr;

const char* const kKindNames[] = {"read-error", "close-error", "resize-source", "remove-source", "replace-source"};

bool Concerns(int fd)
{
    char link[PATH_MAX + 1];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(proc.c_str(), link, PATH_MAX);
    if (length <= 0)
        return false;
    const std::string reached(link, static_cast<std::size_t>(length));
    // A file being created is written under a temporary name until it is complete.
    const std::string partial = CFile::PartialName(g_active->plan.path, 0);
    const std::string partialPrefix = partial.substr(0, partial.size() - 8);
    return reached == g_active->plan.path || reached.starts_with(partialPrefix);
}

// What another program does to the file by its name: writes it anew, its
// bytes `shift` places later.
void Rewrite(const std::string& path, std::uint64_t shift)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t moved = std::min<std::size_t>(shift, bytes.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(moved, '\0') << bytes.substr(0, bytes.size() - moved);
    if (!out)
        throw std::runtime_error("cannot rewrite " + path);
}

// Before a read or copy of up to `count` bytes from the position of `fd`:
// counts the passes, does what the plan does to the file, and returns how
// many bytes may pass, or -1 with errno set for one that fails.
ssize_t Allow(int fd, std::size_t count)
{
    ActivePlan& active = *g_active;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at == 0 && !active.lastAtStart)
        ++active.passes;
    active.lastAtStart = at == 0;
    const FaultPlan& plan = active.plan;
    if (active.passes != plan.pass)
        return static_cast<ssize_t>(count);
    const auto position = static_cast<std::uint64_t>(at);
    switch (plan.kind) {
    case FaultPlan::Kind::ReadError:
        if (position >= plan.offset) {
            active.fired = true;
            errno = EIO;
            return -1;
        }
        return static_cast<ssize_t>(std::min<std::uint64_t>(count, plan.offset - position));
    case FaultPlan::Kind::ResizeSource:
    case FaultPlan::Kind::RemoveSource:
    case FaultPlan::Kind::ReplaceSource:
        if (at == 0 && !active.fired) {
            active.fired = true;
            int done = 0;
            if (plan.kind == FaultPlan::Kind::ResizeSource)
                done = ::truncate(plan.path.c_str(), static_cast<off_t>(plan.offset));
            else if (plan.kind == FaultPlan::Kind::RemoveSource)
                done = ::unlink(plan.path.c_str());
            else
                Rewrite(plan.path, plan.offset);
            if (done != 0)
                throw std::runtime_error("cannot change " + plan.path);
        }
        break;
    case FaultPlan::Kind::CloseError:
        break;
    }
    return static_cast<ssize_t>(count);
}

ssize_t FaultyRead(int fd, void* buffer, std::size_t count)
{
    if (!Concerns(fd))
        return g_active->real.read(fd, buffer, count);
    const ssize_t allowed = Allow(fd, count);
    return allowed < 0 ? -1 : g_active->real.read(fd, buffer, static_cast<std::size_t>(allowed));
}

// CFile copies from the file positions: the offsets are always null.
ssize_t FaultyCopy(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count, unsigned flags)
{
    if (!Concerns(in))
        return g_active->real.copyFileRange(in, inOffset, out, outOffset, count, flags);
    const ssize_t allowed = Allow(in, count);
    return allowed < 0 ? -1
                       : g_active->real.copyFileRange(in, inOffset, out, outOffset, static_cast<std::size_t>(allowed),
                                                      flags);
}

int FaultyClose(int fd)
{
    ActivePlan& active = *g_active;
    if (active.fired || active.plan.kind != FaultPlan::Kind::CloseError || !Concerns(fd))
        return active.real.close(fd);
    active.fired = true;
    // As with a write error reported at close (NFS, a full quota): the
    // descriptor is gone all the same.
    active.real.close(fd);
    errno = EIO;
    return -1;
}

}  // namespace

std::string FaultPlan::ToText() const
{
    return std::string(kKindNames[static_cast<int>(kind)]) + " " + std::to_string(pass) + " " +
           std::to_string(offset) + " " + path;
}

std::optional<FaultPlan> FaultPlan::FromText(const std::string& text)
{
    std::istringstream in(text);
    std::string kind;
    FaultPlan plan;
    if (!(in >> kind >> plan.pass >> plan.offset) || in.get() != ' ')
        return std::nullopt;
    std::getline(in, plan.path, '\0');
    for (int i = 0; i < static_cast<int>(std::size(kKindNames)); ++i) {
        if (kind == kKindNames[i]) {
            plan.kind = static_cast<Kind>(i);
            return plan.path.empty() ? std::nullopt : std::optional<FaultPlan>(plan);
        }
    }
    return std::nullopt;
}

FaultInjector::FaultInjector(const FaultPlan& plan)
{
    if (g_active != nullptr)
        throw std::logic_error("one fault injector at a time");
    g_active = new ActivePlan{plan};
    g_active->real = SubstituteFileDescriptorCalls({FaultyRead, FaultyCopy, FaultyClose});
}

FaultInjector::~FaultInjector()
{
    SubstituteFileDescriptorCalls(g_active->real);
    delete g_active;
    g_active = nullptr;
}

bool FaultInjector::Fired() const
{
    return g_active->fired;
}
