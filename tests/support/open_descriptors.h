#pragma once

#include <cstddef>

// The number of file descriptors this process holds open.
std::size_t OpenDescriptorCount();
