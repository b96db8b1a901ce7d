/*
 * Decides by name alone whether a programmer may be used, and words the refusal when it may not.
 * Only the allowed list grants permission: the two other lists merely choose a more exact
 * sentence, and a name found in no list is refused as well.
 */
#include "programmer_policy.h"

#include <algorithm>

namespace {

// The order here is the order users see, both through AllowedProgrammers and in the refusal that
// lists the choices.
constexpr std::string_view kAllowed[] = {
    "ch341a_spi",     "ft2232_spi",     "serprog",       "buspirate_spi", "dediprog",         "developerbox",
    "rayer_spi",      "pony_spi",       "linux_spi",     "usbblaster_spi", "pickit2_spi",     "digilent_spi",
    "jlink_spi",      "stlinkv3_spi",   "dirtyjtag_spi", "raiden_debug_spi", "dummy",
};

// The computer's own firmware chip, through its chipset or the kernel.
constexpr std::string_view kOwnFirmware[] = {"internal", "linux_mtd"};

// Cards that sit inside the computer and flash their own chip.
constexpr std::string_view kCardsInside[] = {
    "nic3com",  "nicrealtek",  "nicnatsemi", "nicintel", "nicintel_spi", "nicintel_eeprom", "gfxnvidia",
    "drkaiser", "satasii",     "satamv",     "atahpt",   "atavia",       "atapromise",      "it8212",
    "ogp_spi",  "mstarddc_spi",
};

bool Lists(std::span<const std::string_view> names, std::string_view name)
{
    // The match is exact, including case, so "Dummy" is not "dummy".
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string_view ProgrammerName(std::string_view programmer)
{
    // Without a colon find returns npos and substr keeps the whole text; "serprog:ip=host" gives
    // "serprog".
    return programmer.substr(0, programmer.find(':'));
}

std::optional<std::string> ProgrammerRefusal(std::string_view programmer)
{
    const std::string name(ProgrammerName(programmer));
    if (Lists(kAllowed, name))
        return std::nullopt;
    if (Lists(kOwnFirmware, name))
        return "the programmer " + name +
               " reaches this computer's own firmware chip, not a camera's: bramblet-chip never writes it";
    if (Lists(kCardsInside, name))
        return "the programmer " + name +
               " flashes a card inside this computer, not a camera's chip on a clip: bramblet-chip does not drive it";
    std::string known;
    // An empty programmer ends here too, quoted as '' in the message.
    for (std::string_view allowed : kAllowed)
        known += (known.empty() ? "" : ", ") + std::string(allowed);
    return "'" + name + "' is not a programmer that holds a camera's chip; use one of " + known;
}

std::span<const std::string_view> AllowedProgrammers()
{
    // The span refers to a static array, so it stays valid for the whole run.
    return kAllowed;
}
