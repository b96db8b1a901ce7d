// The entry point: a Qt application around the registered CWinApp.
#include <QApplication>
#include <QFile>
#include <QSettings>

#include "gdi_objects.h"
#include "interrupt_cleanup.h"
#include "qt_text.h"
#include "winapp.h"

int main(int argc, char** argv)
{
    RemoveTemporaryCopiesOnInterrupt();
    // Qt sees the program name alone: the arguments are the application's.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication application(qtArgc, argv);
    // Nothing is kept between runs: what Qt itself would save (the file
    // chooser's history) goes to a folder that cannot exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null/settings"));
    SubstituteTemplateFonts();
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    app->SetModulePath(ToCString(QApplication::applicationFilePath()));
    for (int i = 1; i < argc; ++i)
        app->m_arguments.push_back(ToCString(QFile::decodeName(argv[i])));
    QApplication::setApplicationName(ToQString(app->m_pszAppName));
    return RunApplication(*app);
}
