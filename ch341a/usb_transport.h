#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The USB traffic of one exchange with the programmer: bulk OUT transfers
// sent in order, and the bulk IN transfers that answer them, each expecting
// exactly one packet of the given length. A transport submits them together
// and keeps many IN transfers in flight, so that an exchange is bound by the
// bus, not by round trips.
struct UsbExchange {
    std::vector<std::vector<std::uint8_t>> outTransfers;
    std::vector<std::uint8_t> inLengths;

    std::size_t InBytes() const
    {
        std::size_t bytes = 0;
        for (std::uint8_t length : inLengths)
            bytes += length;
        return bytes;
    }
};

// A transfer that failed: the device is gone, stalled or answered out of step.
class UsbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bulk endpoints of a claimed CH341A. Implementations: the page's WebUSB
// transport, and the tests' emulated device.
class UsbTransport {
public:
    virtual ~UsbTransport() = default;
    // Runs `exchange` and fills `in` (exchange.InBytes() long) with the IN
    // packets' bytes in order. Throws UsbError.
    virtual void Exchange(const UsbExchange& exchange, std::span<std::uint8_t> in) = 0;
};
