#include "bus_transport.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

const char* StatusName(TransferStatus status)
{
    switch (status) {
    case TransferStatus::Completed: return "completed";
    case TransferStatus::TimedOut: return "timed out";
    case TransferStatus::NoDevice: return "no device";
    case TransferStatus::Cancelled: return "cancelled";
    case TransferStatus::Overflow: return "overflow";
    }
    return "?";
}

}  // namespace

void BusTransport::Exchange(const UsbExchange& exchange, std::span<std::uint8_t> in)
{
    ++m_exchanges;
    if (beforeExchange)
        beforeExchange(m_exchanges);
    std::size_t outsLeft = exchange.outTransfers.size();
    std::vector<UsbBulkBus::TransferId> outIds;
    for (const std::vector<std::uint8_t>& out : exchange.outTransfers)
        outIds.push_back(m_bus.SubmitOut(out, m_nowUs, kTimeoutUs));

    struct Expected {
        std::size_t offset;
        std::size_t length;
    };
    std::map<UsbBulkBus::TransferId, Expected> inFlight;
    std::size_t nextIn = 0;
    std::size_t offset = 0;
    std::size_t insLeft = exchange.inLengths.size();
    auto submitIns = [&] {
        while (inFlight.size() < kInFlight && nextIn < exchange.inLengths.size()) {
            const std::size_t length = exchange.inLengths[nextIn++];
            inFlight[m_bus.SubmitIn(length, m_nowUs, kTimeoutUs)] = {offset, length};
            offset += length;
        }
    };
    submitIns();
    std::string failure;
    while (outsLeft > 0 || insLeft > 0) {
        const std::vector<UsbBulkBus::EndedTransfer> ended = m_bus.Run(m_nowUs);
        for (const UsbBulkBus::EndedTransfer& transfer : ended) {
            if (transfer.status != TransferStatus::Completed && failure.empty())
                failure = std::string("a transfer ended: ") + StatusName(transfer.status);
            if (transfer.endpoint == Ch341aDevice::kBulkOutEndpoint) {
                --outsLeft;
                continue;
            }
            const auto expected = inFlight.find(transfer.id);
            if (expected == inFlight.end())
                continue;
            if (transfer.status == TransferStatus::Completed && transfer.data.size() != expected->second.length &&
                failure.empty())
                failure = "the programmer answered out of step";
            if (failure.empty())
                std::copy(transfer.data.begin(), transfer.data.end(),
                          in.begin() + static_cast<std::ptrdiff_t>(expected->second.offset));
            inFlight.erase(expected);
            --insLeft;
        }
        if (!failure.empty()) {
            // What is still in flight is cancelled, as the page's transport does.
            for (UsbBulkBus::TransferId id : outIds)
                m_bus.Cancel(id);
            for (const auto& [id, expected] : inFlight)
                m_bus.Cancel(id);
            m_bus.Run(m_nowUs);
            throw UsbError(failure);
        }
        submitIns();
        if (ended.empty()) {
            const std::uint64_t next = m_bus.NextEventUs();
            if (next == 0)
                throw UsbError("the bus stalled with transfers in flight");
            m_nowUs = std::max(m_nowUs + 1, next);
        }
    }
}
