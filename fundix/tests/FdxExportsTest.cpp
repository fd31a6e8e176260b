/*
 * Checks the library from outside, loading it at run time and calling its exports by name, and
 * calls the stream function behind the licence text directly. The first test needs a process
 * without a Qt application, so the dialog tests create one each and destroy it afterwards. Files
 * and folders are made in a test folder, and results are read from return codes, from the label's
 * text and from the message box.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "FdxTestSupport.h"
#include "base/XpBirthTime.h"
#include "base/XpMemoryFile.h"
#include "fundix/FdxEula.h"

namespace fdx_exports_test {

namespace {

namespace fs = std::filesystem;

using GetOSVerion = int32_t (*)(int32_t*, int32_t*, int32_t*);
using IsWow64 = int32_t (*)();
using CompareGMTTime = int32_t (*)(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using SetEULA = int32_t (*)(void*, int32_t, const char*);

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // library opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// UTF-16 little-endian bytes of the units.
std::vector<uint8_t> utf16le(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    for (const char16_t unit : text) {
        // The low byte goes first: U+4F7F becomes 7F 4F.
        bytes.push_back(uint8_t(unit & 0xFF));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
}

} // namespace

TEST(FdxLibrary, LoadsWithoutAnApplicationAndShowsOnlyItsExports)
{
    // The load has to work without Qt being started by the host.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const FdxLibrary library;
    ASSERT_TRUE(library.isLoaded()) << dlerror();
    // Exports are found by their plain names. The second list tries mangled and plain spellings of
    // inner functions, so a leak would show under either.
    for (const char* name : {"FDX_GetOSVerion", "FDX_IsWow64", "FDX_CompareGMTTime", "FDX_SetEULA"})
        EXPECT_NE(library.find<void*>(name), nullptr) << name;
    // Functions of the module and of the libraries it takes in stay inside.
    for (const char* name : {"_Z21fdxIsCompareDateValidiii", "_Z18xpGetKernelMachinev", "fdxIsWow64For"})
        EXPECT_EQ(library.find<void*>(name), nullptr) << name;

    // Starting from -1 proves that the call wrote each value. The call with null pointers further
    // down must succeed as well.
    int32_t os = -1, servicePack = -1, edition = -1;
    EXPECT_EQ(library.find<GetOSVerion>("FDX_GetOSVerion")(&os, &servicePack, &edition), 0);
    EXPECT_EQ(os, 99);
    EXPECT_EQ(servicePack, 0);
    EXPECT_EQ(edition, 99);
    EXPECT_EQ(library.find<GetOSVerion>("FDX_GetOSVerion")(nullptr, nullptr, nullptr), 0);
    // This build is a 64-bit process.
    EXPECT_EQ(library.find<IsWow64>("FDX_IsWow64")(), 0);
}

TEST(FdxLibrary, FolderBirthTimesAreComparedWithTheGivenTime)
{
    const FdxLibrary library;
    ASSERT_TRUE(library.isLoaded()) << dlerror();
    const auto compare = library.find<CompareGMTTime>("FDX_CompareGMTTime");
    ASSERT_TRUE(compare);
    const FdxTestFolder folder;
    fs::create_directories(folder.path("made"));
    std::ofstream(folder.path("plain")) << "x";
    const std::string made = folder.path("made");

    // Dates out of range, before the path is looked at.
    for (const auto& d : {std::vector<int>{1969, 6, 28}, {3001, 6, 28}, {2007, 0, 28}, {2007, 13, 28}, {2007, 6, 0},
                          {2007, 6, 32}}) {
        // An existing folder and a missing one both answer -3, which shows that the date check
        // comes before the path's own -2.
        EXPECT_EQ(compare(made.c_str(), d[0], d[1], d[2], 12, 0, 0), -3);
        EXPECT_EQ(compare(folder.path("gone").c_str(), d[0], d[1], d[2], 12, 0, 0), -3);
    }
    // A plain file, a missing path and a null path share one answer.
    EXPECT_EQ(compare(folder.path("plain").c_str(), 2007, 6, 28, 12, 0, 0), -2);
    EXPECT_EQ(compare(folder.path("gone").c_str(), 2007, 6, 28, 12, 0, 0), -2);
    EXPECT_EQ(compare(nullptr, 2007, 6, 28, 12, 0, 0), -2);

    int64_t birth = 0;
    bool isFolder = false;
    // The birth time is asked for directly first. Where the file system has none, the export must
    // answer -2 and the comparison below has nothing to work with.
    if (xpGetBirthTime(XpString::FromUtf8(made), &birth, &isFolder) != XP_OK) {
        EXPECT_EQ(compare(made.c_str(), 2007, 6, 28, 12, 0, 0), -2);
        GTEST_SKIP() << "the file system of " << made << " records no birth time";
    }
    // The folder's own birth time, nine hours ahead, and a day either side.
    for (const auto& [shift, answer] : {std::pair{0, 0}, {86400, 1}, {-86400, -1}}) {
        // The export reads its fields as Japan time, so nine hours are added before gmtime_r
        // splits them without applying the machine's own zone. A birth at second 0 is passed as
        // 09:00 on 1 January 1970 and must compare equal.
        const time_t given = time_t(birth + 9 * 3600 + shift);
        tm fields{};
        gmtime_r(&given, &fields);
        // tm counts years from 1900 and months from 0, while the export takes calendar numbers.
        EXPECT_EQ(compare(made.c_str(), fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                          fields.tm_min, fields.tm_sec),
                  answer)
            << shift;
    }
}

// Gives each test an application, and a dialog with one label to be filled. Widgets can live only
// while the application exists, so it is created first and destroyed last.
class FdxEulaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application = fdxMakeApplication();
        dialog = std::make_unique<QDialog>();
        label = new QLabel(QStringLiteral("before"), dialog.get());
        // The control number is matched against the object name: 1001 reaches this label, 1002
        // finds nothing.
        label->setObjectName(QStringLiteral("1001"));
    }
    void TearDown() override
    {
        // Deletes the label too, as the dialog is its parent; the raw pointer is dangling from
        // here on.
        dialog.reset();
        application.reset();
    }

    // Declared before the dialog, so implicit destruction, which runs in reverse, would also
    // remove the dialog first.
    std::unique_ptr<QApplication> application;
    std::unique_ptr<QDialog> dialog;
    QLabel* label = nullptr;
    FdxTestFolder folder;
};

TEST_F(FdxEulaTest, AUtf16FileBecomesTheControlsUtf8Text)
{
    const FdxLibrary library;
    ASSERT_TRUE(library.isLoaded()) << dlerror();
    const auto setEula = library.find<SetEULA>("FDX_SetEULA");
    ASSERT_TRUE(setEula);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // The last byte has no partner and is expected to count as a unit with a zero high byte,
    // 0x0042, or "B".
    std::vector<uint8_t> odd = {'A', 0, 'B'};
    // The expected UTF-8 is split into adjacent literals where a "1" or "b" follows a hex escape,
    // because the escape would otherwise swallow it as another digit. The unpaired surrogate
    // becomes EF BF BD, the replacement character.
    const Case cases[] = {
        {"Japanese with CR LF", utf16le(u"使用許諾契約\r\n第1条 本ソフトウェア\r\n"),
         "\xE4\xBD\xBF\xE7\x94\xA8\xE8\xA8\xB1\xE8\xAB\xBE\xE5\xA5\x91\xE7\xB4\x84\r\n\xE7\xAC\xAC"
         "1\xE6\x9D\xA1 \xE6\x9C\xAC\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE3\x82\xA6\xE3\x82\xA7\xE3\x82\xA2\r\n"},
        {"a byte-order mark is a character", utf16le(u"\uFEFFok"), "\xEF\xBB\xBFok"},
        {"an unpaired surrogate", utf16le(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xEF\xBF\xBD" "b"},
        {"a pair", utf16le(u"\U0001F600"), "\xF0\x9F\x98\x80"},
        {"an odd byte count", odd, "AB"},
        {"text up to the first zero unit", utf16le(std::u16string(u"cut") + char16_t(0) + u"rest"), "cut"},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a call that changes nothing cannot pass on the text of the case
        // before.
        label->setText(QStringLiteral("before"));
        writeBytes(folder.path("eula.txt"), c.bytes);
        EXPECT_EQ(setEula(dialog.get(), 1001, folder.path("eula.txt").c_str()), 0) << c.what;
        EXPECT_EQ(label->text().toStdString(), c.text) << c.what;
    }

    // Nothing to show: the control keeps its text.
    label->setText(QStringLiteral("kept"));
    // The answer is 0 here as well, so only the label shows that nothing was replaced.
    writeBytes(folder.path("empty.txt"), {});
    fs::create_directories(folder.path("a folder"));
    for (const std::string& path : {folder.path("missing.txt"), folder.path("empty.txt"), folder.path("a folder")}) {
        EXPECT_EQ(setEula(dialog.get(), 1001, path.c_str()), 0) << path;
        EXPECT_EQ(label->text(), QStringLiteral("kept")) << path;
    }
    // Another control number, or no dialog: nothing is touched.
    EXPECT_EQ(setEula(dialog.get(), 1002, folder.path("eula.txt").c_str()), 0);
    EXPECT_EQ(setEula(nullptr, 1001, folder.path("eula.txt").c_str()), 0);
    EXPECT_EQ(label->text(), QStringLiteral("kept"));
}

TEST_F(FdxEulaTest, AReadThatFailsIsShownAndAnswered)
{
    // The box names what the read met.
    class FailingStream final : public XpMemoryFile {
    public:
        explicit FailingStream(XpResult failure) : XpMemoryFile(malloc(8), 8, true), m_failure(failure) {}
        XpResult Read(void*, uint64_t, uint64_t* countRead) override
        {
            // Reports no bytes along with the failure, so the caller cannot take the buffer for
            // data.
            if (countRead)
                *countRead = 0;
            return m_failure;
        }

    private:
        XpResult m_failure;
    };
    // Pairs a result code with the errno value whose message the box must show.
    struct Case {
        XpResult failure;
        int error;
    };
    for (const Case c : {Case{XP_E_FILE_FAIL, EIO}, Case{XP_E_FILE_ACCESS, EACCES}, Case{XP_E_FILE_NOT_FOUND, ENOENT}}) {
        FailingStream stream(c.failure);
        QString caption;
        QString message;
        // The box blocks the call under test, so its closing is queued beforehand: the timer fires
        // in the box's own event loop, notes both texts and dismisses it. If no box appears, the
        // strings stay empty and the checks below fail.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                caption = box->windowTitle();
                message = box->text();
                box->done(QMessageBox::Ok);
            }
        });
        label->setText(QStringLiteral("kept"));
        EXPECT_EQ(fdxSetEulaFromStream(dialog.get(), 1001, stream), FDX_E_FAIL);
        EXPECT_EQ(caption, QStringLiteral("Error"));
        // Compared with strerror rather than a fixed text, since the wording depends on the system
        // and its locale.
        EXPECT_EQ(message, QString::fromLocal8Bit(std::strerror(c.error))) << c.failure;
        EXPECT_EQ(label->text(), QStringLiteral("kept"));
    }
}

} // namespace fdx_exports_test
