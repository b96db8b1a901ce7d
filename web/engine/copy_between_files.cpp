// The browser's copy between files. The bytes of the dump before and behind
// the font need not pass through the engine: the worker (Module.copyBetween)
// adds the dump's slice to the patched copy as it is, as the kernel's
// copy_file_range does on a real disk. Where it cannot (other files, or no
// worker), the call is refused as a kernel without it would refuse it, and
// CFile::CopyTo goes on with reads and writes through its buffer.
#include <cerrno>
#include <cstddef>
#include <sys/types.h>

#include <emscripten.h>

namespace {

// The count copied, 0 at the end of the source, or -1 where the files are not
// a dump and a patched copy.
EM_JS(double, CopyBetween, (int source, int destination, double count), {
    var copy = Module["copyBetween"];
    var input = FS.getStream(source);
    var output = FS.getStream(destination);
    return copy && input && output ? copy(input, output, count) : -1;
});

}  // namespace

extern "C" ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count, unsigned)
{
    const double copied = inOffset || outOffset ? -1 : CopyBetween(in, out, static_cast<double>(count));
    if (copied < 0) {
        errno = ENOSYS;
        return -1;
    }
    return static_cast<ssize_t>(copied);
}
