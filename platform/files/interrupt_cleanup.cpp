#include "interrupt_cleanup.h"

#include <csignal>
#include <unistd.h>

#include "interrupt_signals.h"
#include "temporary_copies.h"

namespace {

void Unlink(const char* name)
{
    ::unlink(name);
}

// Only async-signal-safe calls: the names were written beforehand; then the
// signal is raised again with its default action, which ends the process
// once this handler returns, with the status a shell reports as 128 + N.
// Another thread may be in the middle of a copy_file_range: the unlinked copy
// is gone from the folder at once, and its blocks go with the process.
void OnTerminationSignal(int signal)
{
    temporary_copies::RemoveAll(Unlink);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

}  // namespace

void RemoveTemporaryCopiesOnInterrupt()
{
    for (const int signal : kInterruptSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = OnTerminationSignal;
        ::sigemptyset(&handler.sa_mask);
        for (const int other : kInterruptSignals)
            ::sigaddset(&handler.sa_mask, other);
        ::sigaction(signal, &handler, nullptr);
    }
}
