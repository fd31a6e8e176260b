/*
 * Puts raw bytes on the system clipboard and reads them back, under MIME types made from format
 * names. Qt's clipboard belongs to the user-interface thread, so each access goes through
 * onGuiThread, which calls directly or sends through the task bridge. The calls capture locals by
 * reference and so rely on having finished when onGuiThread returns.
 */
#include "ui/UiClipboard.h"

#include <functional>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include "ui/UiCommandIds.h"
#include "ui/UiTaskBridge.h"

namespace {

// Runs the call on the user-interface thread; false when it could not run.
bool onGuiThread(const std::function<void()>& call)
{
    if (!QGuiApplication::instance())
        return false;
    if (QThread::currentThread() == QGuiApplication::instance()->thread()) {
        call();
        return true;
    }
    UiTaskBridge* bridge = UiTaskBridge::instance();
    return bridge && bridge->applicationTarget().send(uiMsgClipboard, call);
}

} // namespace

// A name with a slash is taken as a MIME type already. In others, letters become lower case and
// each run of other characters one dash: "My Format (2)" gives application/x-my-format-2.
QString uiMimeTypeOfFormat(std::string_view format)
{
    if (format.empty())
        return QString();
    if (format.find('/') != std::string_view::npos)
        return QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size()));
    QString mime = QStringLiteral("application/x-");
    const qsizetype start = mime.size();
    bool separated = true;
    for (const char c : format) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letter) {
            mime.append(QChar(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
            separated = false;
        } else if (!separated) {
            mime.append(u'-');
            separated = true;
        }
    }
    // The prefix itself ends in a dash, which must stay when the name added nothing.
    if (mime.size() > start && mime.endsWith(u'-'))
        mime.chop(1);
    return mime;
}

bool UiClipboard::SetData(std::string_view format, const void* data, std::size_t size)
{
    const QString mime = uiMimeTypeOfFormat(format);
    if (mime.isEmpty() || (!data && size > 0))
        return false;
    const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return onGuiThread([&] {
        auto* content = new QMimeData;
        content->setData(mime, bytes);
        // The clipboard takes ownership of content, and whatever it held before is replaced, in
        // all formats.
        QGuiApplication::clipboard()->setMimeData(content);
    });
}

bool UiClipboard::GetData(std::string_view format, std::vector<std::uint8_t>& data)
{
    data.clear();
    const QString mime = uiMimeTypeOfFormat(format);
    if (mime.isEmpty())
        return false;
    // Kept apart from onGuiThread's answer, which only tells that the call ran.
    bool found = false;
    QByteArray bytes;
    if (!onGuiThread([&] {
            const QMimeData* content = QGuiApplication::clipboard()->mimeData();
            found = content && content->hasFormat(mime);
            if (found)
                bytes = content->data(mime);
        }) ||
        !found)
        return false;
    data.assign(bytes.begin(), bytes.end());
    return true;
}

bool UiClipboard::HasFormat(std::string_view format)
{
    const QString mime = uiMimeTypeOfFormat(format);
    bool found = false;
    return !mime.isEmpty() && onGuiThread([&] {
        const QMimeData* content = QGuiApplication::clipboard()->mimeData();
        found = content && content->hasFormat(mime);
    }) && found;
}
