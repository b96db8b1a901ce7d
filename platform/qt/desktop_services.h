#pragma once

// What our windows ask of the desktop: message boxes, the file chooser and
// the URL handler. Tests replace them to answer and to record.

#include <QString>
#include <optional>

#include "win_types.h"

class QWidget;

struct FileDialogRequest {
    bool open = true;
    QString title;
    QString filter;  // "Text|pattern;pattern|...||"
    QString defaultExtension;
    QString initialName;
    DWORD flags = 0;
};

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Returns IDOK, IDYES, IDNO, ... for the button chosen.
    virtual int MessageBox(QWidget* owner, const QString& caption, const QString& text, UINT type);
    // The chosen file's absolute path, or nullopt when cancelled.
    virtual std::optional<QString> ChooseFile(QWidget* owner, const FileDialogRequest& request);
    // Opens a web address with the desktop's handler, as one URL argument.
    virtual bool OpenUrl(const QString& address);
};

DesktopServices& Desktop();
// Replaces the desktop's services; nullptr restores the real ones.
void SetDesktopServices(DesktopServices* services);

// "All Files (*.*)|*.*||" as Qt name filters, with "*.*" meaning every file.
QStringList QtNameFilters(const QString& filter);
