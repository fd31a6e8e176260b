#pragma once
// VersionListBox: the list of the version-stack palette, one row per
// version of the development settings of the bound view's document.
//
// Each row is three text lines high and shows, from the left: a 16-pixel
// column with "*" while the version has changes that were not saved, the
// version's thumbnail fitted into a box of thumbnailWidth() x itemHeight(),
// and a text block: the modification time (short date, hours and minutes,
// in the user's locale), then "As shot" for version 0, then "Current" for
// the version the file marks current. Each item carries its version id
// (Qt::UserRole); the item texts are empty.
//
// refresh() compares the list with the document's versions: the same
// document, the same ids in the same order and the same version edited
// only repaint (scroll position and selection stay). Otherwise the rows are
// made anew where the ids differ, and the applied version is selected
// (where the stack has no such version, the version selected before, in
// the same document only); when that moved the selection to another
// version the main window is told to re-apply which palettes are shown
// (uiMsgReapplyPalettes, posted). The document is told apart by the object
// itself, never by its stack: a file closed and opened again is a new
// document whose stack may look just like the old one's, and the row
// highlighted must be the version the palettes change. Without a document
// nothing changes.
// Selections made by refresh send no selection signals: only the user's do.
//
// Reads the document's versions under its read lock. User-interface
// thread.

#include <cstdint>

#include <QFont>
#include <QListWidget>
#include <QStringList>

#include "base/XpSharedPtr.h"

class BfDocument;
class BfView;

class VersionListBox : public QListWidget {
public:
    // The width of the mark column.
    static constexpr int32_t kMarkWidth = 16;
    // The gap between the thumbnail box and the text.
    static constexpr int32_t kTextGap = 2;

    // What a row shows.
    struct Row {
        bool found = false; // the version is in the document's stack
        bool unsaved = false;
        bool hasThumbnail = false;
        QStringList lines;
    };

    explicit VersionListBox(BfView* view, QWidget* parent = nullptr);

    BfView* view() const { return m_view; }
    void refresh();

    int32_t itemHeight() const { return m_itemHeight; }
    int32_t thumbnailWidth() const { return m_thumbnailWidth; }
    // The version id of a row; -1 outside the rows.
    int32_t versionIdAt(int32_t row) const;
    // The selected row's version id; -1 without a selection.
    int32_t selectedVersionId() const;
    // The row of a version as it is drawn now.
    Row rowOf(int32_t versionId) const;

private:
    BfView* m_view;
    QFont m_font;
    int32_t m_itemHeight = 0;
    int32_t m_thumbnailWidth = 0;
    // The document the rows were made for, and the version it edited then.
    XpWeakPtr<BfDocument> m_shownDocument;
    int32_t m_shownApplied = -1;
};
