// bramblet-chip-man-page TEMPLATE PAGE: writes the man page of bramblet-chip
// at build time, its command and option lists from the entries of --help.
#include <string_view>

#include "chip_command_line.h"
#include "man_page.h"

int main(int argc, char** argv)
{
    constexpr std::string_view kOperands[] = {"FILE", "BACKUP", "NAME", "DIR", "PATH"};
    const ManPageList lists[] = {
        {".\\\" The command list of --help goes here, at build time.", ChipCommandHelps()},
        {kOptionListPlaceholder, ChipOptionHelps()},
    };
    return WriteManPage(argc, argv, lists, kOperands);
}
