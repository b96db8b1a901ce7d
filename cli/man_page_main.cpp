// bramblet-patch-man-page TEMPLATE PAGE: writes the man page of bramblet-patch
// at build time. PAGE is TEMPLATE with its placeholder line replaced by the
// option list of --help, in roff.
#include <string_view>

#include "command_line.h"
#include "man_page.h"

int main(int argc, char** argv)
{
    constexpr std::string_view kOperands[] = {"SOURCE", "DESTINATION"};
    const ManPageList lists[] = {{kOptionListPlaceholder, OptionHelps()}};
    return WriteManPage(argc, argv, lists, kOperands);
}
