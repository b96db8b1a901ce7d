#include "fault_injector.h"

#include <cerrno>
#include <climits>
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
    bool fired = false;
};

ActivePlan* g_active = nullptr;

const char* const kKindNames[] = {"read-error", "close-error", "truncate-source", "remove-source"};

bool Concerns(int fd)
{
    char link[PATH_MAX + 1];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(proc.c_str(), link, PATH_MAX);
    return length > 0 && std::string(link, static_cast<std::size_t>(length)) == g_active->plan.path;
}

ssize_t FaultyRead(int fd, void* buffer, std::size_t count)
{
    ActivePlan& active = *g_active;
    if (active.fired || !Concerns(fd))
        return active.real.read(fd, buffer, count);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at == 0)
        ++active.passes;
    const FaultPlan& plan = active.plan;
    switch (plan.kind) {
    case FaultPlan::Kind::ReadError:
        if (active.passes == plan.pass && static_cast<std::uint64_t>(at) >= plan.offset) {
            active.fired = true;
            errno = EIO;
            return -1;
        }
        break;
    case FaultPlan::Kind::TruncateSource:
    case FaultPlan::Kind::RemoveSource:
        if (at == 0 && active.passes == plan.pass) {
            active.fired = true;
            // What another program does to the file by its name.
            const int done = plan.kind == FaultPlan::Kind::TruncateSource
                                 ? ::truncate(plan.path.c_str(), static_cast<off_t>(plan.offset))
                                 : ::unlink(plan.path.c_str());
            if (done != 0)
                throw std::runtime_error("cannot change " + plan.path);
        }
        break;
    case FaultPlan::Kind::CloseError:
        break;
    }
    return active.real.read(fd, buffer, count);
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
    for (int i = 0; i < 4; ++i) {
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
    g_active->real = SubstituteFileDescriptorCalls({FaultyRead, FaultyClose});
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
