/*
 * Keeps a dialog's recorded width and height as two properties on the window itself, so no table
 * of dialogs is needed. RememberTemplateSize must run while the dialog still has its template
 * size; ApplyTemplateSize then reads the values for each size query until ForgetTemplateSize
 * removes them.
 */
#include "minimum_size.h"

#include <cstdint>

namespace {

const wchar_t kWidth[] = L"Bramblet.TemplateWidth";
const wchar_t kHeight[] = L"Bramblet.TemplateHeight";

}  // namespace

void RememberTemplateSize(HWND dialog)
{
    RECT frame{};
    if (!::GetWindowRect(dialog, &frame))
        return;
    ::SetPropW(dialog, kWidth, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(frame.right - frame.left)));
    ::SetPropW(dialog, kHeight, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(frame.bottom - frame.top)));
}

bool ApplyTemplateSize(HWND dialog, MINMAXINFO* limits)
{
    // A missing property reads as 0, so before anything is recorded the limits stay untouched.
    const auto width = static_cast<LONG>(reinterpret_cast<std::intptr_t>(::GetPropW(dialog, kWidth)));
    const auto height = static_cast<LONG>(reinterpret_cast<std::intptr_t>(::GetPropW(dialog, kHeight)));
    if (limits == nullptr || width <= 0 || height <= 0)
        return false;
    limits->ptMinTrackSize.x = width;
    limits->ptMinTrackSize.y = height;
    return true;
}

void ForgetTemplateSize(HWND dialog)
{
    ::RemovePropW(dialog, kWidth);
    ::RemovePropW(dialog, kHeight);
}
