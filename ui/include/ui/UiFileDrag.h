#pragma once
// Dragging files out of the programs: the data of a drag is the list of the
// files as file URLs ("text/uri-list", one "file://" URL a line, the path's
// bytes percent-encoded as the file system holds them, so that a name that
// is not UTF-8 reaches the other program as the same file).
//
// A drag may also offer an image, made only when a target asks for one (a
// target that takes files never causes it to be made): the image formats
// "application/x-qt-image", "image/png" and "image/bmp" are announced, and
// the renderer runs the first time one of them is asked for. When it gives
// no image, the image formats answer nothing while the file list stays.
//
// Used on the user-interface thread.

#include <functional>
#include <vector>

#include <Qt>

#include "base/XpString.h"

class QImage;
class QMimeData;
class QWidget;

using UiDragImageRenderer = std::function<QImage()>;

// The data of a drag of the files (the caller owns it); paths are absolute.
QMimeData* uiMakeFileDragData(const std::vector<XpString>& paths);
// The same, offering the image the renderer makes (none without one).
QMimeData* uiMakeFileDragData(const std::vector<XpString>& paths, UiDragImageRenderer renderImage);
// The file URL of one path.
QByteArray uiFileUrl(const XpString& path);

// Starts the drag of the files from the widget (copy, or link where the
// target asks for one) and answers what the target did (Qt::IgnoreAction
// when the user dropped nowhere or the list is empty).
Qt::DropAction uiStartFileDrag(QWidget* source, const std::vector<XpString>& paths);
// Starts the drag of data made above (the drag takes it).
Qt::DropAction uiStartFileDrag(QWidget* source, QMimeData* data);
