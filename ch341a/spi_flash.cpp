#include "spi_flash.h"

#include <algorithm>
#include <cstdio>

namespace {

// The 25-series instructions, from the chips' data sheets.
constexpr std::uint8_t kWriteEnable = 0x06;
constexpr std::uint8_t kWriteDisable = 0x04;
constexpr std::uint8_t kEnableWriteStatus = 0x50;  // SST
constexpr std::uint8_t kReadStatus = 0x05;
constexpr std::uint8_t kWriteStatus = 0x01;
constexpr std::uint8_t kReadJedecId = 0x9F;
constexpr std::uint8_t kReadSfdp = 0x5A;
constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kPageProgram = 0x02;
constexpr std::uint8_t kAaiWordProgram = 0xAD;
constexpr std::uint8_t kSectorErase = 0x20;

// Status register bits.
constexpr std::uint8_t kBusy = 0x01;
constexpr std::uint8_t kWriteEnabled = 0x02;
constexpr std::uint8_t kBlockProtect = 0x3C;   // BP0..BP3 (BP3 is a top/bottom bit on some chips)
constexpr std::uint8_t kStatusLock = 0x80;     // SRP / SRWD / BPL

// How many status reads a step may take before the chip counts as stuck.
// Each read is a USB round trip of at least a millisecond on the device,
// far beyond the data sheets' longest times (a few ms to program, 400 ms to
// erase a sector).
constexpr int kProgramPolls = 20000;
constexpr int kErasePolls = 200000;
constexpr int kStatusWritePolls = 200000;

// One read piece: 64 KiB, a fraction of a second on the bus.
constexpr std::size_t kReadPiece = 64 * 1024;

std::vector<std::uint8_t> WithAddress(std::uint8_t instruction, std::uint32_t address)
{
    return {instruction, static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address)};
}

std::string Hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

bool AllErased(std::span<const std::uint8_t> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

const SpiTransaction kStatusRead{{kReadStatus}, 1};

}  // namespace

std::vector<std::vector<std::uint8_t>> SpiFlash::Run(std::span<const SpiTransaction> transactions)
{
    try {
        return m_ch341a.Run(transactions);
    } catch (const UsbError& error) {
        throw FlashError(FlashError::Kind::Transfer,
                         std::string("the programmer stopped answering (") + error.what() + ")");
    }
}

std::uint8_t SpiFlash::ReadStatus()
{
    return Run(std::span(&kStatusRead, 1)).front().front();
}

std::uint32_t SpiFlash::ReadJedecId()
{
    const SpiTransaction id{{kReadJedecId}, 3};
    const std::vector<std::uint8_t> bytes = Run(std::span(&id, 1)).front();
    return static_cast<std::uint32_t>(bytes[0]) << 16 | static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
}

