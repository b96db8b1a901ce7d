#pragma once

#include <string>

// What the file layer says, on this platform, when a name reaches nothing.
std::string MissingFileText();
