#pragma once

#include <csignal>

// POSIX: the signals that remove the temporary copies of files being created
// (interrupt_cleanup.h) and that a thread holds back while it names a new one.
inline constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
