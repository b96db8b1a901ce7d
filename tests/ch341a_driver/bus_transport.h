#pragma once

#include <cstdint>
#include <functional>

#include "usb_bulk_bus.h"
#include "usb_transport.h"

// The driver's USB transport over the emulated host bus, as the page's
// WebUSB transport works: every OUT transfer of an exchange submitted at
// once, up to 32 IN transfers in flight, each resubmitted as one ends. Time
// advances only to the bus's next event, so a test runs as fast as the
// model, and with a modelled latency the clock says how long the bus took.
class BusTransport : public UsbTransport {
public:
    static constexpr std::size_t kInFlight = 32;
    static constexpr std::uint64_t kTimeoutUs = 1'000'000;  // as flashrom's

    explicit BusTransport(UsbBulkBus& bus) : m_bus(bus) {}

    void Exchange(const UsbExchange& exchange, std::span<std::uint8_t> in) override;

    std::uint64_t NowUs() const { return m_nowUs; }
    std::uint64_t Exchanges() const { return m_exchanges; }
    // Called before each exchange with its number (from 1): a test pulls the
    // programmer out there.
    std::function<void(std::uint64_t)> beforeExchange;

private:
    UsbBulkBus& m_bus;
    std::uint64_t m_nowUs = 0;
    std::uint64_t m_exchanges = 0;
};
