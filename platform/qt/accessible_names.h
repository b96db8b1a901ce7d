#pragma once

#include <vector>

#include "compiled_resources.h"

class WindowWidget;

// Names the controls without text of their own (edit fields, lists) for
// screen readers after their label: the nearest static text on the same row
// to the left, else the nearest above. Controls with text are named by it.
// `windows` are the created controls, in template order.
void AssignAccessibleNames(const DialogTemplate& dialogTemplate, const std::vector<WindowWidget*>& windows);
