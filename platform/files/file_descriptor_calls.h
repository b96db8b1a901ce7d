#pragma once

#include <cstddef>
#include <sys/types.h>

// POSIX only. The system calls CFile makes on an open descriptor that a test
// cannot make fail for real: reading, copying between files and closing.
// They are the real calls unless a test substitutes others for the whole
// process.
struct FileDescriptorCalls {
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
    ssize_t (*copyFileRange)(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t count, unsigned flags);
    int (*close)(int fd);
};
// Puts `calls` in place and returns the ones in place before.
FileDescriptorCalls SubstituteFileDescriptorCalls(const FileDescriptorCalls& calls);
