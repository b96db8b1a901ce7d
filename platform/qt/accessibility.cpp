// Names for assistive technology and tooltips, on the window's widget.
#include <QWidget>

#include "qt_text.h"
#include "window_widget.h"

BOOL CWnd::SetAccessibleName(const WCHAR* name)
{
    QWidget* widget = WindowWidget::WidgetOf(m_hWnd);
    if (widget == nullptr)
        return FALSE;
    widget->setAccessibleName(ToQString(name));
    return TRUE;
}

void CWnd::SetToolTipText(const WCHAR* text)
{
    if (QWidget* widget = WindowWidget::WidgetOf(m_hWnd))
        widget->setToolTip(ToQString(text));
}
