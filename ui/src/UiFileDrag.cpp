#include "ui/UiFileDrag.h"

#include <QByteArray>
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

QMimeData* uiMakeFileDragData(const std::vector<XpString>& paths)
{
    QByteArray list;
    for (const XpString& path : paths) {
        if (path.IsEmpty())
            continue;
        list += uiFileUrl(path);
        list += "\r\n";
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), list);
    return data;
}

Qt::DropAction uiStartFileDrag(QWidget* source, const std::vector<XpString>& paths)
{
    if (!source || paths.empty())
        return Qt::IgnoreAction;
    auto* drag = new QDrag(source);
    drag->setMimeData(uiMakeFileDragData(paths));
    return drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}
