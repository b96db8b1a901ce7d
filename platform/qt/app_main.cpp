// The entry point: a Qt application around the registered CWinApp. As a
// Linux program it also answers --help and --version, and says so in one
// line when there is no display to open its window on.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "bramblet_version.h"
#include "gdi_objects.h"
#include "interrupt_cleanup.h"
#include "qt_text.h"
#include "winapp.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 64;
constexpr int kExitNoDisplay = 69;
constexpr int kExitOutputFailed = 74;

constexpr const char* kHelp =
    "Usage: bramblet [DUMP]\n"
    "Opens the Bramblet window, which blanks the date stamp font in a copy of a\n"
    "camera's flash dump. Started with a DUMP, as a file manager's \"Open With\"\n"
    "starts it, the window opens with that dump as the source.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         the name that follows is a dump, even if it begins with -\n"
    "\n"
    "Exit status: 0 when the window closes, 64 for an unknown option,\n"
    "69 when there is no display to open the window on, 74 when this help\n"
    "or the version cannot be written.\n"
    "Without a display, bramblet-patch patches a dump from a terminal.\n";

constexpr const char* kNoDisplay =
    "bramblet: there is no display to open the window on; bramblet-patch patches a dump without one\n";

// Writes what --help or --version asked for; a failed write is an error too.
int Print(const std::string& text)
{
    errno = 0;
    if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
        return kExitSuccess;
    const int error = errno;
    std::fprintf(stderr, "bramblet: standard output: write failed%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return kExitOutputFailed;
}

// Qt's messages while it connects to the display are held back: when no
// platform plugin can reach a display, Qt ends the program with a fatal
// message and an abort; that becomes our one line and a status of our own.
// When the connection succeeds, the held messages are shown as Qt would.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> g_heldMessages;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::fflush(stderr);
        std::_Exit(kExitNoDisplay);
    }
    g_heldMessages.push_back({type, QByteArray(context.category), text});
}

void ShowHeldMessages()
{
    for (const HeldMessage& message : g_heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    g_heldMessages.clear();
}

}  // namespace

int main(int argc, char** argv)
{
    // The options of a Linux program; Windows' window takes none.
    std::vector<const char*> dumps;
    bool namesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (namesOnly || !argument.starts_with('-') || argument == "-") {
            dumps.push_back(argv[i]);
        } else if (argument == "--") {
            namesOnly = true;
        } else if (argument == "--help") {
            return Print(kHelp);
        } else if (argument == "--version") {
            return Print(std::string("bramblet ") + BRAMBLET_VERSION + "\n");
        } else {
            std::fprintf(stderr,
                         "bramblet: unknown option '%s' (put -- before a dump whose name begins with -)\n"
                         "Try 'bramblet --help' for more information.\n",
                         argv[i]);
            return kExitUsage;
        }
    }

    RemoveTemporaryCopiesOnInterrupt();
    // Qt sees the program name alone: the arguments are the application's.
    int qtArgc = argc > 0 ? 1 : 0;
    const QtMessageHandler qtHandler = qInstallMessageHandler(HoldStartupMessage);
    QApplication application(qtArgc, argv);
    qInstallMessageHandler(qtHandler);
    ShowHeldMessages();
    // Nothing is kept between runs: what Qt itself would save (the file
    // chooser's history) goes to a folder that cannot exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null/settings"));
    SubstituteTemplateFonts();
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    app->SetModulePath(ToCString(QApplication::applicationFilePath()));
    for (const char* dump : dumps)
        app->m_arguments.push_back(ToCString(QFile::decodeName(dump)));
    QApplication::setApplicationName(ToQString(app->m_pszAppName));
    return RunApplication(*app);
}
