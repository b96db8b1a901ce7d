#pragma once

// The Qt widgets behind the controls of a dialog template.

#include <QRect>
#include <QString>

#include "compiled_resources.h"

class QWidget;
class WindowWidget;

// Creates the widget of one template control as a child of `parent`, at `pixels`.
WindowWidget* CreateControlWidget(const ControlTemplate& control, const QRect& pixels, QWidget* parent);

// The text a control shows for `text`: "&x" marks a mnemonic and "&&" stands for "&".
QString WithoutPrefixMarks(const QString& text);
