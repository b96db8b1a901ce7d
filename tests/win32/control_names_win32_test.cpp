// The "---" buttons carry names for screen readers, through the system's
// dynamic annotation, and the same text as their tooltips.
#include <string>
#include <vector>

#include <initguid.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include "article_address.h"
#include "import_seam.h"
#include "wide_text_win32.h"
#include "window_fixture_win32.h"

namespace {

struct NameCase {
    int button;
    const wchar_t* name;
};

const NameCase kNames[] = {
    {IDC_BROWSE_SOURCE, L"Browse for the source file"},
    {IDC_BROWSE_DEST, L"Browse for the destination file"},
};

// What the dialog asks of the annotation service, recorded.
struct Annotation {
    HWND window;
    DWORD object;
    DWORD child;
    GUID property;
    std::wstring text;
};
std::vector<Annotation> g_annotations;

class RecordingPropServices : public IAccPropServices {
public:
    HRESULT WINAPI QueryInterface(REFIID id, void** out) override
    {
        if (id != IID_IUnknown && id != IID_IAccPropServices)
            return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    ULONG WINAPI AddRef() override { return 2; }
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI SetHwndPropStr(HWND hwnd, DWORD idObject, DWORD idChild, MSAAPROPID idProp, LPCWSTR str) override
    {
        g_annotations.push_back({hwnd, idObject, idChild, idProp, str});
        return S_OK;
    }
    HRESULT WINAPI SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHwndProp(HWND hwnd, DWORD idObject, DWORD idChild, MSAAPROPID idProp, VARIANT var) override
    {
        if (var.vt != VT_I4)
            return E_INVALIDARG;
        g_annotations.push_back({hwnd, idObject, idChild, idProp, std::to_wstring(var.lVal)});
        return S_OK;
    }
    HRESULT WINAPI SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearHwndProps(HWND, DWORD, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
    HRESULT WINAPI ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override
    {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
    HRESULT WINAPI ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override { return E_NOTIMPL; }
};

RecordingPropServices g_services;

HRESULT WINAPI CreateRecordingServices(REFCLSID type, LPUNKNOWN, DWORD, REFIID id, void** out)
{
    if (type != CLSID_AccPropServices)
        return REGDB_E_CLASSNOTREG;
    return g_services.QueryInterface(id, out);
}

class ControlNamesWin32Test : public Win32DialogTest {
protected:
    // The dialog created anew, so that its start-up names its controls again.
    void Recreate()
    {
        dialog.DestroyWindow();
        ASSERT_TRUE(dialog.Create());
    }

    // The dialog created anew, its annotations recorded.
    void RecreateRecording()
    {
        g_annotations.clear();
        const ImportSeam creation("ole32.dll", "CoCreateInstance", reinterpret_cast<void*>(&CreateRecordingServices));
        Recreate();
    }

    std::vector<Annotation> AnnotationsOf(int id)
    {
        std::vector<Annotation> found;
        for (const Annotation& annotation : g_annotations) {
            if (annotation.window == ::GetDlgItem(Dialog(), id))
                found.push_back(annotation);
        }
        return found;
    }
};

TEST_F(ControlNamesWin32Test, BrowseButtonsAreNamedThroughDynamicAnnotation)
{
    RecreateRecording();
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        const std::vector<Annotation> annotations = AnnotationsOf(kNames[i].button);
        ASSERT_EQ(annotations.size(), 1u);
        EXPECT_EQ(annotations[0].object, static_cast<DWORD>(OBJID_CLIENT));
        EXPECT_EQ(annotations[0].child, static_cast<DWORD>(CHILDID_SELF));
        EXPECT_TRUE(annotations[0].property == PROPID_ACC_NAME);
        EXPECT_EQ(annotations[0].text, kNames[i].name);
        // The visible text stays.
        wchar_t text[16] = {};
        ::GetDlgItemTextW(Dialog(), kNames[i].button, text, 16);
        EXPECT_STREQ(text, L"---");
    }
}

// The link opens the article through the shell; the shell is a stand-in here.
std::vector<std::wstring> g_opened;

HINSTANCE WINAPI RecordOpen(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    g_opened.push_back(file);
    return reinterpret_cast<HINSTANCE>(33);
}

TEST_F(ControlNamesWin32Test, LinkIsALinkForScreenReadersAndTheKeyboard)
{
    RecreateRecording();
    const std::vector<Annotation> annotations = AnnotationsOf(IDC_LINK);
    ASSERT_EQ(annotations.size(), 3u);
    EXPECT_TRUE(annotations[0].property == PROPID_ACC_ROLE);
    EXPECT_EQ(annotations[0].text, std::to_wstring(ROLE_SYSTEM_LINK));
    EXPECT_TRUE(annotations[1].property == PROPID_ACC_VALUE);
    EXPECT_EQ(annotations[1].text, WideFromUtf8(ARTICLE_ADDRESS).value());
    EXPECT_TRUE(annotations[2].property == PROPID_ACC_DEFAULTACTION);
    EXPECT_EQ(annotations[2].text, L"Click");

    const HWND link = ::GetDlgItem(Dialog(), IDC_LINK);
    EXPECT_TRUE(::GetWindowLongW(link, GWL_STYLE) & WS_TABSTOP);
    const ImportSeam shell("SHELL32.dll", "ShellExecuteW", reinterpret_cast<void*>(&RecordOpen));
    g_opened.clear();
    ::SetFocus(link);
    // The keys as a message loop hands them over: through the dialog manager.
    for (const WPARAM key : {VK_SPACE, VK_RETURN}) {
        MSG message{};
        message.hwnd = link;
        message.message = WM_KEYDOWN;
        message.wParam = key;
        EXPECT_TRUE(::IsDialogMessageW(Dialog(), &message));
    }
    EXPECT_EQ(g_opened, (std::vector<std::wstring>(2, WideFromUtf8(ARTICLE_ADDRESS).value())));
    EXPECT_TRUE(dialog.IsWindowVisible()) << "Enter on the link is not Patch!";
}

// What a screen reader reads back, where the system keeps annotations.
TEST_F(ControlNamesWin32Test, ScreenReaderHearsTheNames)
{
    IAccPropServices* services = nullptr;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // already done by the dialog, or done here
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                  reinterpret_cast<void**>(&services))))
        GTEST_SKIP() << "this system has no dynamic annotation service (CLSID_AccPropServices)";
    const HRESULT probe = services->SetHwndPropStr(::GetDlgItem(Dialog(), IDCANCEL), static_cast<DWORD>(OBJID_CLIENT),
                                                   static_cast<DWORD>(CHILDID_SELF), PROPID_ACC_NAME, L"Exit");
    services->Release();
    if (probe == E_NOTIMPL)
        GTEST_SKIP() << "this system's oleacc does not implement IAccPropServices::SetHwndPropStr (E_NOTIMPL)";
    Recreate();
    for (const NameCase& c : kNames) {
        IAccessible* accessible = nullptr;
        ASSERT_TRUE(SUCCEEDED(::AccessibleObjectFromWindow(::GetDlgItem(Dialog(), c.button),
                                                             static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                             reinterpret_cast<void**>(&accessible))));
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        const HRESULT read = accessible->get_accName(self, &name);
        accessible->Release();
        ASSERT_TRUE(SUCCEEDED(read));
        EXPECT_EQ(std::wstring(name != nullptr ? name : L""), c.name);
        ::SysFreeString(name);
    }
}

// The tooltip control of the dialog: the one owned by it.
BOOL CALLBACK FindToolTips(HWND window, LPARAM found)
{
    wchar_t className[32] = {};
    ::GetClassNameW(window, className, 32);
    if (std::wstring(className) != TOOLTIPS_CLASSW)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

TEST_F(ControlNamesWin32Test, BrowseButtonsShowTheirNamesAsTooltips)
{
    HWND tips = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindToolTips, reinterpret_cast<LPARAM>(&tips));
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(::GetWindow(tips, GW_OWNER), Dialog());
    for (const NameCase& c : kNames) {
        wchar_t text[80] = {};
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = Dialog();
        tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(Dialog(), c.button));
        tool.lpszText = text;
        ::SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&tool));
        EXPECT_STREQ(text, c.name);
    }
}

}  // namespace
