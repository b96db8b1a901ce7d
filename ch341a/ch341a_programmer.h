#pragma once

#include <optional>
#include <string>

#include "ch341a.h"
#include "chip_programmer.h"
#include "spi_flash.h"

// The chip job's programmer on Bramblet's own CH341A driver: the page's.
// Images travel as files (in the page, emscripten's memory file system) and
// pass through the driver in pieces, so memory holds one piece of each.
class Ch341aProgrammer : public IChipProgrammer {
public:
    explicit Ch341aProgrammer(UsbTransport& transport) : m_ch341a(transport), m_flash(m_ch341a) {}

    std::string Name() const override { return "CH341A over USB"; }
    ChipIdentity Probe() override;
    void Read(const std::string& file, IChipProgress& progress) override;
    ChipWriteReport Write(const std::string& image, const std::optional<std::string>& current,
                          IChipProgress& progress) override;

    const ProbedFlash& Chip() const { return m_flash.Chip(); }

private:
    void RequireProbed();

    Ch341a m_ch341a;
    SpiFlash m_flash;
    bool m_probed = false;
};
