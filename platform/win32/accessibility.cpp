// Names for assistive technology, through the system's dynamic annotation
// (the window keeps its own accessible object; only its name is replaced),
// and tooltips, from one tooltip control per dialog.
#include "wnd.h"

#include <string>

#include <initguid.h>
#include <objbase.h>
#include <oleacc.h>

namespace {

const wchar_t kToolTips[] = L"Bramblet.ToolTips";

HWND ToolTipsOf(HWND dialog)
{
    if (auto tips = static_cast<HWND>(::GetPropW(dialog, kToolTips)); tips != nullptr && ::IsWindow(tips))
        return tips;
    // Owned by the dialog, so it goes with it.
    const HWND tips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr);
    if (tips != nullptr)
        ::SetPropW(dialog, kToolTips, tips);
    return tips;
}

}  // namespace

BOOL CWnd::SetAccessibleName(const WCHAR* name)
{
    if (m_hWnd == nullptr || name == nullptr)
        return FALSE;
    // COM stays initialised for the rest of the thread, as a program's OLE start-up leaves it.
    const HRESULT started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(started) && started != RPC_E_CHANGED_MODE)
        return FALSE;
    IAccPropServices* services = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                  reinterpret_cast<void**>(&services))))
        return FALSE;
    const HRESULT named = services->SetHwndPropStr(m_hWnd, static_cast<DWORD>(OBJID_CLIENT),
                                                   static_cast<DWORD>(CHILDID_SELF), PROPID_ACC_NAME, name);
    services->Release();
    return SUCCEEDED(named) ? TRUE : FALSE;
}

void CWnd::SetToolTipText(const WCHAR* text)
{
    const HWND dialog = m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr;
    const HWND tips = dialog != nullptr ? ToolTipsOf(dialog) : nullptr;
    if (tips == nullptr || text == nullptr)
        return;
    std::wstring copy = text;  // the structure wants writable text
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    tool.lpszText = copy.data();
    ::SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}
