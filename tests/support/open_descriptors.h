#pragma once

#include <cstddef>

// The number of file descriptors this process holds open that reach a file,
// a pipe or a socket.
std::size_t OpenDescriptorCount();
