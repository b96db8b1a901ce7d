#include "system_texts.h"

#include <windows.h>

#include "win32_test_support.h"

std::string MissingFileText()
{
    return SystemMessageText(ERROR_FILE_NOT_FOUND);
}
