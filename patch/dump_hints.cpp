#include "dump_hints.h"

#include <bit>

#include "status_text.h"

std::vector<std::string> DumpHints(const SearchFindings& findings, FontMode mode, ModeChoice choice)
{
    std::vector<std::string> hints;
    if (findings.onlyByte)
        hints.push_back(status_text::OnlyByte(*findings.onlyByte));
    if (findings.otherModeSignature)
        hints.push_back(status_text::OtherModeSignature(OtherMode(mode), choice));
    if (findings.blankedFontAt)
        hints.push_back(status_text::LooksAlreadyPatched(*findings.blankedFontAt));
    if (findings.sourceLength == 0)
        hints.emplace_back(status_text::kEmptyDump);
    else if (findings.sourceLength < kSmallestChip)
        hints.push_back(status_text::ShorterThanAChip(findings.sourceLength));
    else if (!std::has_single_bit(findings.sourceLength))
        hints.push_back(status_text::NotAPowerOfTwo(findings.sourceLength));
    return hints;
}
