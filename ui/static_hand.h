#pragma once

#include "controls.h"
#include "gdi.h"

// A static text control turned into a web link: while it holds an address its
// text is underlined, the pointer over it is the hand, and a left click
// completed over it opens the address.
class CStaticHand : public CStatic {
public:
    CStaticHand() = default;
    ~CStaticHand() override = default;

    void SetAddress(CString address);
    // Gives the control an own copy of its current font, underlined while an address is set.
    void RefreshFont();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonUp(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);

    DECLARE_MESSAGE_MAP()

private:
    bool HasAddress() const { return m_strAddress.GetLength() > 0; }

    CString m_strAddress;
    BOOL m_bSettingFont = FALSE;  // true while RefreshFont applies our own font
    CFont m_fontLink;
};
