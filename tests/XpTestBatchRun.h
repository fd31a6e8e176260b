#pragma once
// Steps both programs' batch-dialog tests take: a small RAW file to run a
// batch on, a batch dialog whose run's progress dialog the test watches, and
// the end of a run's progress dialog, which stays open with its messages
// until the user closes it.

#include <cstdint>
#include <functional>
#include <string>

#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

#include "XpTestRender.h"
#include "fixtures/raw/RawFileWriter.h"
#include "ui/DlgProgress.h"
#include "ui/UiCmdUI.h"
#include "ui/UiString.h"

namespace xptest {

// A batch dialog (either program's) that hands its run's progress dialog
// to the test before running it, and keeps the run's answer.
template <class Dialog>
class ProgressWatchedBatch final : public Dialog {
public:
    using Dialog::Dialog;
    std::function<void(DlgProgress&)> whileRunning;
    int32_t progressResult = -1;

protected:
    int32_t runProgress(DlgProgress& progress) override
    {
        if (whileRunning)
            whileRunning(progress);
        progressResult = Dialog::runProgress(progress);
        return progressResult;
    }
};

// A small .QMT file of the fixtures' writer at path (its folder made), a
// different scene per seed; the error, empty when it was written.
inline std::string writeSmallRaw(const std::string& path, uint32_t seed)
{
    xpfixtures::RawFileOptions options;
    options.format = xpfixtures::RawFormat::Qmt;
    options.modelCode = 2;
    options.width = 96;
    options.height = 64;
    options.seed = seed;
    return xpfixtures::WriteRawFileTo(options, path);
}

// Once the run of a kept-open progress dialog has ended (its Close button
// shows and its messages hold the batch's closing lines), hands the
// messages to ended, saves a picture of the dialog under renderName and
// closes it.
inline void closeWhenBatchEnds(DlgProgress& progress, const DlgProgressIds& ids, const QString& renderName,
                               std::function<void(const QStringList&)> ended)
{
    auto* poll = new QTimer(&progress);
    QObject::connect(poll, &QTimer::timeout, &progress, [&progress, ids, renderName, ended] {
        auto* close = qobject_cast<QPushButton*>(uiFindControl(&progress, ids.close));
        auto* list = qobject_cast<QTreeWidget*>(uiFindControl(&progress, ids.messages));
        QStringList lines;
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            lines << (*it)->text(0);
        // The count of converted and failed files follows the closing line.
        const qsizetype closing = lines.indexOf(uiText(u"Messages/Batch/BatchComplete"));
        if (!close || !close->isVisible() || closing < 0 || closing + 1 >= lines.size())
            return;
        ended(lines);
        xpSaveTestRender(progress.grab(), renderName);
        close->click();
    });
    poll->start(5);
}

} // namespace xptest
