#include <gtest/gtest.h>

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QMimeDatabase>

#include "fixtures/XpTempDir.h"
#include "ui/UiFileIconProvider.h"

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

} // namespace ui_file_icon_provider_test