// The chip's size from its SFDP table (JESD216): the basic parameter table's
// second double word is the density in bits.
std::optional<std::uint32_t> SpiFlash::SfdpSize()
{
    auto read = [this](std::uint32_t address, std::size_t length) {
        std::vector<std::uint8_t> write = WithAddress(kReadSfdp, address);
        write.push_back(0x00);  // the dummy byte
        const SpiTransaction transaction{write, length};
        return Run(std::span(&transaction, 1)).front();
    };
    const std::vector<std::uint8_t> header = read(0, 16);
    if (header[0] != 'S' || header[1] != 'F' || header[2] != 'D' || header[3] != 'P')
        return std::nullopt;
    // The first parameter header is the basic table's.
    const std::uint8_t lengthInWords = header[11];
    const std::uint32_t pointer = header[12] | header[13] << 8 | header[14] << 16;
    if (header[8] != 0x00 || lengthInWords < 2)
        return std::nullopt;
    const std::vector<std::uint8_t> table = read(pointer, 8);
    const std::uint32_t density = table[4] | table[5] << 8 | table[6] << 16 | static_cast<std::uint32_t>(table[7]) << 24;
    std::uint64_t bits = 0;
    if (density & 0x80000000u) {
        const std::uint32_t power = density & 0x7FFFFFFFu;
        if (power < 16 || power > 34)
            return std::nullopt;
        bits = std::uint64_t{1} << power;
    } else {
        bits = std::uint64_t{density} + 1;
    }
    // Only sizes a 3-byte address reaches, in whole sectors.
    const std::uint64_t bytes = bits / 8;
    if (bytes < kSectorSize || bytes > 16u * 1024 * 1024 || bytes % kSectorSize != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(bytes);
}

ProbedFlash SpiFlash::Probe()
{
    const std::uint32_t id = ReadJedecId();
    if (id == 0xFFFFFF || id == 0x000000)
        throw FlashError(FlashError::Kind::NoChip,
                         "no chip answers (its id reads as " + JedecIdText(id) + ")");
    ProbedFlash chip;
    chip.jedecId = id;
    if (const std::optional<FlashChip> known = FindChip(m_chips, id)) {
        chip.vendor = known->vendor;
        chip.name = known->name;
        chip.size = known->size;
        chip.program = known->program;
        chip.statusNeedsEwsr = known->statusNeedsEwsr;
    } else if (const std::optional<std::uint32_t> size = SfdpSize()) {
        chip.vendor = "Unknown maker";
        chip.name = "chip " + JedecIdText(id);
        chip.size = *size;
        chip.sizeFromSfdp = true;
    } else {
        throw FlashError(FlashError::Kind::UnknownChip,
                         "the chip's id " + JedecIdText(id) +
                             " is not one Bramblet knows, and the chip has no SFDP table that gives its size");
    }
    m_chip = chip;
    return chip;
}

void SpiFlash::ReadPieces(std::uint32_t address, std::size_t length, const Piece& piece)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t done = 0; done < length;) {
        const std::size_t now = std::min(kReadPiece, length - done);
        bytes.resize(now);
        const SpiTransaction transaction{WithAddress(kRead, address + static_cast<std::uint32_t>(done)), now};
        try {
            m_ch341a.RunInto(transaction, bytes);
        } catch (const UsbError& error) {
            throw FlashError(FlashError::Kind::Transfer,
                             std::string("the programmer stopped answering (") + error.what() + ")");
        }
        done += now;
        piece(bytes, done);
    }
}

void SpiFlash::Read(std::uint32_t address, std::span<std::uint8_t> into, const Progress& progress)
{
    ReadPieces(address, into.size(), [&](std::span<const std::uint8_t> bytes, std::size_t done) {
        std::copy(bytes.begin(), bytes.end(), into.begin() + static_cast<std::ptrdiff_t>(done - bytes.size()));
        if (progress)
            progress(done, into.size());
    });
}

std::vector<std::uint32_t> SpiFlash::DifferingSectors(std::span<const std::uint8_t> current,
                                                      std::span<const std::uint8_t> image)
{
    std::vector<std::uint32_t> sectors;
    const std::size_t size = std::min(current.size(), image.size());
    for (std::size_t start = 0; start < size; start += kSectorSize) {
        const std::size_t length = std::min<std::size_t>(kSectorSize, size - start);
        if (!std::equal(current.begin() + start, current.begin() + start + length, image.begin() + start))
            sectors.push_back(static_cast<std::uint32_t>(start));
    }
    return sectors;
}

void SpiFlash::WaitWhileBusy(std::uint8_t status, int maxPolls, std::uint32_t address, const char* what)
{
    for (int poll = 0; status & kBusy; ++poll) {
        if (poll == maxPolls)
            throw FlashError(FlashError::Kind::Busy, std::string("the chip stayed busy after the ") + what +
                                                         " at " + Hex(address, 6) + " (status register " +
                                                         Hex(status, 2) + ")");
        status = ReadStatus();
    }
}

void SpiFlash::WriteStatus(std::uint8_t value)
{
    const SpiTransaction steps[] = {{{m_chip.statusNeedsEwsr ? kEnableWriteStatus : kWriteEnable}, 0},
                                    {{kWriteStatus, value}, 0},
                                    kStatusRead};
    WaitWhileBusy(Run(steps).back().front(), kStatusWritePolls, 0, "status register write");
}

// Returns the status register as it was when protection was cleared.
std::optional<std::uint8_t> SpiFlash::BeginWrite(const Note& note)
{
    const std::uint8_t status = ReadStatus();
    if (!(status & kBlockProtect))
        return std::nullopt;
    WriteStatus(static_cast<std::uint8_t>(status & ~(kBlockProtect | kStatusLock)));
    const std::uint8_t after = ReadStatus();
    if (after & kBlockProtect)
        throw FlashError(FlashError::Kind::Protected,
                         "the chip is write-protected (status register " + Hex(status, 2) +
                             ") and the protection could not be cleared (it reads " + Hex(after, 2) +
                             "): the chip's write-protect pin (pin 3) may be held low");
    if (note)
        note("The chip's block protection was set (status register " + Hex(status, 2) +
             "): cleared it for the write");
    return status;
}

