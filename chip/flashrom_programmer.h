#pragma once

#include <string>

#include "chip_programmer.h"
#include "flashrom.h"

// flashrom as the job's programmer: one run of flashrom for each probe, read
// and write, its output turned into the job's sentences. flashrom -w finds
// the differing sectors and verifies them itself; it tells neither the erase
// sector size nor how many sectors it wrote.
class FlashromProgrammer : public IChipProgrammer {
public:
    // `workPlace` is the folder the reads go to, as the user names it.
    FlashromProgrammer(Flashrom flashrom, std::string workPlace)
        : m_flashrom(std::move(flashrom)), m_workPlace(std::move(workPlace))
    {
    }

    std::string Name() const override { return m_flashrom.Programmer(); }
    ChipIdentity Probe() override;
    void Read(const std::string& file, IChipProgress& progress) override;
    ChipWriteReport Write(const std::string& image, const std::optional<std::string>& current,
                          IChipProgress& progress) override;

    const Flashrom& Program() const { return m_flashrom; }

private:
    Flashrom::Run RunFlashrom(FlashromOperation operation, const std::string& file);

    Flashrom m_flashrom;
    std::string m_workPlace;
    std::uint64_t m_size = 0;
};

// Why flashrom's read failed, from its output where that says more than its
// exit status: the file it could not write (a full disk) or create.
std::string FlashromReadFailure(const ChildExit& exit, const std::string& output, const std::string& workPlace);
