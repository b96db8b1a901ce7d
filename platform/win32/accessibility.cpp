// Names for assistive technology, through the system's dynamic annotation
// (the window keeps its own accessible object; only what is annotated is
// replaced), tooltips, from one tooltip control per dialog, and links.
#include "backend.h"

#include <commctrl.h>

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

// The annotation service, with COM started for the rest of the thread, as a
// program's OLE start-up leaves it; nullptr where the system has none.
IAccPropServices* AnnotationService()
{
    const HRESULT started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(started) && started != RPC_E_CHANGED_MODE)
        return nullptr;
    IAccPropServices* services = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                  reinterpret_cast<void**>(&services))))
        return nullptr;
    return services;
}

// Space or Enter on the focused link is a click in its middle.
LRESULT CALLBACK LinkKeys(HWND link, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_GETDLGCODE) {
        // Enter goes to the link, not to the dialog's default button.
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        const LRESULT code = ::DefSubclassProc(link, message, wParam, lParam);
        return key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN ? code | DLGC_WANTMESSAGE
                                                                                         : code;
    }
    if (message == WM_KEYDOWN && (wParam == VK_SPACE || wParam == VK_RETURN)) {
        RECT client{};
        ::GetClientRect(link, &client);
        const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
        ::SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, middle);
        ::SendMessageW(link, WM_LBUTTONUP, 0, middle);
        return 0;
    }
    if (message == WM_NCDESTROY)
        ::RemoveWindowSubclass(link, &LinkKeys, 0);
    return ::DefSubclassProc(link, message, wParam, lParam);
}

}  // namespace

namespace backend {

BOOL SetAccessibleName(HWND window, const WCHAR* name)
{
    if (window == nullptr || name == nullptr)
        return FALSE;
    IAccPropServices* services = AnnotationService();
    if (services == nullptr)
        return FALSE;
    const HRESULT named = services->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT),
                                                   static_cast<DWORD>(CHILDID_SELF), PROPID_ACC_NAME, name);
    services->Release();
    return SUCCEEDED(named) ? TRUE : FALSE;
}

void SetToolTipText(HWND window, const WCHAR* text)
{
    const HWND dialog = window != nullptr ? ::GetParent(window) : nullptr;
    const HWND tips = dialog != nullptr ? ToolTipsOf(dialog) : nullptr;
    if (tips == nullptr || text == nullptr)
        return;
    std::wstring copy = text;  // the structure wants writable text
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    tool.lpszText = copy.data();
    ::SendMessageW(tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    ::SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ExposeAsLink(HWND window, const WCHAR* address)
{
    if (window == nullptr || address == nullptr)
        return;
    if (IAccPropServices* services = AnnotationService()) {
        VARIANT role{};
        role.vt = VT_I4;
        role.lVal = ROLE_SYSTEM_LINK;
        const auto object = static_cast<DWORD>(OBJID_CLIENT);
        const auto self = static_cast<DWORD>(CHILDID_SELF);
        services->SetHwndProp(window, object, self, PROPID_ACC_ROLE, role);
        services->SetHwndPropStr(window, object, self, PROPID_ACC_VALUE, address);
        services->SetHwndPropStr(window, object, self, PROPID_ACC_DEFAULTACTION, L"Click");
        services->Release();
    }
    if (const DWORD style = WindowStyle(window); !(style & WS_TABSTOP))
        SetWindowStyle(window, style | WS_TABSTOP, 0);
    ::SetWindowSubclass(window, &LinkKeys, 0, 0);
}

}  // namespace backend
