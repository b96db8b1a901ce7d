// The emulated programmer's C functions for JavaScript: one CH341A with one
// chip behind it per handle, its bus driven on the page's clock
// (microseconds, as doubles: JavaScript has no 64-bit integers here).
#include <cstdint>
#include <memory>
#include <vector>

#include <emscripten.h>

#include "emulated_programmer.h"

namespace {

struct Emulator {
    explicit Emulator(FlashModel model) : programmer(model) {}
    EmulatedProgrammer programmer;
    std::vector<UsbBulkBus::EndedTransfer> ended;  // of the last run
};

std::uint64_t Us(double us) { return us <= 0 ? 0 : static_cast<std::uint64_t>(us); }

}  // namespace

extern "C" {

// 0 W25Q16, 1 MX25L8006E, 2 SST25VF016B.
EMSCRIPTEN_KEEPALIVE Emulator* emulator_create(int model) {
    if (model < 0 || model > 2) {
        return nullptr;
    }
    return new Emulator(static_cast<FlashModel>(model));
}
EMSCRIPTEN_KEEPALIVE void emulator_destroy(Emulator* e) { delete e; }

EMSCRIPTEN_KEEPALIVE double emulator_chip_size(Emulator* e) { return static_cast<double>(e->programmer.chip.Size()); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* emulator_chip_contents(Emulator* e) {
    return e->programmer.chip.Contents().data();
}
// 0 when loaded, -1 when the image is not the chip's size.
EMSCRIPTEN_KEEPALIVE int emulator_chip_load(Emulator* e, const std::uint8_t* image, double length) {
    if (static_cast<std::size_t>(length) != e->programmer.chip.Size()) {
        return -1;
    }
    e->programmer.chip.Load(std::span<const std::uint8_t>(image, e->programmer.chip.Size()));
    return 0;
}
EMSCRIPTEN_KEEPALIVE int emulator_chip_status(Emulator* e) { return e->programmer.chip.Status(); }
EMSCRIPTEN_KEEPALIVE void emulator_chip_set_status(Emulator* e, int status) {
    e->programmer.chip.SetStatus(static_cast<std::uint8_t>(status));
}
EMSCRIPTEN_KEEPALIVE void emulator_chip_set_write_protect_pin(Emulator* e, int low) {
    e->programmer.chip.SetWriteProtectPin(low != 0);
}
EMSCRIPTEN_KEEPALIVE void emulator_chip_set_jedec_id(Emulator* e, int first, int second, int third) {
    e->programmer.chip.SetJedecId({static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second),
                                   static_cast<std::uint8_t>(third)});
}
EMSCRIPTEN_KEEPALIVE void emulator_set_chip_connected(Emulator* e, int connected) {
    e->programmer.device.SetChipConnected(connected != 0);
}
// 0 programs, 1 erases, 2 refused by protection, 3 ignored without write enable, 4 status reads.
EMSCRIPTEN_KEEPALIVE double emulator_chip_counter(Emulator* e, int which) {
    const FlashCounters& c = e->programmer.chip.Counters();
    const std::uint64_t values[] = {c.programs, c.erases, c.refusedProtected, c.ignoredNoWrite, c.statusReads};
    return which >= 0 && which < 5 ? static_cast<double>(values[which]) : -1;
}

EMSCRIPTEN_KEEPALIVE double emulator_submit_out(Emulator* e, const std::uint8_t* data, double length, double nowUs) {
    const auto size = static_cast<std::size_t>(length);
    return static_cast<double>(e->programmer.bus.SubmitOut(std::span<const std::uint8_t>(data, size), Us(nowUs)));
}
EMSCRIPTEN_KEEPALIVE double emulator_submit_in(Emulator* e, double length, double nowUs) {
    return static_cast<double>(e->programmer.bus.SubmitIn(static_cast<std::size_t>(length), Us(nowUs)));
}
EMSCRIPTEN_KEEPALIVE void emulator_cancel(Emulator* e, double id) {
    e->programmer.bus.Cancel(static_cast<UsbBulkBus::TransferId>(id));
}

// Runs the bus; returns how many transfers ended, read with emulator_ended_*.
EMSCRIPTEN_KEEPALIVE int emulator_run(Emulator* e, double nowUs) {
    e->ended = e->programmer.bus.Run(Us(nowUs));
    return static_cast<int>(e->ended.size());
}
EMSCRIPTEN_KEEPALIVE double emulator_ended_id(Emulator* e, int i) { return static_cast<double>(e->ended[i].id); }
// 0 completed, 1 timed out, 2 no device, 3 cancelled, 4 overflow.
EMSCRIPTEN_KEEPALIVE int emulator_ended_status(Emulator* e, int i) { return static_cast<int>(e->ended[i].status); }
EMSCRIPTEN_KEEPALIVE int emulator_ended_endpoint(Emulator* e, int i) { return e->ended[i].endpoint; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* emulator_ended_data(Emulator* e, int i) { return e->ended[i].data.data(); }
EMSCRIPTEN_KEEPALIVE int emulator_ended_length(Emulator* e, int i) { return static_cast<int>(e->ended[i].data.size()); }

EMSCRIPTEN_KEEPALIVE double emulator_next_event_us(Emulator* e) {
    return static_cast<double>(e->programmer.bus.NextEventUs());
}
EMSCRIPTEN_KEEPALIVE int emulator_idle(Emulator* e) { return e->programmer.bus.Idle() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void emulator_set_latency_us(Emulator* e, double us) { e->programmer.bus.SetLatencyUs(Us(us)); }
// 0 OUT transfers, 1 OUT bytes, 2 IN transfers, 3 IN bytes.
EMSCRIPTEN_KEEPALIVE double emulator_traffic(Emulator* e, int which) {
    const UsbTraffic& t = e->programmer.bus.Traffic();
    const std::uint64_t values[] = {t.outTransfers, t.outBytes, t.inTransfers, t.inBytes};
    return which >= 0 && which < 4 ? static_cast<double>(values[which]) : -1;
}
EMSCRIPTEN_KEEPALIVE void emulator_unplug(Emulator* e) { e->programmer.device.Unplug(); }
EMSCRIPTEN_KEEPALIVE int emulator_plugged(Emulator* e) { return e->programmer.device.Plugged() ? 1 : 0; }

}  // extern "C"
