#pragma once

// Message maps: a table per class, searched from the most derived class to
// its bases. An entry matches a message (and, for WM_COMMAND, a notification
// code and a range of control ids) and calls the handler of the class.

#include <cstdint>

#include "win_types.h"

class CCmdTarget;

struct AFX_MSGMAP_ENTRY {
    UINT message;
    UINT code;
    UINT firstId;
    UINT lastId;
    void (*handler)(CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT* result);
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*base)();
    const AFX_MSGMAP_ENTRY* entries;
};

// Finds the entry for a message in `map` and its bases, or nullptr.
const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam);

// The signed client coordinates a mouse message carries in its lParam.
constexpr CPoint PointOf(LPARAM lParam)
{
    const auto bits = static_cast<std::uintptr_t>(lParam);
    return CPoint{static_cast<short>(LOWORD(bits)), static_cast<short>(HIWORD(bits))};
}

#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                              \
    {                                                                            \
        using ThisClass = theClass;                                              \
        using TheBaseClass = baseClass;                                          \
        static_assert(sizeof(ThisClass) > 0);                                    \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                        \
        {0, 0, 0, 0, nullptr}};                                                  \
        static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                             \
    }

#define AFX_HANDLER(body) [](CCmdTarget* target, WPARAM wParam, LPARAM lParam, LRESULT* result) { \
    auto* self = static_cast<ThisClass*>(target);                                                 \
    (void)self; (void)wParam; (void)lParam; (void)result;                                         \
    body;                                                                                         \
}

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AFX_HANDLER((self->*(memberFxn))())},
#define ON_BN_CLICKED(id, memberFxn) \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id), AFX_HANDLER((self->*(memberFxn))())},
#define ON_EN_CHANGE(id, memberFxn) \
    {WM_COMMAND, EN_CHANGE, static_cast<UINT>(id), static_cast<UINT>(id), AFX_HANDLER((self->*(memberFxn))())},
#define ON_WM_SYSCOMMAND() \
    {WM_SYSCOMMAND, 0, 0, 0, AFX_HANDLER(self->OnSysCommand(static_cast<UINT>(wParam), lParam))},
#define ON_WM_PAINT() \
    {WM_PAINT, 0, 0, 0, AFX_HANDLER(self->OnPaint())},
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, 0, AFX_HANDLER(*result = reinterpret_cast<LRESULT>(self->OnQueryDragIcon()))},
#define ON_WM_SETCURSOR()                                                                          \
    {WM_SETCURSOR, 0, 0, 0, AFX_HANDLER(*result = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), \
                                                                    LOWORD(static_cast<std::uintptr_t>(lParam)),   \
                                                                    HIWORD(static_cast<std::uintptr_t>(lParam))))},
#define ON_WM_LBUTTONUP() \
    {WM_LBUTTONUP, 0, 0, 0, AFX_HANDLER(self->OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam)))},
#define ON_WM_INITDIALOG() \
    {WM_INITDIALOG, 0, 0, 0, AFX_HANDLER(*result = self->HandleInitDialog())},
