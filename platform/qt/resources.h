#pragma once

// The application's compiled resources (Bramblet.res), built into the
// executable as :/win32/Bramblet.res.

#include <optional>

#include "compiled_resources.h"
#include "win_types.h"

// The resources, or nullptr when the executable carries none or they cannot be read.
const CompiledResources* AppResources();
std::optional<DialogTemplate> FindDialogTemplate(int id);
// A shared icon that is never destroyed; nullptr when there is no such icon group.
HICON LoadResourceIcon(int id);
