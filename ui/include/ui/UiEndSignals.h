#pragma once
// UiEndSignals: a program asked to end by a signal (SIGTERM when the session
// logs out or somebody runs kill, SIGHUP when its terminal goes, SIGINT for
// Ctrl+C) ends the way its user ends it, so that its own end runs: what it
// keeps is saved, unsaved work is asked about, its temporary folders go.
//
// The modal dialogs that are open are cancelled first, as their user's
// Escape cancels them (one that opens before the end runs too; a progress
// stops its job as its Cancel button does); then end
// runs, which closes the main window as its close box does, so that unsaved
// work is asked about. A signal that comes while the request waits or runs
// (while that question is open) ends the process at once, as does one after
// the watcher is gone, and two that come together. A dialog that Escape
// does not close (a message without a way to cancel it) keeps the program
// until its user answers it or a second signal comes.
//
// Before a signal ends the process at once, `atOnce` runs (setAtOnce): the
// program's last words, which must be quick and ask nothing (its temporary
// folders go; what it keeps it saved before it asked).
//
// One per program, made on the user-interface thread once the main window
// exists.

#include <functional>
#include <memory>

#include <QObject>

#include "ui/UiHeldRequests.h"

class QSocketNotifier;

class UiEndSignals : public QObject {
public:
    explicit UiEndSignals(std::function<void()> end);
    ~UiEndSignals() override;
    UiEndSignals(const UiEndSignals&) = delete;
    UiEndSignals& operator=(const UiEndSignals&) = delete;

    // Whether the signals are caught (false when the pipe cannot be made).
    bool isWatching() const { return m_notifier != nullptr; }
    // The signal of the last request; 0 before any.
    int lastSignal() const { return m_lastSignal; }
    void setAtOnce(std::function<void()> atOnce) { m_atOnce = std::move(atOnce); }

private:
    void request(int signal, int count);

    std::function<void()> m_end;
    std::function<void()> m_atOnce;
    std::unique_ptr<QSocketNotifier> m_notifier;
    UiHeldRequests m_held;
    bool m_ending = false;
    int m_lastSignal = 0;
};
