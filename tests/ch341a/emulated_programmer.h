#pragma once

#include "ch341a_device.h"
#include "spi_flash_chip.h"
#include "usb_bulk_bus.h"

// A CH341A with one chip behind it and the host's bus in front: what a test
// plugs in. Not movable: the device and the bus refer to the parts beside them.
class EmulatedProgrammer {
public:
    explicit EmulatedProgrammer(FlashModel model) : chip(model), device(chip), bus(device) {}
    EmulatedProgrammer(const EmulatedProgrammer&) = delete;
    EmulatedProgrammer& operator=(const EmulatedProgrammer&) = delete;

    SpiFlashChip chip;
    Ch341aDevice device;
    UsbBulkBus bus;
};
