// The application on Qt: names from the executable's path, help as an HTML
// file beside it, message boxes and the event loop.
#include "backend.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "desktop_services.h"
#include "qt_text.h"
#include "window_widget.h"
#include "winapp.h"

namespace {

QWidget* MessageBoxOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pMainWnd != nullptr ? WindowWidget::WidgetOf(app->m_pMainWnd->m_hWnd) : nullptr;
}

}  // namespace

// Our controls need no registration; the call exists for the start-up sequence.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes)
{
    return classes != nullptr && classes->dwSize == sizeof(INITCOMMONCONTROLSEX);
}

namespace backend {

CString ModuleBaseName(const CString& modulePath)
{
    return ToCString(QFileInfo(ToQString(modulePath)).completeBaseName());
}

CString HelpFilePath(const CString& modulePath)
{
    const QFileInfo module(ToQString(modulePath));
    return ToCString(QDir(module.absolutePath()).filePath(module.completeBaseName() + QStringLiteral(".html")));
}

BOOL OpenHelpFile(const CString& path)
{
    const QString helpFile = ToQString(path);
    return QFileInfo(helpFile).isFile() && Desktop().OpenUrl(QUrl::fromLocalFile(helpFile).toString());
}

int ShowMessageBox(const WCHAR* caption, const WCHAR* text, UINT type)
{
    return Desktop().MessageBox(MessageBoxOwner(), caption != nullptr ? ToQString(caption) : QApplication::applicationName(),
                                ToQString(text), type);
}

// Restart registration has no counterpart on this desktop.
void RegisterForRestart() {}

int RunMessageLoop()
{
    return QApplication::exec();
}

}  // namespace backend
