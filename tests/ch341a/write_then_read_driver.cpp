// A CH341A driver that breaks the device's rule: it sends a whole read
// command with one synchronous OUT transfer and only then asks for the
// answers. On the device (and on the emulated one) the OUT transfer stalls
// after the first SPI packet, whose answer nobody reads, and times out.
// Prints what libusb answered; exits 0 only when the read went through.
#include <libusb.h>

#include <cstdio>
#include <vector>

int main() {
    if (libusb_init(nullptr) != 0) {
        return 2;
    }
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(nullptr, 0x1a86, 0x5512);
    if (!handle || libusb_claim_interface(handle, 0) != 0) {
        std::puts("no CH341A");
        return 2;
    }
    // Chip select low, then READ of 100 bytes at 0 in four SPI packets (the
    // bytes go least significant bit first: 03 is C0).
    std::vector<unsigned char> out = {0xab, 0x80 | 0x37, 0x40 | 0x3f, 0x80 | 0x36, 0x20};
    out.resize(32, 0);
    std::size_t left = 4 + 100;
    bool first = true;
    while (left > 0) {
        const std::size_t now = left < 31 ? left : 31;
        out.push_back(0xa8);
        for (std::size_t i = 0; i < now; ++i) {
            out.push_back(first && i == 0 ? 0xc0 : first && i < 4 ? 0x00 : 0xff);
        }
        first = false;
        left -= now;
    }
    int sent = 0;
    const int written = libusb_bulk_transfer(handle, 0x02, out.data(), static_cast<int>(out.size()), &sent, 500);
    std::printf("OUT: %s, %d of %zu bytes\n", libusb_error_name(written), sent, out.size());
    unsigned char in[31];
    int received = 0;
    int reads = 0;
    while (libusb_bulk_transfer(handle, 0x82, in, sizeof in, &received, 200) == 0) {
        ++reads;
    }
    std::printf("IN: %d packets\n", reads);
    libusb_release_interface(handle, 0);
    libusb_close(handle);
    libusb_exit(nullptr);
    return written == 0 ? 0 : 1;
}
