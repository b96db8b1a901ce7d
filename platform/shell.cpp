#include "shell.h"

#include "desktop_services.h"

INT_PTR ShellExecuteW(HWND, const CString& verb, const CString& file, const CString&, const CString&, int)
{
    constexpr INT_PTR kSucceeded = 33;
    constexpr INT_PTR kFileNotFound = 2;
    constexpr INT_PTR kNoAssociation = 31;
    if (verb != QStringLiteral("open"))
        return kNoAssociation;
    return Desktop().OpenUrl(file) ? kSucceeded : kFileNotFound;
}
