// bramblet-dialog-load: 1,000 consecutive patch runs in one main dialog,
// offscreen, over small generated dumps in both modes, and what they leave
// behind: resident memory (from /proc/self/statm) and open descriptors.
//
//   bramblet-dialog-load [RUNS]
//   bramblet-dialog-load --freeze [RUNS]
//
// Every fourth run each: single-font success, multiple-fonts success (over an
// existing destination, answered Yes), no signature, and a source that ends
// inside a font record. Prints the figures after a warm-up of 100 runs and at
// the end; exits 1 if descriptors grew or resident memory grew by more than
// 1 MiB after the warm-up.
//
// With --freeze: the longest time the window's event loop goes without a turn
// while "Patch!" runs over single-font dumps of 16 and 256 MiB, the font near
// the start and near the end, a fresh destination each time (5 runs or RUNS
// each; the median and the range).
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "dialog_driver.h"
#include "dump_builder.h"
#include "fake_desktop.h"
#include "gdi.h"
#include "main_dialog.h"
#include "resource.h"

namespace fs = std::filesystem;

namespace {

struct Usage {
    long residentKiB;
    std::size_t descriptors;
};

Usage Measure()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = -1;
        std::fclose(statm);
    }
    std::size_t descriptors = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++descriptors;
    return {resident * (::sysconf(_SC_PAGESIZE) / 1024), descriptors};
}

std::string MakeDump(const fs::path& folder, const char* name, FontMode mode, std::uint64_t cut = 0)
{
    DumpLayout layout;
    layout.mode = mode;
    layout.signatureOffset = 5000;
    layout.size = cut != 0 ? cut : layout.CompleteSize() + 3000;
    const std::string path = (folder / name).string();
    WriteDump(layout, path);
    return path;
}

// The longest gap between the turns of the event loop, which a timer marks
// every millisecond, while a click on "Patch!" runs.
double LongestFreezeMs(QPushButton* patch)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
    });
    QEventLoop loop;
    QTimer::singleShot(20, patch, [&] {
        patch->click();
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
    });
    clock.start();
    tick.start(1);
    loop.exec();
    return static_cast<double>(longest) / 1e6;
}

int MeasureFreezes(CBrambletDlg& dialog, const fs::path& folder, int runs)
{
    auto* source = ControlWidget<QLineEdit>(dialog, IDC_SOURCE_FILE);
    auto* destination = ControlWidget<QLineEdit>(dialog, IDC_DEST_FILE);
    auto* patch = ControlWidget<QPushButton>(dialog, IDOK);
    bool patched = true;
    for (const std::uint64_t mib : {16, 256}) {
        for (const bool nearTheEnd : {false, true}) {
            DumpLayout layout;
            layout.size = mib << 20;
            layout.signatureOffset = nearTheEnd ? layout.size - (512 << 10) : 64 << 10;
            const std::string name = (folder / "freeze.bin").string();
            WriteDump(layout, name);
            std::vector<double> freezes;
            for (int run = 0; run < runs; ++run) {
                fs::remove(name + ".new");
                source->clear();
                destination->clear();
                destination->setText(QString::fromStdString(name + ".new"));
                source->setText(QString::fromStdString(name));
                patched = patched && patch->isEnabled();
                freezes.push_back(LongestFreezeMs(patch));
                // The verdict disables "Patch!".
                patched = patched && !patch->isEnabled() &&
                          StatusLines(dialog, IDC_STATUS_LIST).back() == "Data successfully patched!";
            }
            std::sort(freezes.begin(), freezes.end());
            std::printf("%3d MiB, font near the %s: longest freeze %.0f ms (median of %d; %.0f to %.0f ms)\n",
                        static_cast<int>(mib), nearTheEnd ? "end  " : "start", freezes[freezes.size() / 2], runs,
                        freezes.front(), freezes.back());
        }
    }
    fs::remove_all(folder);
    return patched ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool freeze = argc > 1 && std::string(argv[1]) == "--freeze";
    if (freeze) {
        --argc;
        ++argv;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : freeze ? 5 : 1000;
    const int warmUp = std::min(100, runs / 2);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bramblet"));
    SubstituteTemplateFonts();

    char pattern[] = "/tmp/bramblet-load-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 2;
    const fs::path folder = pattern;
    const std::string single = MakeDump(folder, "single.bin", FontMode::SingleFont);
    const std::string multiple = MakeDump(folder, "multiple.bin", FontMode::MultipleFonts);
    const std::string cut = MakeDump(folder, "cut.bin", FontMode::SingleFont, 5000 + 1605);

    FakeDesktop desktop;
    CBrambletDlg dialog;
    if (!dialog.Create())
        return 2;
    DialogWidget(dialog)->show();
    if (freeze)
        return MeasureFreezes(dialog, folder, runs);
    auto* source = ControlWidget<QLineEdit>(dialog, IDC_SOURCE_FILE);
    auto* destination = ControlWidget<QLineEdit>(dialog, IDC_DEST_FILE);
    auto* patch = ControlWidget<QPushButton>(dialog, IDOK);
    auto* multipleFonts = ControlWidget<QCheckBox>(dialog, IDC_MULTIPLE_FONTS);

    const char* expectedLast[] = {"Data successfully patched!", "Data successfully patched!", "Patch FAILED",
                                  "Patch FAILED"};
    Usage afterWarmUp{};
    const Usage atStart = Measure();
    const auto started = std::chrono::steady_clock::now();
    int wrong = 0;
    for (int run = 0; run < runs; ++run) {
        const int kind = run % 4;
        const std::string& name = kind == 0 ? single : kind == 1 ? multiple : kind == 2 ? single : cut;
        multipleFonts->setChecked(kind == 1 || kind == 2);
        const std::string out = (folder / ("out-" + std::to_string(kind) + ".bin")).string();
        if (kind != 1)
            fs::remove(out);
        else if (fs::exists(out))
            desktop.answers.push_back(IDYES);
        destination->setText(QString::fromStdString(out));
        source->setText(QString::fromStdString(name));
        patch->click();
        const QStringList lines = StatusLines(dialog, IDC_STATUS_LIST);
        if (lines.isEmpty() || lines.back() != expectedLast[kind] || !desktop.answers.empty())
            ++wrong;
        // Reset what the runs collect in the fake desktop, so that it does not count as growth.
        desktop.messageBoxes.clear();
        source->clear();
        destination->clear();
        QApplication::processEvents();
        if (run + 1 == warmUp)
            afterWarmUp = Measure();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Usage atEnd = Measure();
    fs::remove_all(folder);

    std::printf("runs: %d in %.1f s (%.2f ms each); runs with a wrong last line: %d\n", runs, seconds,
                1000.0 * seconds / runs, wrong);
    std::printf("resident memory: %ld KiB at the start, %ld KiB after %d runs, %ld KiB after %d runs (%+ld KiB)\n",
                atStart.residentKiB, afterWarmUp.residentKiB, warmUp, atEnd.residentKiB, runs,
                atEnd.residentKiB - afterWarmUp.residentKiB);
    std::printf("open descriptors: %zu at the start, %zu after %d runs, %zu after %d runs\n", atStart.descriptors,
                afterWarmUp.descriptors, warmUp, atEnd.descriptors, runs);
    const bool grew = atEnd.descriptors > afterWarmUp.descriptors ||
                      atEnd.residentKiB - afterWarmUp.residentKiB > 1024;
    std::printf("%s\n", wrong == 0 && !grew ? "no growth" : "FAILED");
    return wrong == 0 && !grew ? 0 : 1;
}
