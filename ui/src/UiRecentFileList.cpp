/*
 * Keeps the paths of recently used files, newest first, stores them in a UiProfile and shows them
 * as numbered menu items. The paths in m_paths are normalized, without duplicates or empty ones,
 * and at most m_size long; add and readList both keep to this. updateMenu turns one placeholder
 * item into the first entry and inserts the others behind it, with consecutive command ids.
 */
#include "ui/UiRecentFileList.h"

#include <algorithm>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QVariant>

#include "base/XpFileOperation.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace {

// Where the placeholder item keeps the text it shows while the list is empty.
constexpr const char* kPlaceholderTextProperty = "uiPlaceholderText";

// The number becomes the access key, and an ampersand in the name is doubled so that it shows as
// itself: 2 and "R&D.txt" give "&2 R&&D.txt".
XpString menuText(int32_t number, const XpString& name)
{
    XpString text;
    text.Format(u"&%d %s", number, uiMenuLiteral(uiVisibleText(name)));
    return text;
}

} // namespace

// A negative size counts as 0, which makes a list that stays empty.
UiRecentFileList::UiRecentFileList(const XpString& section, const XpString& entryFormat, int32_t size,
                                   int32_t maxDisplayLength)
    : m_section(section), m_entryFormat(entryFormat), m_size(std::max(size, 0)),
      m_maxDisplayLength(maxDisplayLength)
{
}

XpString UiRecentFileList::at(int32_t index) const
{
    return index >= 0 && index < count() ? m_paths[static_cast<size_t>(index)] : XpString();
}

void UiRecentFileList::add(const XpString& path)
{
    const XpString normalized = uiNormalizePath(path);
    if (normalized.IsEmpty() || m_size == 0)
        return;
    // A path already in the list moves to the front instead of appearing twice.
    std::erase(m_paths, normalized);
    m_paths.insert(m_paths.begin(), normalized);
    if (count() > m_size)
        m_paths.resize(static_cast<size_t>(m_size));
}

void UiRecentFileList::remove(int32_t index)
{
    if (index >= 0 && index < count())
        m_paths.erase(m_paths.begin() + index);
}

void UiRecentFileList::readList(const UiProfile& profile)
{
    m_paths.clear();
    for (int32_t i = 0; i < m_size; ++i) {
        XpString entry;
        entry.Format(m_entryFormat.GetString(), i + 1);
        // Normalized again, since stored text need not be in that form; gaps and repeats are
        // dropped, so later entries move up.
        const XpString path = uiNormalizePath(profile.getString(m_section, entry));
        if (!path.IsEmpty() && std::find(m_paths.begin(), m_paths.end(), path) == m_paths.end())
            m_paths.push_back(path);
    }
}

XpResult UiRecentFileList::writeList(UiProfile& profile) const
{
    XpResult result = XP_OK;
    for (int32_t i = 0; i < m_size; ++i) {
        XpString entry;
        entry.Format(m_entryFormat.GetString(), i + 1);
        // Stored entries are numbered from 1, so at(0) goes to number 1. A failed write doesn't
        // stop the others, and the first failure is what the caller gets.
        if (i < count()) {
            const XpResult written = profile.writeString(m_section, entry, at(i));
            if (result == XP_OK)
                result = written;
        } else if (profile.hasValue(m_section, entry)) {
            // Clears what a longer list left behind; otherwise readList would bring those paths
            // back.
            profile.removeValue(m_section, entry);
        }
    }
    return result;
}

XpString UiRecentFileList::displayName(int32_t index, const XpString& currentFolder) const
{
    const XpString path = at(index);
    if (path.IsEmpty())
        return path;
    const XpString name = XpFileOperation::GetFileName(path);
    // Files in the current folder need no path to be told apart.
    if (!currentFolder.IsEmpty() &&
        uiNormalizePath(XpFileOperation::GetFolder(path)) == uiNormalizePath(currentFolder))
        return uiShortenedName(name, uiMenuNameLength);
    if (path.GetLength() <= m_maxDisplayLength)
        return path;

    // "/first/.../last folders/name", with as many of the last folders as fit.
    const std::u16string_view text = path.GetView();
    const size_t firstEnd = text.find(u'/', 1);
    const XpString head = XpString(text.substr(0, firstEnd)) + u"/...";
    const size_t nameStart = text.size() - static_cast<size_t>(name.GetLength());
    // Gives up on the folders when even "/first/.../name" is too long, or when no folder lies
    // between the first one and the name to leave out.
    if (head.GetLength() + 1 + name.GetLength() > m_maxDisplayLength || firstEnd >= nameStart)
        return uiShortenedName(name, uiMenuNameLength);
    size_t tailStart = nameStart - 1;  // at the separator before the name
    // Moves the start of the tail back one folder at a time while the result still fits. With a
    // limit of 24, "/home/user/docs/work/plan.txt" has the 9-character head "/home/...". Adding
    // "/work/plan.txt" makes 23 and fits, but "/docs" as well would make 28, so the result is
    // "/home/.../work/plan.txt".
    while (tailStart > firstEnd) {
        const size_t previous = text.rfind(u'/', tailStart - 1);
        if (previous == std::u16string_view::npos || previous <= firstEnd ||
            head.GetLength() + static_cast<int32_t>(text.size() - previous) > m_maxDisplayLength)
            break;
        tailStart = previous;
    }
    return head + XpString(text.substr(tailStart));
}

void UiRecentFileList::updateMenu(UiCmdUI& item) const
{
    QMenu* menu = item.menu();
    QAction* placeholder = item.action();
    if (!menu || !placeholder) {
        item.enable(count() > 0);
        return;
    }
    // Kept before the first entry overwrites the text, and only once: on later updates the item
    // may show a file name.
    if (!placeholder->property(kPlaceholderTextProperty).isValid())
        placeholder->setProperty(kPlaceholderTextProperty, placeholder->text());

    // The entries' items of the last update go; the placeholder shows the
    // first entry itself.
    for (QAction* action : menu->actions()) {
        // With the placeholder's id at 100 and a size of 4, the ids 101 to 103 go. actions()
        // returned a copy of the list, so deleting while looping over it is sound.
        const uint32_t id = uiId(action);
        if (action != placeholder && id > item.id() && id < item.id() + static_cast<uint32_t>(m_size))
            delete action;
    }
    if (count() == 0) {
        placeholder->setText(placeholder->property(kPlaceholderTextProperty).toString());
        item.enable(false);
        return;
    }

    const XpString currentFolder = uiFromQString(QDir::currentPath());
    item.setText(menuText(1, displayName(0, currentFolder)));
    item.enable(true);
    const QList<QAction*> actions = menu->actions();
    const qsizetype after = actions.indexOf(placeholder) + 1;
    // Each entry goes before this same item, which keeps them in order. Null, when the placeholder
    // is last, makes insertAction append.
    QAction* before = after < actions.size() ? actions[after] : nullptr;
    for (int32_t i = 1; i < count(); ++i) {
        auto* entry = new QAction(uiToQString(menuText(i + 1, displayName(i, currentFolder))), menu);
        uiSetId(entry, item.id() + static_cast<uint32_t>(i));
        menu->insertAction(before, entry);
    }
}
