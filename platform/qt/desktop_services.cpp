/*
 * Shows message boxes and file choosers and opens addresses through Qt, translating Windows flags,
 * filter strings and result codes on the way. Callers get the object in use from Desktop(), as
 * ShellExecuteW does, so a replacement set with SetDesktopServices takes effect there too. Message
 * boxes and the chooser block until the user has answered.
 */
#include "desktop_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "backend.h"
#include "qt_text.h"

namespace {

DesktopServices g_realDesktop;
DesktopServices* g_desktop = &g_realDesktop;

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QString WindowsPatternsToQt(const QString& patterns)
{
    QStringList result;
    for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts))
        result << (pattern.trimmed() == QStringLiteral("*.*") ? QStringLiteral("*") : pattern.trimmed());
    return result.join(u' ');
}

}  // namespace

int DesktopServices::MessageBox(QWidget* owner, const QString& caption, const QString& text, UINT type)
{
    // Every type other than MB_YESNO gets a single OK button and returns IDOK however the box is
    // closed. With Yes and No, any answer but Yes counts as IDNO.
    const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
    QMessageBox box(IconOf(type), caption, text, yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    const int answer = box.exec();
    if (yesNo)
        return answer == QMessageBox::Yes ? IDYES : IDNO;
    return IDOK;
}

std::optional<QString> DesktopServices::ChooseFile(QWidget* owner, const FileDialogRequest& request)
{
    QFileDialog dialog(owner, request.title);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Neither the file nor its folder has to exist.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(QtNameFilters(request.filter));
    if (!request.defaultExtension.isEmpty())
        dialog.setDefaultSuffix(request.defaultExtension);
    if (!request.initialName.isEmpty())
        dialog.selectFile(request.initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

bool DesktopServices::OpenUrl(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // An address without a scheme is relative and is refused before it reaches the desktop's
    // handler.
    return url.isValid() && !url.isRelative() && QDesktopServices::openUrl(url);
}

DesktopServices& Desktop()
{
    return *g_desktop;
}

void SetDesktopServices(DesktopServices* services)
{
    // Only the pointer is kept, so the caller must keep the object alive until it is replaced.
    g_desktop = services != nullptr ? services : &g_realDesktop;
}

QStringList QtNameFilters(const QString& filter)
{
    QStringList filters;
    const QStringList parts = filter.split(u'|');
    // Texts and patterns alternate, and an empty text ends the list: "Text|*.txt;*.log||" splits
    // into four parts, of which the second pair is empty.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString text = parts[i];
        text.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
        const QString patterns = WindowsPatternsToQt(parts[i + 1]);
        // A text that already ends in parentheses is used as it is. Otherwise the patterns are
        // added, so "Text" with "*.txt;*.log" becomes "Text (*.txt *.log)".
        filters << (text.endsWith(u')') && text.contains(u'(') ? text : text + " (" + patterns + ")");
    }
    return filters;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, int)
{
    // The address is handed to the desktop's URL handler as one URL, never through a shell.
    const auto result = [](INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
    // Callers of ShellExecute take a value above 32 as success, and smaller ones as error codes.
    constexpr INT_PTR kSucceeded = 33;
    constexpr INT_PTR kFileNotFound = 2;
    constexpr INT_PTR kNoAssociation = 31;
    if (ToQString(verb) != QStringLiteral("open"))
        return result(kNoAssociation);
    return result(Desktop().OpenUrl(ToQString(file)) ? kSucceeded : kFileNotFound);
}
