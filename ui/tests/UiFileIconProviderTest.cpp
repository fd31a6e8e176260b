#include <gtest/gtest.h>

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QMimeDatabase>
#include <QCoreApplication>
#include <QFileSystemModel>

#include <chrono>
#include <thread>

#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "ui/UiFileDialog.h"
#include "ui/UiFileIconProvider.h"
#include "ui/UiFolderDialog.h"

namespace ui_file_icon_provider_test {

// A file is typed by its name, never by what it holds: a PNG without an
// extension is plain data here (the default provider reads it and says
// PNG), so a folder of files that cannot be read quickly, or at all, is
// listed at once.
TEST(UiFileIconProviderTest, EntriesAreToldByNameAndKindWithoutReadingThem)
{
    xpfixtures::XpTempDir temp("UiFileIcons");
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    temp.WriteBytes("shot", std::vector<uint8_t>(std::begin(png), std::end(png)));
    temp.Write("album/.keep", "");
    const QFileInfo file(QString::fromStdString(temp.Native("shot")));
    const QFileInfo folder(QString::fromStdString(temp.Native("album")));
    QMimeDatabase types;
    ASSERT_EQ(types.mimeTypeForFile(file).name(), QStringLiteral("image/png")) << "the contents say PNG";

    const UiFileIconProvider& provider = *uiFileIconProvider();
    EXPECT_EQ(provider.type(file), types.mimeTypeForName(QStringLiteral("application/octet-stream")).comment());
    EXPECT_EQ(provider.type(folder), QFileIconProvider().type(folder));
    auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    EXPECT_EQ(picture(provider.icon(file)), picture(provider.icon(QAbstractFileIconProvider::File)));
    EXPECT_EQ(picture(provider.icon(folder)), picture(provider.icon(QAbstractFileIconProvider::Folder)));
}

// The programs' own file and folder dialogs list a folder the same way: the
// type they show for the PNG without an extension is the one its name gives.
TEST(UiFileIconProviderTest, FileAndFolderDialogsTellEntriesByName)
{
    xpfixtures::XpTempDir temp("UiFileIconsDialogs");
    const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    temp.WriteBytes("shot", std::vector<uint8_t>(std::begin(png), std::end(png)));
    const QString folder = QString::fromStdString(temp.Native(""));
    const QString shot = QString::fromStdString(temp.Native("shot"));
    const QString byName = QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream")).comment();

    UiFileDialog files(UiFileDialog::Open);
    UiFolderDialog folders;
    for (QFileDialog* dialog : {static_cast<QFileDialog*>(&files), static_cast<QFileDialog*>(&folders)}) {
        SCOPED_TRACE(dialog->metaObject()->className());
        // The folder dialog lists folders only; its model still types files
        // by the same provider when asked.
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
        dialog->setDirectory(folder);
        const auto end = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        QString type;
        while (std::chrono::steady_clock::now() < end) {
            const QModelIndex entry = model->index(shot, 2);
            type = entry.isValid() ? model->data(entry).toString() : QString();
            if (!type.isEmpty())
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(type, byName);
    }
}

} // namespace ui_file_icon_provider_test
