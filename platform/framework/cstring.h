#pragma once

// CString: the framework's text, UTF-16 in WCHAR units, a plain value.
// Backends convert it at their edge; file names and the engine's lines,
// which are UTF-8, go through ToUtf8 and FromUtf8.

#include <string>
#include <string_view>

#include "win_types.h"

class CString {
public:
    CString() = default;
    CString(const WCHAR* text);  // NOLINT: text literals convert, as in every framework of this kind
    CString(const WCHAR* text, int length);
    explicit CString(std::basic_string<WCHAR> text) : m_text(std::move(text)) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    const WCHAR* GetString() const { return m_text.c_str(); }
    operator const WCHAR*() const { return m_text.c_str(); }
    const std::basic_string<WCHAR>& Str() const { return m_text; }

    friend bool operator==(const CString& first, const CString& second) { return first.m_text == second.m_text; }
    friend bool operator==(const CString& first, const WCHAR* second) { return first == CString(second); }

    // The string resource `id`; false, leaving the text as it was, when there is none.
    BOOL LoadString(UINT id);

private:
    std::basic_string<WCHAR> m_text;
};

// The one conversion between the framework's text and the UTF-8 of file
// names and status lines. Unpaired surrogates and bytes that are not UTF-8
// become U+FFFD.
std::string ToUtf8(const CString& text);
CString FromUtf8(std::string_view text);
