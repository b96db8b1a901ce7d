/*
 * Converts UTF-16 text both ways: by explicit length for CString and QString, up to the terminator
 * for a bare pointer.
 */
#pragma once

// The framework's text at the edge of Qt.

#include <QString>

#include "cstring.h"

inline QString ToQString(const CString& text)
{
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

inline QString ToQString(const WCHAR* text)
{
    // A null pointer gives a null string.
    return text != nullptr ? QString::fromUtf16(text) : QString();
}

inline CString ToCString(const QString& text)
{
    return CString(reinterpret_cast<const WCHAR*>(text.utf16()), static_cast<int>(text.size()));
}
