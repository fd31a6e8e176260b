#pragma once
// UiAccelTable: the keyboard shortcuts of a main window.
//
// A table maps key sequences (one key with its modifiers: Ctrl+Z, F5,
// Shift+Delete) to command ids. A key typed in the main window, in one of
// its document windows, or in a palette or other tool window it owns runs
// the command through the application's router (UiCommandRouter::execute,
// which asks the update handlers first), exactly as the menu item would.
//
// Boxes keep their keys: while a line edit, spin box or combo box (or a
// widget inside one) has the keyboard focus, no shortcut is taken and the
// box edits its text as usual (Ctrl+Z there undoes the typing).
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

    // Whether a widget with the keyboard focus keeps the keys for itself.
    static bool isTextBox(const QWidget* focus);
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
