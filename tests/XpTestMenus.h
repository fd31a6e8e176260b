#pragma once
// The access keys of a program's menus, as a test walks them: every menu of
// the menu bar and every sub-menu, each opened as the user opens it (its
// update pass names, fills and hides its items first), the menu bar's own
// titles too. Within one menu no two items may share a key: Alt and the key
// would run the first and never reach the second.

#include <map>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QWidget>

namespace xptest {

// The key of a menu text: the character after a lone '&' ("&&" shows an
// ampersand), in upper case; null when the text has none. What follows a
// tab (the shortcut shown) is no part of it.
inline QChar accessKey(const QString& text)
{
    const QString label = text.section(QLatin1Char('\t'), 0, 0);
    for (qsizetype i = 0; i + 1 < label.size(); ++i) {
        if (label[i] != QLatin1Char('&'))
            continue;
        if (label[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return label[i + 1].toUpper();
    }
    return QChar();
}

// The items of the list that share a key, each clash told as
// "<where>: 'Redo' and 'Rotate 90° Right' share R".
inline void addAccessKeyClashes(const QList<QAction*>& items, const std::string& where,
                                std::vector<std::string>& clashes)
{
    std::map<char32_t, QString> seen;
    for (const QAction* item : items) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        const QChar key = accessKey(item->text());
        if (key.isNull())
            continue;
        const auto [at, added] = seen.emplace(key.unicode(), item->text());
        if (!added)
            clashes.push_back(where + ": '" + at->second.toStdString() + "' and '" + item->text().toStdString() +
                              "' share " + QString(key).toStdString());
    }
}

// The menu, opened as the user opens it, and its sub-menus.
inline void collectAccessKeyClashes(QMenu& menu, const std::string& where, std::vector<std::string>& clashes)
{
    emit menu.aboutToShow();
    addAccessKeyClashes(menu.actions(), where, clashes);
    for (QAction* item : menu.actions())
        if (QMenu* sub = item->menu(); sub && item->isVisible())
            collectAccessKeyClashes(*sub, where + " > " + item->text().toStdString(), clashes);
    emit menu.aboutToHide();
}

// Every clash of the menu bar: among its titles, and in each menu.
inline std::vector<std::string> accessKeyClashes(QMenuBar& bar)
{
    std::vector<std::string> clashes;
    addAccessKeyClashes(bar.actions(), "menu bar", clashes);
    for (QAction* top : bar.actions())
        if (QMenu* menu = top->menu())
            collectAccessKeyClashes(*menu, top->text().toStdString(), clashes);
    return clashes;
}

// What is wrong with the keys of a window's controls as shown: a button,
// or a label that names a field, without a key, and two sharing one.
inline std::vector<std::string> dialogAccessKeyFaults(const QWidget& window)
{
    std::vector<std::string> faults;
    std::map<char32_t, QString> seen;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        QString text;
        if (const auto* button = qobject_cast<const QAbstractButton*>(control))
            text = button->text();
        else if (const auto* label = qobject_cast<const QLabel*>(control); label && label->buddy())
            text = label->text();
        if (text.isEmpty() || !control->isVisibleTo(&window))
            continue;
        const QChar key = accessKey(text);
        if (key.isNull()) {
            faults.push_back("'" + text.toStdString() + "' has no key");
            continue;
        }
        const auto [at, added] = seen.emplace(key.unicode(), text);
        if (!added)
            faults.push_back("'" + at->second.toStdString() + "' and '" + text.toStdString() + "' share " +
                             QString(key).toStdString());
    }
    return faults;
}

} // namespace xptest
