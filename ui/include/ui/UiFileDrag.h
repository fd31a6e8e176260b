#pragma once
// Dragging files out of the programs: the data of a drag is the list of the
// files as file URLs ("text/uri-list", one "file://" URL a line, the path's
// bytes percent-encoded as the file system holds them, so that a name that
// is not UTF-8 reaches the other program as the same file).
//
// Used on the user-interface thread.

#include <vector>

#include <Qt>

#include "base/XpString.h"

class QMimeData;
class QWidget;

// The data of a drag of the files (the caller owns it); paths are absolute.
QMimeData* uiMakeFileDragData(const std::vector<XpString>& paths);
// The file URL of one path.
QByteArray uiFileUrl(const XpString& path);

// Starts the drag of the files from the widget (copy, or link where the
// target asks for one) and answers what the target did (Qt::IgnoreAction
// when the user dropped nowhere or the list is empty).
Qt::DropAction uiStartFileDrag(QWidget* source, const std::vector<XpString>& paths);
