/*
 * Sorts drag events into those left to the target and those answered here, for the drag phases as
 * well as the drop itself; only the drop changes a field.
 */
#include "file_drop.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "window_widget.h"

namespace {

WindowWidget* FirstEditField(QWidget* dialog)
{
    // Only direct children count. The cast goes sideways from the Qt class to our window class, so
    // a plain QLineEdit is passed over.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        if (auto* field = dynamic_cast<WindowWidget*>(edit))
            return field;
    return nullptr;
}

}  // namespace

bool TakeDroppedFile(QWidget* dialog, QWidget* target, QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data == nullptr || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    auto* field = dynamic_cast<WindowWidget*>(qobject_cast<QLineEdit*>(target));
    if (field == nullptr)
        field = FirstEditField(dialog);
    // Two files are refused even over a valid field.
    if (urls.size() != 1 || !urls.front().isLocalFile() || field == nullptr) {
        event->ignore();  // the pointer shows that the drop is not allowed
        return true;
    }
    event->acceptProposedAction();
    if (event->type() == QEvent::Drop)
        field->SetText(urls.front().toLocalFile());  // announced as a change, like typing
    return true;
}
