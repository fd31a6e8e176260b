#pragma once
// UiAccelTable: the keyboard shortcuts of a main window.
//
// A table maps key sequences (one key with its modifiers: Ctrl+Z, F5,
// Shift+Delete) to command ids. A key typed in the main window, in one of
// its document windows, or in a palette or other tool window it owns runs
// the command through the application's router (UiCommandRouter::execute,
// which asks the update handlers first), exactly as the menu item would.
//
// Boxes keep the keys they edit with: while a line edit, spin box or combo
// box (or a widget inside one) has the keyboard focus, the keys it uses
// (typing, the arrows, Home and End, Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z,
// and Tab, which moves on to the next control) stay with it: Ctrl+Z there
// undoes the typing. The window's other shortcuts (Ctrl+S, Ctrl+O, F1) run
// from the box as from anywhere else in the window. Tab and Shift+Tab stay
// with every control of a palette (or other tool window the window owns):
// they move on to its next control there.
//
// A key without an entry, or whose command is disabled, goes on to the
// widget as if the table did not exist.
//
// Lives on the user-interface thread; the table watches the application's
// key events for as long as it lives.

#include <cstdint>
#include <map>

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QWidget>

class UiCommandRouter;

class UiAccelTable : public QObject {
public:
    // Shortcuts of the window (and of the tool windows it owns), run through
    // the router (null: the application's).
    explicit UiAccelTable(QWidget* window, UiCommandRouter* router = nullptr);
    ~UiAccelTable() override;

    // Adds or replaces the entry of the key sequence (its first key only).
    void add(const QKeySequence& keys, uint32_t id);
    void remove(const QKeySequence& keys);
    // The command of the keys; 0 when none.
    uint32_t commandFor(const QKeySequence& keys) const;

    // Whether the widget with the keyboard focus is a box that edits text
    // or a value.
    static bool isTextBox(const QWidget* focus);
    // Whether such a box keeps the key for its own editing.
    static bool boxKeepsKey(QWidget* focus, int key, Qt::KeyboardModifiers modifiers);
    // Whether the widget belongs to the window: inside it, or inside a
    // top-level window that the window owns (a palette).
    bool belongsToWindow(const QWidget* widget) const;

    // Handles a key as the table would when it is typed into the widget;
    // true when a command ran.
    bool handleKey(QWidget* receiver, int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UiCommandRouter* router() const;

    QPointer<QWidget> m_window;
    UiCommandRouter* m_router;
    std::map<int, uint32_t> m_entries;  // key combination → command id
};
