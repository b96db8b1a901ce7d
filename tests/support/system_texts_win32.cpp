#include "system_texts.h"

#include "system_error_win32.h"

std::string MissingFileText()
{
    return SystemErrorText(ERROR_FILE_NOT_FOUND);
}
