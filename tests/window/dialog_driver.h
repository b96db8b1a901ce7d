#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "dialog.h"
#include "qt_text.h"
#include "window_widget.h"

// Reaches the widgets of a created dialog by control id.
template <class Widget>
Widget* ControlWidget(const CWnd& dialog, int id)
{
    CWnd* control = dialog.GetDlgItem(id);
    return control != nullptr ? dynamic_cast<Widget*>(WindowWidget::WidgetOf(control->m_hWnd)) : nullptr;
}

inline QWidget* DialogWidget(const CWnd& dialog)
{
    return WindowWidget::WidgetOf(dialog.m_hWnd);
}

inline QStringList StatusLines(const CWnd& dialog, int listId)
{
    QStringList lines;
    if (auto* list = ControlWidget<QTreeWidget>(dialog, listId)) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            lines << list->topLevelItem(i)->text(0);
    }
    return lines;
}

inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Runs `action` on each modal dialog that opens (the About box, ...) while the
// returned watch exists.
std::unique_ptr<QTimer> WhenModalOpens(std::function<void(QWidget*)> action);
