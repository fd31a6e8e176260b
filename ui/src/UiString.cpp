/*
 * Prepares text for display: looks up strings, handles the ampersands that mark access keys, makes
 * control characters visible and shortens long names. Access keys are given out in two ways. For a
 * window's controls, uiWithAccessKey takes the first free letter for one label after another,
 * while for a menu the items' choices are matched so that as many as possible get a letter. Both
 * prefer capitals at the start of a word, then other word starts, then the remaining letters and
 * digits.
 */
#include "ui/UiString.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "framework/BfApplicationServices.h"

QString uiText(const XpString& keyPath)
{
    return uiToQString(bfGetString(keyPath));
}

QString uiMenuLabel(const QString& text)
{
    QString label;
    label.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        label += c;
        if (c != QLatin1Char('&'))
            continue;
        // A pair is already a literal ampersand and is copied whole, so its second half isn't
        // taken for a marker.
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            label += text[++i];
            continue;
        }
        // An ampersand at the end or before a space can mark no letter, so it is doubled to show
        // as itself: "R & D" becomes "R && D", while "&File" stays.
        if (i + 1 == text.size() || text[i + 1].isSpace())
            label += QLatin1Char('&');
    }
    return label;
}

XpString uiMenuLiteral(const XpString& text)
{
    XpString shown = text;
    shown.Replace(u"&", u"&&");
    return shown;
}

QChar uiAccessKeyOf(const QString& label)
{
    for (qsizetype i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != QLatin1Char('&'))
            continue;
        if (label[i + 1] != QLatin1Char('&'))
            return label[i + 1].toUpper();
        // Skips the second half of a pair, or the letter after "&&" would pass for a key.
        ++i;
    }
    return QChar();
}

QString uiWithAccessKey(const QString& label, QString& taken)
{
    const QChar own = uiAccessKeyOf(label);
    if (!own.isNull()) {
        // Recorded even if another label has the same key; a key the text carries is never
        // changed.
        taken += own;
        return label;
    }
    auto wordStart = [&label](qsizetype i) { return i == 0 || !label[i - 1].isLetterOrNumber(); };
    const std::function<bool(qsizetype)> passes[] = {
        [&](qsizetype i) { return wordStart(i) && label[i].isUpper(); },
        [&](qsizetype i) { return wordStart(i); },
        [](qsizetype) { return true; },
    };
    // The passes go from strict to loose, each over the whole label. With S taken, "Save As" fails
    // on its first letter and becomes "Save &As".
    for (const auto& pass : passes)
        for (qsizetype i = 0; i < label.size(); ++i)
            if (label[i].isLetterOrNumber() && !taken.contains(label[i].toUpper()) && pass(i)) {
                taken += label[i].toUpper();
                QString marked = label;
                marked.insert(i, QLatin1Char('&'));
                return marked;
            }
    return label;
}

void uiGiveAccessKeys(QWidget& window)
{
    // The controls a key reaches, in the order they were made.
    std::vector<QWidget*> controls;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        // Buttons can be pressed by their key, and a label passes its key on to its buddy; a label
        // without one has no use for a key.
        if (qobject_cast<QAbstractButton*>(child))
            controls.push_back(child);
        else if (auto* label = qobject_cast<QLabel*>(child); label && label->buddy())
            controls.push_back(child);
    }
    auto textOf = [](QWidget* control) {
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            return button->text();
        return static_cast<QLabel*>(control)->text();
    };
    QString taken;
    // All keys already in the texts are collected before new ones are given, or an early control
    // could take a letter that a later one carries.
    for (QWidget* control : controls)
        if (const QChar own = uiAccessKeyOf(textOf(control)); !own.isNull())
            taken += own;
    for (QWidget* control : controls) {
        const QString text = textOf(control);
        if (text.isEmpty() || !uiAccessKeyOf(text).isNull())
            continue;
        const QString marked = uiWithAccessKey(text, taken);
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(marked);
        else
            static_cast<QLabel*>(control)->setText(marked);
    }
}

namespace {

// The letters a name could answer to, each once, in the order a key is
// best chosen (as uiWithAccessKey chooses): capitals that begin a word,
// then letters that begin one, then any; with the place of each.
std::vector<std::pair<QChar, qsizetype>> keyCandidates(const QString& name)
{
    std::vector<std::pair<QChar, qsizetype>> found;
    auto wordStart = [&name](qsizetype i) { return i == 0 || !name[i - 1].isLetterOrNumber(); };
    const std::function<bool(qsizetype)> passes[] = {
        [&](qsizetype i) { return wordStart(i) && name[i].isUpper(); },
        [&](qsizetype i) { return wordStart(i); },
        [](qsizetype) { return true; },
    };
    for (const auto& pass : passes)
        for (qsizetype i = 0; i < name.size(); ++i) {
            const QChar key = name[i].toUpper();
            if (!name[i].isLetterOrNumber() || !pass(i))
                continue;
            // The first place found for a letter is its best, as the stricter passes run first.
            // "Save As" gives S at 0, A at 5, V at 2 and E at 3.
            if (std::none_of(found.begin(), found.end(), [key](const auto& c) { return c.first == key; }))
                found.emplace_back(key, i);
        }
    return found;
}

} // namespace

