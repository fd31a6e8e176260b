/*
 * Builds the mime data for dragging files out of a widget and runs the drag. The paths are written
 * as a URI list at once, while an optional image is rendered only when a target asks for one of
 * its formats, then kept for later requests.
 */
#include "ui/UiFileDrag.h"

#include <utility>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/XpUtf.h"

QByteArray uiFileUrl(const XpString& path)
{
    const std::string bytes = xpUtf16ToUtf8(std::u16string_view(path.GetString(), path.GetLength()));
    return QByteArrayLiteral("file://") + QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                              .toPercentEncoding(QByteArrayLiteral("/"));
}

namespace {

const QString kQtImage = QStringLiteral("application/x-qt-image");
const QString kPng = QStringLiteral("image/png");
const QString kBmp = QStringLiteral("image/bmp");

// The file list at once, the image when a target first asks for it.
class FileDragData final : public QMimeData {
public:
    explicit FileDragData(UiDragImageRenderer render) : m_render(std::move(render)) {}

    // The base class knows only data that was set, so the image formats, made on request, must be
    // announced here and in formats.
    bool hasFormat(const QString& format) const override
    {
        return isImageFormat(format) || QMimeData::hasFormat(format);
    }

    QStringList formats() const override
    {
        QStringList list = QMimeData::formats();
        if (m_render)
            list << kQtImage << kPng << kBmp;
        return list;
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (!isImageFormat(format))
            return QMimeData::retrieveData(format, type);
        // The flag is set before rendering, so a renderer that gives a null image is not run
        // again. The cache is mutable because Qt fetches data through a const method.
        if (!m_rendered) {
            m_rendered = true;
            m_image = m_render();
        }
        if (m_image.isNull())
            return {};
        if (format == kQtImage)
            return m_image;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        m_image.save(&buffer, format == kPng ? "PNG" : "BMP");
        return bytes;
    }

private:
    // Without a renderer no format counts as an image, which keeps retrieveData from calling an
    // empty one.
    bool isImageFormat(const QString& format) const
    {
        return m_render && (format == kQtImage || format == kPng || format == kBmp);
    }

    UiDragImageRenderer m_render;
    mutable bool m_rendered = false;
    mutable QImage m_image;
};

QByteArray fileList(const std::vector<XpString>& paths)
{
    QByteArray list;
    for (const XpString& path : paths) {
        if (path.IsEmpty())
            continue;
        // Each entry ends in CRLF, as the text/uri-list format requires, the last one included.
        list += uiFileUrl(path);
        list += "\r\n";
    }
    return list;
}

} // namespace

QMimeData* uiMakeFileDragData(const std::vector<XpString>& paths)
{
    return uiMakeFileDragData(paths, UiDragImageRenderer());
}

QMimeData* uiMakeFileDragData(const std::vector<XpString>& paths, UiDragImageRenderer renderImage)
{
    auto* data = new FileDragData(std::move(renderImage));
    data->setData(QStringLiteral("text/uri-list"), fileList(paths));
    return data;
}

Qt::DropAction uiStartFileDrag(QWidget* source, const std::vector<XpString>& paths)
{
    if (!source || paths.empty())
        return Qt::IgnoreAction;
    return uiStartFileDrag(source, uiMakeFileDragData(paths));
}

Qt::DropAction uiStartFileDrag(QWidget* source, QMimeData* data)
{
    // This function owns the data from the call on, so it is deleted even when no drag can start.
    if (!source || !data) {
        delete data;
        return Qt::IgnoreAction;
    }
    // The drag takes over the mime data, and Qt deletes the drag object itself, so neither is
    // deleted here.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // Move is not offered, so a target cannot take the files away from their place; copy is the
    // default.
    return drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}
