/*
 * Finds labels by comparing the rectangles in the dialog template, not the live widgets. The index
 * found there then picks the label's window, whose current text becomes the accessible name, so
 * both lists must run in the same order. Controls beyond the shorter list are left alone.
 */
#include "accessible_names.h"

#include <QWidget>
#include <limits>
#include <optional>

#include "control_widgets.h"
#include "window_widget.h"

namespace {

bool IsTextLabel(const ControlTemplate& control)
{
    return QString::fromStdString(control.windowClass).compare(QStringLiteral("static"), Qt::CaseInsensitive) == 0 &&
           (control.style & SS_TYPEMASK) != SS_ICON && !control.text.empty();
}

bool SpansOverlap(int firstStart, int firstLength, int secondStart, int secondLength)
{
    // Spans that only touch do not overlap: 0 to 10 and 10 to 20 fail the second test, as 10 < 10
    // is false.
    return firstStart < secondStart + secondLength && secondStart < firstStart + firstLength;
}

// The label's index, or nullopt.
std::optional<std::size_t> LabelOf(const DialogTemplate& dialogTemplate, const ControlTemplate& control)
{
    std::optional<std::size_t> left, above;
    int leftGap = std::numeric_limits<int>::max(), aboveGap = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < dialogTemplate.controls.size(); ++i) {
        const ControlTemplate& label = dialogTemplate.controls[i];
        if (!IsTextLabel(label))
            continue;
        // A label with x 7 and cx 40 ends at 47, so a control at x 50 has a gap of 3. The strict
        // comparison keeps the earlier label when two gaps are equal.
        if (SpansOverlap(label.y, label.cy, control.y, control.cy) && label.x + label.cx <= control.x &&
            control.x - (label.x + label.cx) < leftGap) {
            leftGap = control.x - (label.x + label.cx);
            left = i;
        }
        if (SpansOverlap(label.x, label.cx, control.x, control.cx) && label.y + label.cy <= control.y &&
            control.y - (label.y + label.cy) < aboveGap) {
            aboveGap = control.y - (label.y + label.cy);
            above = i;
        }
    }
    return left ? left : above;
}

}  // namespace

void AssignAccessibleNames(const DialogTemplate& dialogTemplate, const std::vector<WindowWidget*>& windows)
{
    for (std::size_t i = 0; i < windows.size() && i < dialogTemplate.controls.size(); ++i) {
        // Controls with text of their own are named by it, also when it changes.
        if (!windows[i]->Text().isEmpty())
            continue;
        if (const auto label = LabelOf(dialogTemplate, dialogTemplate.controls[i]))
            windows[i]->Widget()->setAccessibleName(WithoutPrefixMarks(windows[*label]->Text()));
    }
}
