/*
 * Makes a real file system for a test out of an image file: the image is formatted, attached to a
 * loop device and mounted through a FUSE driver or the kernel. The work is done by external tools,
 * started without a shell except for the search for them, and judged by their exit status. A
 * RemovableMedium owns the mount and the loop device and releases both when destroyed, the mount
 * first. What the machine lacks is reported as a reason, so that callers can skip instead of fail.
 */
#include "removable_medium.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Runs a command, its output into `outputFile` (or nowhere); its exit status,
// or -1 when it could not be started.
int Run(const std::vector<std::string>& command, const std::string& outputFile = "/dev/null")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pointers refer into `command`, which has to stay unchanged until the spawn; posix_spawnp
    // wants char* but does not write through them.
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = -1;
    // Returns the error number itself instead of setting errno, so anything but 0 means that there
    // is no child to wait for.
    const int spawned = ::posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait; giving up then would leave the child unreaped and its
    // status unknown.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal also gives -1, so callers can treat anything but 0 as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A line is either "nodev", a tab and the name, or just a tab and the name, so the last field is
// the name in both. A driver in a module that is not loaded is not listed and counts as absent.
bool KernelHas(const std::string& fileSystem)
{
    std::ifstream list("/proc/filesystems");
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::string field;
        std::string last;
        while (fields >> field)
            last = field;
        if (last == fileSystem)
            return true;
    }
    return false;
}

// `command -v` is built into the shell, hence the sh. The name is pasted in unquoted, so pass
// plain program names only.
bool OnPath(const std::string& program)
{
    return Run({"sh", "-c", "command -v " + program}) == 0;
}

}  // namespace

std::string MediumName(MediumKind kind)
{
    switch (kind) {
    case MediumKind::ExfatFuse:
        return "ExfatThroughFuse";
    case MediumKind::Fat32Fuse:
        return "Fat32ThroughFuse";
    case MediumKind::ExfatKernel:
        return "ExfatInTheKernel";
    case MediumKind::VfatKernel:
        return "VfatInTheKernel";
    }
    return {};
}

// Checks root, driver and tools before creating anything. Each failure sets `whyNot` and returns
// nothing; on success `whyNot` is left alone.
std::optional<RemovableMedium> RemovableMedium::Make(MediumKind kind, const std::string& folder, std::uint64_t bytes,
                                                     std::string& whyNot)
{
    const bool fuse = kind == MediumKind::ExfatFuse || kind == MediumKind::Fat32Fuse;
    const bool exfat = kind == MediumKind::ExfatFuse || kind == MediumKind::ExfatKernel;
    if (::geteuid() != 0) {
        whyNot = "attaching a loop device and mounting need root";
        return std::nullopt;
    }
    if (fuse && ::access("/dev/fuse", R_OK | W_OK) != 0) {
        whyNot = "no usable /dev/fuse here";
        return std::nullopt;
    }
    if (!fuse && !KernelHas(exfat ? "exfat" : "vfat")) {
        whyNot = std::string("this kernel has no ") + (exfat ? "exfat" : "vfat") +
                 " file system (not in /proc/filesystems)";
        return std::nullopt;
    }
    const std::string mkfs = exfat ? "mkfs.exfat" : "mkfs.vfat";
    const std::string mounter = kind == MediumKind::ExfatFuse ? "mount.exfat-fuse"
                                : kind == MediumKind::Fat32Fuse ? "fusefat"
                                                                : "mount";
    for (const std::string& tool : {mkfs, mounter, std::string("losetup")}) {
        if (!OnPath(tool)) {
            whyNot = tool + " is not installed";
            return std::nullopt;
        }
    }

    const std::string image = folder + "/medium.img";
    const std::string mountPoint = folder + "/mnt";
    std::filesystem::create_directories(mountPoint);
    // Creates the empty file, since truncate() does not create one. It then grows to full size
    // without data being written, so the image takes up little disk space at first.
    std::ofstream{image};
    if (::truncate(image.c_str(), static_cast<off_t>(bytes)) != 0) {
        whyNot = "cannot make the image: " + std::string(std::strerror(errno));
        return std::nullopt;
    }
    const std::vector<std::string> format =
        exfat ? std::vector<std::string>{mkfs, image} : std::vector<std::string>{mkfs, "-F", "32", image};
    if (Run(format) != 0) {
        whyNot = mkfs + " failed";
        return std::nullopt;
    }
    const std::string deviceFile = folder + "/loop-device";
    // With --show, losetup prints the device it picked, and Run sends that output to the file read
    // back below.
    if (Run({"losetup", "--find", "--show", image}, deviceFile) != 0) {
        whyNot = "no loop device could be attached";
        return std::nullopt;
    }
    std::string device;
    std::getline(std::ifstream(deviceFile), device);
    // Takes ownership before the mount is tried, so that every return from here on releases the
    // loop device.
    RemovableMedium medium(mountPoint, device);
    std::vector<std::string> mount;
    switch (kind) {
    case MediumKind::ExfatFuse:
        mount = {mounter, device, mountPoint};
        break;
    case MediumKind::Fat32Fuse:
        mount = {mounter, "-o", "rw+", device, mountPoint};
        break;
    case MediumKind::ExfatKernel:
        mount = {mounter, "-t", "exfat", device, mountPoint};
        break;
    case MediumKind::VfatKernel:
        mount = {mounter, "-t", "vfat", device, mountPoint};
        break;
    }
    if (Run(mount) != 0) {
        whyNot = MediumName(kind) + ": mounting " + device + " failed";
        return std::nullopt;  // the destructor detaches the device
    }
    return medium;
}

