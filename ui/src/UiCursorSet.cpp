/*
 * Builds a list of mouse cursors from image files in one folder, with a standard shape wherever a
 * file name is empty or its image cannot be read, and hands them out by index.
 */
#include "ui/UiCursorSet.h"

#include <QImage>
#include <QPixmap>

#include "base/XpFileOperation.h"
#include "ui/UiString.h"

QCursor uiLoadCursor(const XpString& path, const QPoint& hotSpot, Qt::CursorShape standIn)
{
    const QImage image(uiToQString(path));
    if (image.isNull())
        return QCursor(standIn);
    return QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
}

UiCursorSet::UiCursorSet(const XpString& folder, const std::vector<Entry>& entries)
{
    m_cursors.reserve(entries.size());
    for (const Entry& entry : entries) {
        // Each entry adds one cursor even when its image fails to load, so a position in the
        // entries is also the index for at().
        if (entry.fileName.IsEmpty())
            m_cursors.emplace_back(entry.standIn);
        else
            m_cursors.push_back(
                uiLoadCursor(XpFileOperation::JoinPath(folder, entry.fileName), entry.hotSpot, entry.standIn));
    }
}

QCursor UiCursorSet::at(int32_t index) const
{
    if (index < 0 || index >= count())
        return QCursor(Qt::ArrowCursor);
    return m_cursors[static_cast<size_t>(index)];
}
