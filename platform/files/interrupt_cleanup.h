#pragma once

// Makes Ctrl+C, SIGTERM and SIGHUP (on Windows: Ctrl+C, Ctrl+Break and
// closing the console) remove the temporary copy of every file being created
// before the process ends as that signal ends it, so that an interrupted run
// leaves nothing behind and an existing destination keeps its bytes. A signal
// the process was started ignoring (nohup) stays ignored. Programs call it
// once, at start-up.
void RemoveTemporaryCopiesOnInterrupt();