// Clearing the other's names matters: a moved-from string may keep its value, and its destructor
// would then unmount what this object now owns.
RemovableMedium::RemovableMedium(RemovableMedium&& other) noexcept
    : m_mountPoint(std::move(other.m_mountPoint)), m_loopDevice(std::move(other.m_loopDevice))
{
    other.m_mountPoint.clear();
    other.m_loopDevice.clear();
}

RemovableMedium::~RemovableMedium()
{
    Unmount();
}

// Unmounts before detaching, because the file system still uses the device. Clearing the names at
// the end makes a second call do nothing.
void RemovableMedium::Unmount() noexcept
{
    if (!m_mountPoint.empty()) {
        // A FUSE driver writes back on unmount; detached only if that fails.
        if (::umount(m_mountPoint.c_str()) != 0)
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
    // Detached lazily by the kernel if a FUSE driver still holds it.
    if (!m_loopDevice.empty())
        Run({"losetup", "-d", m_loopDevice});
    m_mountPoint.clear();
    m_loopDevice.clear();
}

// Leaves about `leave` bytes free. If 12 MiB could be written and `leave` is 1 MiB, the file is
// cut to 11 MiB. Returns false if no more than `leave` bytes could be written, as there is then
// nothing to cut.
bool RemovableMedium::FillUpTo(const std::string& name, std::uint64_t leave) const
{
    // Written until the medium is full, then cut back: what a file system
    // says is free (statvfs) is not what a FUSE driver lets a file take.
    const std::string path = m_mountPoint + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::vector<char> block(64 * 1024, '\x5a');
    std::uint64_t written = 0;
    // A short write counts with the bytes it did put; the loop ends at the first error, normally
    // the one for a full medium.
    for (ssize_t put; (put = ::write(fd, block.data(), block.size())) > 0;)
        written += static_cast<std::uint64_t>(put);
    const bool cut = written > leave && ::ftruncate(fd, static_cast<off_t>(written - leave)) == 0;
    const bool flushed = ::fsync(fd) == 0;
    // close() stands first so that the descriptor is closed even when the cut or the flush failed.
    return ::close(fd) == 0 && cut && flushed;
}
