#include "ch341a.h"

#include <algorithm>

namespace {

// The commands of the CH341A's bulk OUT stream.
constexpr std::uint8_t kSpiStream = 0xA8;
constexpr std::uint8_t kI2cStream = 0xAA;  // also sets the stream speed
constexpr std::uint8_t kUioStream = 0xAB;
// Sub-commands of the I2C stream.
constexpr std::uint8_t kI2cSet = 0x60;     // low bits: the speed
constexpr std::uint8_t kI2cEnd = 0x00;
constexpr std::uint8_t kSpeed100k = 0x01;  // the speed flashrom uses; SPI single
// Sub-commands of the UIO stream: pin levels (low six bits) and directions.
constexpr std::uint8_t kUioOut = 0x80;
constexpr std::uint8_t kUioDir = 0x40;
constexpr std::uint8_t kUioEnd = 0x20;
constexpr std::uint8_t kCsReleased = 0x37;  // D0 (chip select) high
constexpr std::uint8_t kCsAsserted = 0x36;  // D0 low

std::uint8_t Mirror(std::uint8_t byte)
{
    byte = static_cast<std::uint8_t>((byte & 0xF0) >> 4 | (byte & 0x0F) << 4);
    byte = static_cast<std::uint8_t>((byte & 0xCC) >> 2 | (byte & 0x33) << 2);
    byte = static_cast<std::uint8_t>((byte & 0xAA) >> 1 | (byte & 0x55) << 1);
    return byte;
}

}  // namespace

void Ch341a::Open()
{
    UsbExchange exchange;
    exchange.outTransfers.push_back({kI2cStream, kI2cSet | kSpeed100k, kI2cEnd});
    m_transport.Exchange(exchange, {});
    PinsPacket(true);
}

void Ch341a::Close()
{
    PinsPacket(false);
}

void Ch341a::PinsPacket(bool drive)
{
    UsbExchange exchange;
    exchange.outTransfers.push_back(
        {kUioStream, kUioOut | kCsReleased, static_cast<std::uint8_t>(kUioDir | (drive ? 0x3F : 0x3E)), kUioEnd});
    m_transport.Exchange(exchange, {});
}

// Each transaction is one OUT transfer: a full packet that releases and then
// asserts the chip select (the repeated release holds it high long enough),
// then the SPI stream packets, of which only the last may be short: the
// device ends a packet where the USB packet ends, and a chip takes a command
// only when its select rises right after the command's last bit. One more
// transfer releases the select at the end.
UsbExchange Ch341a::Encode(std::span<const SpiTransaction> transactions) const
{
    UsbExchange exchange;
    for (const SpiTransaction& transaction : transactions) {
        std::vector<std::uint8_t> out = {kUioStream,         kUioOut | kCsReleased, kUioOut | kCsReleased,
                                         kUioOut | kCsReleased, kUioOut | kCsAsserted, kUioEnd};
        out.resize(kPacketSize, 0x00);
        const std::size_t total = transaction.write.size() + transaction.read;
        for (std::size_t done = 0; done < total;) {
            const std::size_t now = std::min(kStreamBytes, total - done);
            out.push_back(kSpiStream);
            for (std::size_t i = done; i < done + now; ++i)
                out.push_back(i < transaction.write.size() ? Mirror(transaction.write[i]) : 0xFF);
            exchange.inLengths.push_back(static_cast<std::uint8_t>(now));
            done += now;
        }
        exchange.outTransfers.push_back(std::move(out));
    }
    exchange.outTransfers.push_back({kUioStream, kUioOut | kCsReleased, kUioEnd});
    return exchange;
}

std::vector<std::vector<std::uint8_t>> Ch341a::Run(std::span<const SpiTransaction> transactions)
{
    const UsbExchange exchange = Encode(transactions);
    std::vector<std::uint8_t> in(exchange.InBytes());
    m_transport.Exchange(exchange, in);
    std::vector<std::vector<std::uint8_t>> reads;
    std::size_t at = 0;
    for (const SpiTransaction& transaction : transactions) {
        at += transaction.write.size();
        std::vector<std::uint8_t> read(transaction.read);
        for (std::size_t i = 0; i < transaction.read; ++i)
            read[i] = Mirror(in[at + i]);
        at += transaction.read;
        reads.push_back(std::move(read));
    }
    return reads;
}

void Ch341a::RunInto(const SpiTransaction& transaction, std::span<std::uint8_t> into)
{
    const UsbExchange exchange = Encode(std::span(&transaction, 1));
    std::vector<std::uint8_t> in(exchange.InBytes());
    m_transport.Exchange(exchange, in);
    const std::size_t at = transaction.write.size();
    for (std::size_t i = 0; i < transaction.read && i < into.size(); ++i)
        into[i] = Mirror(in[at + i]);
}