void SpiFlash::EraseSector(std::uint32_t address)
{
    const SpiTransaction steps[] = {{{kWriteEnable}, 0}, {WithAddress(kSectorErase, address), 0}, kStatusRead};
    WaitWhileBusy(Run(steps).back().front(), kErasePolls, address, "sector erase");
}

void SpiFlash::ProgramPage(std::uint32_t address, std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> program = WithAddress(kPageProgram, address);
    program.insert(program.end(), data.begin(), data.end());
    const SpiTransaction steps[] = {{{kWriteEnable}, 0}, {std::move(program), 0}, kStatusRead};
    WaitWhileBusy(Run(steps).back().front(), kProgramPolls, address, "page program");
}

// Auto address increment: the first word carries the address, the next ones
// only their two bytes; the chip is polled after each word, and write
// disable ends the sequence.
void SpiFlash::ProgramPageAai(std::uint32_t address, std::span<const std::uint8_t> data)
{
    for (std::size_t at = 0; at < data.size(); at += 2) {
        std::vector<SpiTransaction> steps;
        if (at == 0) {
            steps.push_back({{kWriteEnable}, 0});
            std::vector<std::uint8_t> first = WithAddress(kAaiWordProgram, address);
            first.insert(first.end(), {data[0], data[1]});
            steps.push_back({std::move(first), 0});
        } else {
            steps.push_back({{kAaiWordProgram, data[at], data[at + 1]}, 0});
        }
        steps.push_back(kStatusRead);
        WaitWhileBusy(Run(steps).back().front(), kProgramPolls, address + static_cast<std::uint32_t>(at),
                      "word program");
    }
    const SpiTransaction end[] = {{{kWriteDisable}, 0}, kStatusRead};
    const std::uint8_t status = Run(end).back().front();
    WaitWhileBusy(status, kProgramPolls, address, "word program");
}

void SpiFlash::WriteSector(std::uint32_t address, std::span<const std::uint8_t> data)
{
    EraseSector(address);
    for (std::size_t page = 0; page < data.size(); page += kPageSize) {
        const std::span<const std::uint8_t> bytes = data.subspan(page, std::min<std::size_t>(kPageSize, data.size() - page));
        if (AllErased(bytes))
            continue;  // the erase left it so
        const std::uint32_t pageAddress = address + static_cast<std::uint32_t>(page);
        if (m_chip.program == ProgramMethod::SstAai)
            ProgramPageAai(pageAddress, bytes);
        else
            ProgramPage(pageAddress, bytes);
    }
    std::vector<std::uint8_t> back(data.size());
    Read(address, back);
    const auto [ours, theirs] = std::mismatch(data.begin(), data.end(), back.begin());
    if (ours != data.end()) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(ours - data.begin());
        throw FlashError(FlashError::Kind::Verify, "the chip did not take the write: at " + Hex(at, 6) +
                                                       " it reads " + Hex(*theirs, 2) + " instead of " +
                                                       Hex(*ours, 2));
    }
}

std::size_t SpiFlash::WriteDiffering(std::span<const std::uint8_t> current, std::span<const std::uint8_t> image,
                                     const Progress& progress, const Note& note)
{
    const std::vector<std::uint32_t> sectors = DifferingSectors(current, image);
    if (sectors.empty())
        return 0;
    const std::optional<std::uint8_t> protection = BeginWrite(note);
    const std::size_t total = sectors.size() * kSectorSize;
    std::size_t done = 0;
    for (std::uint32_t sector : sectors) {
        const std::size_t length = std::min<std::size_t>(kSectorSize, image.size() - sector);
        WriteSector(sector, image.subspan(sector, length));
        done += kSectorSize;
        if (progress)
            progress(done, total);
    }
    EndWrite(protection, note);
    return sectors.size();
}

void SpiFlash::EndWrite(std::optional<std::uint8_t> protection, const Note& note)
{
    if (!protection)
        return;
    WriteStatus(static_cast<std::uint8_t>(*protection & ~(kWriteEnabled | kBusy)));
    if (note)
        note("Set the chip's block protection back (status register " + Hex(ReadStatus(), 2) + ")");
}