void uiGiveMenuAccessKeys(QMenu& menu)
{
    const QList<QAction*> items = menu.actions();
    // What follows a tab is the shortcut shown, no part of the name.
    auto nameOf = [](const QAction* item) { return item->text().section(QLatin1Char('\t'), 0, 0); };
    // The keys the texts carry stay; the other items share out the letters
    // left so that as many as can have one (a menu's first items would
    // otherwise take the letters its later ones need): each item takes its
    // best letter still free, or one another item can give up for a letter
    // of its own it likes less.
    std::map<QChar, int> owner;
    std::vector<int> open;
    std::vector<std::vector<std::pair<QChar, qsizetype>>> choices(size_t(items.size()));
    for (int i = 0; i < int(items.size()); ++i) {
        if (items[i]->isSeparator() || nameOf(items[i]).isEmpty())
            continue;
        if (const QChar own = uiAccessKeyOf(nameOf(items[i])); !own.isNull()) {
            // -1 marks a key carried by a text; take() never asks for it back.
            owner.emplace(own, -1);
            continue;
        }
        // choices runs parallel to items and stays empty for those that need no key.
        choices[size_t(i)] = keyCandidates(nameOf(items[i]));
        open.push_back(i);
    }
    std::map<int, QChar> chosen;
    std::function<bool(int, std::set<QChar>&)> take = [&](int item, std::set<QChar>& tried) {
        for (const auto& [key, place] : choices[size_t(item)]) {
            // Each letter is tried once per search, which keeps items from asking each other in
            // circles and ends the recursion.
            if (!tried.insert(key).second)
                continue;
            const auto held = owner.find(key);
            // A letter held by another item is free if that item can move to another one. "Cut"
            // first takes C; "Copy" then wants C, "Cut" moves to U, and the result is "C&ut" and
            // "&Copy".
            if (held == owner.end() || (held->second >= 0 && take(held->second, tried))) {
                owner[key] = item;
                chosen[item] = key;
                return true;
            }
        }
        return false;
    };
    for (const int item : open) {
        std::set<QChar> tried;
        // When this fails, the item goes without a key and the earlier choices stay as they were.
        take(item, tried);
    }
    for (int i = 0; i < int(items.size()); ++i) {
        QAction* item = items[i];
        if (item->isSeparator())
            continue;
        if (const auto key = chosen.find(i); key != chosen.end()) {
            const QString name = nameOf(item);
            for (const auto& [letter, place] : choices[size_t(i)])
                if (letter == key->second) {
                    QString marked = name;
                    marked.insert(place, QLatin1Char('&'));
                    // Puts the tab and the shortcut back behind the marked name.
                    item->setText(marked + item->text().mid(name.size()));
                    break;
                }
        }
        // A submenu shares out its letters anew, as its keys count only while it is open.
        if (QMenu* sub = item->menu())
            uiGiveMenuAccessKeys(*sub);
    }
}

QString uiVisibleText(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t code = c.unicode();
        // Each control character is replaced by one visible character, so the length stays the
        // same. A line feed, 0x0A, becomes the symbol U+240A; those from 0x80 to 0x9F have no such
        // symbols and become U+FFFD.
        if (code < 0x20)
            c = QChar(char16_t(0x2400 + code));
        else if (code == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (code >= 0x80 && code <= 0x9F)
            c = QChar(char16_t(0xFFFD));
    }
    return shown;
}

XpString uiVisibleText(const XpString& text)
{
    return uiFromQString(uiVisibleText(uiToQString(text)));
}

XpString uiShortenedName(const XpString& name, int32_t maxLength)
{
    const std::u16string_view text = name.GetView();
    // Below 3 there is no room for a character on each side of the ellipsis, so the name stays
    // whole.
    if (maxLength < 3 || static_cast<int32_t>(text.size()) <= maxLength)
        return name;
    const int32_t room = maxLength - 1;
    size_t stemEnd = text.size();
    const size_t dot = text.rfind(u'.');
    // The extension is kept only if it takes at most a third of the room, and a leading dot begins
    // none.
    if (dot != std::u16string_view::npos && dot > 0 && static_cast<int32_t>(text.size() - dot) * 3 <= room)
        stemEnd = dot;
    const int32_t kept = room - static_cast<int32_t>(text.size() - stemEnd);
    // Two thirds of what is kept come from the start, rounded up, and the rest from the end of the
    // stem. With a limit of 16, "abcdefghijklmnop.txt" has a room of 15, of which ".txt" takes 4.
    // Of the remaining 11, 8 go to the head and 3 to the tail, giving "abcdefgh…nop.txt".
    size_t head = static_cast<size_t>((kept * 2 + 2) / 3);
    size_t tail = stemEnd - static_cast<size_t>(kept) + head;
    // Neither cut parts a surrogate pair.
    const auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    // Both corrections drop the half pair instead of adding the other half, so the result can get
    // shorter but never exceeds the limit.
    if (head > 0 && isLow(text[head]))
        --head;
    if (tail < stemEnd && isLow(text[tail]))
        ++tail;
    return XpString(text.substr(0, head)) + u"\u2026" + XpString(text.substr(tail));
}
