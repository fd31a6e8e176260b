#pragma once
// Texts between the program and Qt. Both hold UTF-16 code units, so the
// conversion copies the units as they are: nothing is transcoded, and
// unpaired surrogates survive the round trip.

#include <QString>

class QMenu;
class QWidget;

#include "base/XpString.h"

inline QString uiToQString(const XpString& text)
{
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

inline XpString uiFromQString(const QString& text)
{
    return XpString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// The text of a key of the application's string table, for a widget.
QString uiText(const XpString& keyPath);

// A text for a menu item or a button: an '&' marks the next character as
// the item's key, so one standing before a space or at the end (a plain
// "Exposure & Tone", a palette's title taken into a menu) is doubled to
// show as itself. Doubled ones and marks before letters stay as they are.
QString uiMenuLabel(const QString& text);

// The letter a label answers to: the one after its '&' ("&&" is an
// ampersand), in upper case; null for none.
QChar uiAccessKeyOf(const QString& label);

// The label with an access key among the letters not in `taken`: its own
// when it has one, else the first capital that begins a word, the first
// letter that begins a word, then any letter. The key it answers to is
// added to `taken`.
QString uiWithAccessKey(const QString& label, QString& taken);

// Gives every button of the window, and every label that names a field,
// an access key of its own where its text has none: the keys the texts
// carry are kept, the others are chosen among the letters still free, in
// the order the controls were made. Hidden controls take part, so a key
// stays the same when one is shown later.
void uiGiveAccessKeys(QWidget& window);

// The same for the items of a menu and, each on its own, of its sub-menus:
// every item gets a key no other item of its menu has, the keys its text
// carries kept. Hidden items take part, as controls do.
void uiGiveMenuAccessKeys(QMenu& menu);

// A name shown as it is in a menu (a file's path, a workspace's name):
// every '&' is doubled, since a single one would mark the next character
// as the item's key.
XpString uiMenuLiteral(const XpString& text);

// The text with each control character (a line break, a tab, ...) shown as
// its visible symbol: U+2400 plus its code for those below a space ("\u240A"
// for a line feed), U+2421 for delete and U+FFFD for the controls of 0x80 to
// 0x9F, so that a name holding one keeps to its line.
QString uiVisibleText(const QString& text);
XpString uiVisibleText(const XpString& text);

// The most characters a file's name takes in a menu.
inline constexpr int32_t uiMenuNameLength = 60;

// A file's name shortened to at most maxLength characters: a longer one
// gives its middle way to "\u2026", keeping its beginning and the end of its
// stem and the whole extension (an extension of more than a third of the
// room counts as part of the stem). A character made of two code units is
// never cut in two.
XpString uiShortenedName(const XpString& name, int32_t maxLength);
