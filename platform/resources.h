#pragma once

// The application's resources: its resource script, built into the
// executable under :/win32/ (the script as app.rc, with the files it names).

#include <QString>

#include "gdi.h"
#include "resource_script.h"

// The parsed script, or nullptr when the executable carries none or it cannot be read.
const ResourceScript* AppResources();
const DialogTemplate* FindDialogTemplate(int id);
// False when the string table has no such string.
bool LoadResourceString(int id, QString& text);
// A shared icon that is never destroyed; nullptr when the script has no such icon.
HICON LoadResourceIcon(int id);
