#pragma once
// The signals that ask a program to end (SIGTERM from a session that logs
// out or from kill, SIGHUP when its terminal goes, SIGINT for Ctrl+C),
// turned into bytes on a pipe that the program's event loop watches, so that
// the program ends the way its user ends it instead of dying on the spot.
//
// The pipe is made once per process. A signal the process was started with
// ignored (nohup, a background job) stays ignored.

// Installs the handlers; answers the pipe's read end (non-blocking), -1
// when there is none.
int xpCatchEndSignals();
// Empties the pipe: the last signal that arrived since the previous call, 0
// for none; count (when given) becomes how many arrived.
int xpTakeEndSignal(int* count = nullptr);
// The default action again for the signals that were caught.
void xpReleaseEndSignals();
// Ends the process by the signal's default action now (for a program that
// is asked again while it is ending already).
void xpEndAtOnce(int signal);
