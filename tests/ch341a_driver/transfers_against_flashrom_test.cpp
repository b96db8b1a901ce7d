// A read of the whole chip by Bramblet's driver against Debian's flashrom
// reading the same emulated chip (flashrom -p ch341a_spi with the libusb
// stand-in loaded into it): no more USB transfers, each way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "bus_transport.h"
#include "ch341a.h"
#include "emulated_programmer.h"
#include "file_bytes.h"
#include "program_run.h"
#include "scratch_dir.h"
#include "spi_flash.h"

namespace {

std::map<std::string, std::uint64_t> ReadTraffic(const std::string& name)
{
    std::map<std::string, std::uint64_t> totals;
    std::ifstream file(name);
    std::string key;
    std::uint64_t value = 0;
    while (file >> key >> value)
        totals[key] = value;
    return totals;
}

TEST(TransfersAgainstFlashrom, AWholeReadTakesNoMoreTransfersThanFlashromsRead)
{
    const std::string flashrom = BRAMBLET_FLASHROM_PROGRAM;
    const std::string standIn = BRAMBLET_LIBUSB_STAND_IN;
    if (flashrom.empty())
        GTEST_SKIP() << "flashrom is not installed (Debian package flashrom)";
    // Without the stand-in flashrom would look for a real programmer: never.
    if (standIn.empty() || !std::filesystem::exists(standIn))
        GTEST_SKIP() << "the libusb stand-in was not built: no libusb.h (Debian package libusb-1.0-0-dev)";

    ScratchDir folder;
    Bytes image(2 * 1024 * 1024);
    std::mt19937 random(11);
    for (std::uint8_t& byte : image)
        byte = static_cast<std::uint8_t>(random());
    WriteBytes(folder / "chip.bin", image);
    setenv("BRAMBLET_CH341A_CHIP", "W25Q16", 1);
    setenv("BRAMBLET_CH341A_IMAGE", (folder / "chip.bin").c_str(), 1);
    setenv("BRAMBLET_CH341A_TRAFFIC", (folder / "traffic").c_str(), 1);
    setenv("LD_PRELOAD", standIn.c_str(), 1);
    const ProgramOutcome run =
        RunProgram(flashrom, {"-p", "ch341a_spi", "-c", "W25Q16.V", "-r", folder / "flashrom.bin"}, folder.Path().string());
    unsetenv("LD_PRELOAD");
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    ASSERT_EQ(ReadBytes(folder / "flashrom.bin"), image);
    const std::map<std::string, std::uint64_t> theirs = ReadTraffic(folder / "traffic");
    ASSERT_EQ(theirs.at("runs"), 1u) << "the stand-in answered flashrom";

    // Ours: the probe and the read, as flashrom's run has them.
    EmulatedProgrammer emulated(FlashModel::W25Q16);
    emulated.chip.Load(image);
    BusTransport transport(emulated.bus);
    Ch341a ch341a(transport);
    SpiFlash flash(ch341a);
    ch341a.Open();
    flash.Probe();
    Bytes read(image.size());
    flash.Read(0, read);
    ch341a.Close();
    EXPECT_EQ(read, image);
    const UsbTraffic& ours = emulated.bus.Traffic();
    EXPECT_LE(ours.inTransfers, theirs.at("in_transfers"));
    EXPECT_LE(ours.outTransfers, theirs.at("out_transfers"));
    std::printf("a whole read of the 2 MiB chip: Bramblet %llu OUT, %llu IN transfers; flashrom %llu OUT, %llu IN\n",
                static_cast<unsigned long long>(ours.outTransfers), static_cast<unsigned long long>(ours.inTransfers),
                static_cast<unsigned long long>(theirs.at("out_transfers")),
                static_cast<unsigned long long>(theirs.at("in_transfers")));
}

}  // namespace
