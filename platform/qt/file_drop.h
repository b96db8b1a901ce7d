#pragma once

// Files dragged onto a dialog from a file manager.

class QDropEvent;
class QWidget;

// Takes a drag over `target`, a dialog or one of its controls: one local file
// is accepted and, when dropped, becomes the text of the edit field under the
// pointer, or of the dialog's first edit field; several files or other
// addresses are refused. Returns false for a drag without addresses (plain
// text), which stays the target's own business.
bool TakeDroppedFile(QWidget* dialog, QWidget* target, QDropEvent* event);
