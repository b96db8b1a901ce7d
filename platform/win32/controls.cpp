// The list view of the status log, by its own messages.
#include "controls.h"

