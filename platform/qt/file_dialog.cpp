// The file chooser: the desktop's, through the desktop services.
#include "backend.h"

#include "desktop_services.h"
#include "qt_text.h"
#include "window_widget.h"

// Gathers the framework's arguments into one request of Qt strings and passes it to the desktop
// services with the owner's widget, or null when there is no owner. Only the title and the flags
// are read from `options`.
std::optional<CString> backend::ChooseFile(HWND owner, BOOL open, const OPENFILENAMEW& options, const CString& filter,
                                           const CString& defaultExtension, const CString& initialName)
{
    FileDialogRequest request;
    request.open = open != FALSE;
    request.title = ToQString(options.lpstrTitle);
    request.filter = ToQString(filter);
    request.defaultExtension = ToQString(defaultExtension);
    request.initialName = ToQString(initialName);
    request.flags = options.Flags;
    const std::optional<QString> chosen = Desktop().ChooseFile(WindowWidget::WidgetOf(owner), request);
    // An absent result stays absent, so callers can tell it from a chosen name.
    if (!chosen)
        return std::nullopt;
    return ToCString(*chosen);
}
