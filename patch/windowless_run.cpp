#include "windowless_run.h"

#include "file.h"
#include "patch_run.h"

WindowlessRunEnd RunWithoutWindow(IPatchHost& host, RunKind kind)
{
    try {
        return {kind == RunKind::Check ? CheckSource(host) : PatchSource(host).outcome, {}};
    } catch (const CFileException& error) {
        return {std::nullopt, error.Description()};
    }
}
