// The browser's file system has no copy between files. Refused as a kernel
// without the call would refuse it, CFile::CopyTo goes on with reads and
// writes through its buffer.
#include <cerrno>
#include <cstddef>
#include <sys/types.h>

extern "C" ssize_t copy_file_range(int, off_t*, int, off_t*, std::size_t, unsigned)
{
    errno = ENOSYS;
    return -1;
}
