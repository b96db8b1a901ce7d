#pragma once

#include <string_view>

// The texts of the status log that callers compare against.
namespace status_text {

inline constexpr std::string_view kPatchFailed = "Patch FAILED";
inline constexpr std::string_view kVerdictSuccess = "Data successfully patched!";
inline constexpr std::string_view kVerdictOneWarning =
    "Data has been patched, but a manual check is advised. See warning message";
inline constexpr std::string_view kVerdictTwoWarnings =
    "Data has been patched, but a manual check is advised. See warning messages";

}  // namespace status_text
