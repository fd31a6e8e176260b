// Saving development settings into RAW files as a user does it, on the
// program's main window: File > Save again and again, after reopening the
// file, Save As to a new name, a file replaced behind the program's back,
// and a save whose new file is open in another window. Headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "MainFrameProgramFixture.h"
#include "XpTestModal.h"
#include "XpTestTool.h"
#include "base/XpFileOperation.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfApplication.h"
#include "framework/BfCommandVersion.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfExportParameters.h"
#include "framework/BfInformationRows.h"
#include "framework/BfViewInformation.h"
#include "framework/BfNotification.h"
#include "framework/BfVersionList.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "tessaro/app/MainFrame.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/app/TessaroStartup.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFileDialog.h"
#include "ui/UiFrame.h"
#include "ui/UiString.h"

namespace raw_save_test {

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    return xpfixtures::XpTempDir::ReadFile(path);
}

// The samples of a RAW file, where its SubIFD names them; empty when they
// cannot be found.
std::string SamplesOf(const std::string& path)
{
    XpImageIoQMT_RAW io;
    const XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManager(XpString::FromUtf8(path));
    const XpTiffTagIFD* sub = tags ? tags->SubIfd() : nullptr;
    uint32_t at = 0;
    uint32_t length = 0;
    if (!sub || xpGetShortOrLongTag(sub, 273, at, false) != XP_OK ||
        xpGetShortOrLongTag(sub, 279, length, false) != XP_OK)
        return std::string();
    const std::string bytes = Bytes(path);
    return uint64_t(at) + length <= bytes.size() ? bytes.substr(at, length) : std::string();
}

// The tags of a RAW file that a save leaves as they are: every value of
// IFD0, the EXIF IFD and the maker note, by IFD and tag, as "ifd.tag" and
// its bytes, but the ones a save writes (the large preview, the date of
// the change, colour space, orientation, the maker note's format byte) and
// offsets to other data.
std::map<std::string, std::string> KeptTagsOf(const std::string& path)
{
    static const std::set<uint16_t> written = {273, 274, 279, 306, 513, 514, 40961, 50740};
    std::map<std::string, std::string> out;
    XpImageIoQMT_RAW io;
    const XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManager(XpString::FromUtf8(path));
    if (!tags)
        return out;
    const std::pair<const char*, const XpTiffTagIFD*> ifds[] = {
        {"ifd0", tags->IfdAt(0)}, {"exif", tags->ExifIfd()}, {"makernote", tags->MakerNoteIfd()}};
    for (const auto& [name, ifd] : ifds)
        for (uint32_t i = 0; ifd && i < ifd->TagCount(); ++i) {
            const XpTiffTagDataBase* tag = ifd->TagAt(i);
            if (!tag || tag->IsSubIfd() || written.count(tag->GetTag()) ||
                (ifd == tags->MakerNoteIfd() && tag->GetTag() == 0xB000))
                continue;
            out[std::string(name) + '.' + std::to_string(tag->GetTag())] =
                std::string(static_cast<const char*>(tag->GetData()), size_t(tag->GetByteSize()));
        }
    return out;
}

void ExpectTagsKept(const std::map<std::string, std::string>& tags, const std::map<std::string, std::string>& now)
{
    for (const auto& [tag, bytes] : tags) {
        const auto found = now.find(tag);
        EXPECT_TRUE(found != now.end() && found->second == bytes) << "tag " << tag;
    }
}

int32_t ExposureOf(const BfDevelopmentParameters& parameters)
{
    return parameters.GetAdjuster() ? parameters.GetAdjuster()->userExposure : INT32_MIN;
}

// What a document holds of its settings: the exposure of its current
// version (the one the file opens with) and of every version.
struct Settings {
    int32_t current = 0;
    std::vector<int32_t> versions;
    bool operator==(const Settings&) const = default;
};

Settings SettingsOf(BfDocument& document)
{
    Settings settings;
    document.lockRead();
    const BfVersionList& list = document.versions();
    for (int32_t i = 0; i < list.count(); ++i)
        if (const XpSharedPtr<BfVersionData> version = list.versionAt(i)) {
            settings.versions.push_back(ExposureOf(version->parameters()));
            if (version->id() == list.currentVersionId())
                settings.current = settings.versions.back();
        }
    document.unlockRead();
    std::sort(settings.versions.begin(), settings.versions.end());
    return settings;
}

int32_t ShownExposure(BfDocument& document)
{
    document.lockRead();
    const int32_t exposure = ExposureOf(document.image(0).developmentParameters());
    document.unlockRead();
    return exposure;
}

std::ostream& operator<<(std::ostream& out, const Settings& s)
{
    out << "current " << s.current << ", versions";
    for (int32_t v : s.versions)
        out << ' ' << v;
    return out;
}

class RawSaveTest : public MainFrameProgramFixture {
protected:
    struct Prompt {
        int32_t code;
        std::string text;
    };

    RawSaveTest()
    {
        // The question whether to save an edited window that closes: No.
        messageAnswer = bfPromptNo;
        QuintaraDoc::services().pipeNotice = [this](const XpString& path) { notices.push_back(path.ToUtf8()); };
    }
    ~RawSaveTest() override { QuintaraDoc::resetServices(); }

    // The program's main window; its prompts are kept with their codes and
    // answered by `answer`.
    void StartProgram()
    {
        Start();
        frame->setPromptHandler([this](BfNotificationWithPrompt& prompt) {
            asked.push_back({int32_t(prompt.getCode()), prompt.getMessage().ToUtf8()});
            if (answer)
                return answer(prompt);
            return int32_t(prompt.getStyle() & bfPromptYes ? bfPromptYes : bfPromptOk);
        });
    }

    // The options of a small generated RAW file. It names a display about
    // its own size, as a camera names its screen: every save renders each
    // version's preview fitted to that display, and the default display, far
    // larger than the picture, would have each save enlarge them all to it.
    static xpfixtures::RawFileOptions RawOptions(xpfixtures::RawFormat format, int32_t model,
                                                 const std::string& date = "2024:05:06 07:08:09")
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.modelCode = model;
        options.width = 96;
        options.height = 64;
        options.displayWidth = 120;
        options.displayHeight = 80;
        options.dateTime = date;
        return options;
    }

    // A small generated RAW file in the pictures folder, as written.
    xpfixtures::RawFile WriteRawOf(const std::string& name, xpfixtures::RawFormat format, int32_t model,
                                   const std::string& date = "2024:05:06 07:08:09")
    {
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(RawOptions(format, model, date));
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        EXPECT_EQ(xpfixtures::SaveRawFile(raw.bytes, Native("pictures/" + name)), "");
        return raw;
    }

    // Opens the picture into an image window (or brings its window
    // forward) and waits until it is read.
    QuintaraDoc* Open(const std::string& name) { return OpenLoaded(Native("pictures/" + name)); }

    // A copy of the version being edited, added as the version palette
    // adds one.
    static void AddVersion(QuintaraDoc& doc)
    {
        const XpSharedPtr<BfDocument> document = doc.document();
        const int32_t count = document->versions().count();
        bfExecuteCommand(XpSharedPtr<BfCommand>(
            new BfCommandVersionAdd(document, document->versions().appliedVersionId())));
        EXPECT_TRUE(WaitFor([&] { return document->versions().count() == count + 1; }));
    }

    // The file opened into a document of its own, as a new window opens it:
    // its settings. It shows its current version.
    Settings Reopened(const std::string& path)
    {
        XpResult result = XP_E_FAIL;
        const XpSharedPtr<BfDocument> again =
            bfDocumentController()->openDocument(XpString::FromUtf8(path), &result, nullptr);
        EXPECT_EQ(result, XP_OK) << path;
        if (!again)
            return Settings{};
        const Settings settings = SettingsOf(*again);
        EXPECT_EQ(ShownExposure(*again), settings.current);
        bfDocumentController()->closeDocument(again);
        return settings;
    }

    // Whether the information palette names the file shown.
    bool InformationNames(const std::string& name)
    {
        auto* palette = dynamic_cast<DlgInformation*>(frame->palette(CMainFrame::kInformation));
        if (!palette)
            return false;
        const std::vector<BfInformationRow> rows = palette->view().rows();
        return !rows.empty() && rows[0].value.ToUtf8() == name;
    }

    // Ctrl+S typed into the active picture, as a user types it there;
    // waits until what the save asked or told has been answered.
    void PressSave()
    {
        auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
        ASSERT_NE(child, nullptr);
        QuintaraView* picture = child->rightView();
        ASSERT_TRUE(WaitFor([&] {
            if (QApplication::activeWindow() != frame.get())
                frame->activateWindow();
            picture->setFocus();
            return QApplication::focusWidget() == picture;
        }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        SettlePrompts();
    }

    std::vector<Prompt> TakePrompts()
    {
        std::vector<Prompt> out;
        out.swap(asked);
        return out;
    }

    std::vector<Prompt> asked;
    std::vector<std::string> notices;
    // The answer to a prompt; OK (Yes where asked) without one.
    std::function<int32_t(BfNotificationWithPrompt&)> answer;
};

} // namespace

// Each format the converter writes back: saved three times with different
// settings (a version added on the way), each save opened again in a new
// document; closed, reopened and saved again; saved as a new .VZK; the
// samples and the other tags never change. Then the file is replaced
// behind the program's back, and the save refuses.
TEST_F(RawSaveTest, RawSaveRepeated)
{
    StartProgram();
    struct Format {
        xpfixtures::RawFormat format;
        int32_t model;
        const char* name;   // the file opened
        const char* saved;  // the file each save writes
    };
    const Format formats[] = {
        {xpfixtures::RawFormat::Vzk, 258, "vzk.VZK", "vzk.VZK"},
        {xpfixtures::RawFormat::Qm2, 1, "qm2.QM2", "qm2.VZK"},
        {xpfixtures::RawFormat::Qmt, 2, "qmt.QMT", "qmt.VZK"},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const xpfixtures::RawFile raw = WriteRawOf(f.name, f.format, f.model);
        const std::string opened = Native(std::string("pictures/") + f.name);
        const std::string saved = Native(std::string("pictures/") + f.saved);
        QuintaraDoc* doc = Open(f.name);
        ASSERT_NE(doc, nullptr);
        const bool converts = f.format != xpfixtures::RawFormat::Vzk;

        // The samples every written file must hold: a .VZK's and a .QM2's
        // own bytes; the decoded samples of a .QMT, which its first save
        // writes as they are.
        std::string samples = f.format == xpfixtures::RawFormat::Qmt
                                  ? std::string()
                                  : std::string(raw.bytes.begin() + raw.layout.strip,
                                                raw.bytes.begin() + raw.layout.strip + raw.layout.stripBytes);
        // The tags each save keeps: the file's own; those of the first
        // .VZK written for a .QMT, whose layout the .VZK does not share.
        std::map<std::string, std::string> tags;
        if (f.format != xpfixtures::RawFormat::Qmt)
            tags = KeptTagsOf(opened);
        int32_t exposure = 0;
        for (int32_t save = 0; save < 5; ++save) {
            SCOPED_TRACE(save);
            if (save == 3) {
                // Closed and opened again: the saves go on from the file.
                const Settings before = SettingsOf(*doc->document());
                Close(doc);
                doc = Open(f.saved);
                ASSERT_NE(doc, nullptr);
                EXPECT_EQ(SettingsOf(*doc->document()), before);
            }
            exposure = 40 * save - 60;
            SetExposure(*doc, exposure);
            if (save == 1)
                AddVersion(*doc);
            const Settings expected = SettingsOf(*doc->document());
            ASSERT_TRUE(RunMenuItem(uiIdFileSave));
            // The only question is the first save's of a file that becomes
            // a .VZK; no error.
            const std::vector<Prompt> seen = TakePrompts();
            if (converts && save == 0) {
                ASSERT_EQ(seen.size(), 1u) << seen.back().text;
                EXPECT_EQ(seen[0].text, bfGetString(u"Warnings/DocumentWrite/ConvertQMTtoQM2").ToUtf8());
            } else {
                EXPECT_TRUE(seen.empty()) << seen.front().text;
            }
            // The window hears of the saved history as every view does.
            EXPECT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
            EXPECT_EQ(doc->pathName(), XpString::FromUtf8(saved));
            EXPECT_EQ(doc->title(), XpString::FromUtf8(f.saved));
            EXPECT_TRUE(WaitFor([this, &f] { return InformationNames(f.saved); }));
            ASSERT_FALSE(notices.empty());
            EXPECT_EQ(notices.back(), saved);

            EXPECT_EQ(Reopened(saved), expected);
            const std::string written = SamplesOf(saved);
            if (samples.empty())
                samples = written;
            EXPECT_FALSE(written.empty());
            EXPECT_TRUE(written == samples) << "the samples changed";
            const std::map<std::string, std::string> keptTags = KeptTagsOf(saved);
            if (tags.empty())
                tags = keptTags;
            EXPECT_FALSE(tags.empty());
            ExpectTagsKept(tags, keptTags);
        }
        if (f.format == xpfixtures::RawFormat::Qmt) {
            // The .QMT's samples, decoded, are what the .VZK holds.
            ASSERT_EQ(samples.size(), raw.decoded.size() * 2);
            for (size_t i = 0; i < raw.decoded.size(); ++i)
                ASSERT_EQ(uint16_t(uint8_t(samples[2 * i]) << 8 | uint8_t(samples[2 * i + 1])), raw.decoded[i]) << i;
        }
        // The file the user opened is kept as it was beside a new .VZK.
        if (converts) {
            EXPECT_EQ(Bytes(opened), std::string(raw.bytes.begin(), raw.bytes.end()));
        }

        // Save As a RAW file of a new name: written with the same settings
        // and samples; the window goes with the new file, as after a save.
        const std::string copyName = std::string("copy-") + f.saved;
        const std::string copy = Native("pictures/" + copyName);
        const std::string savedBytes = Bytes(saved);
        AnswerSaveAs(BfExportParameters::kTypeRaw, copy);
        const Settings expected = SettingsOf(*doc->document());
        ASSERT_TRUE(RunMenuItem(uiIdFileSaveAs));
        EXPECT_TRUE(TakePrompts().empty());
        ASSERT_TRUE(fs::exists(copy));
        EXPECT_EQ(Reopened(copy), expected);
        EXPECT_TRUE(SamplesOf(copy) == samples) << "the samples changed";
        ExpectTagsKept(tags, KeptTagsOf(copy));
        EXPECT_EQ(doc->pathName(), XpString::FromUtf8(copy));
        EXPECT_EQ(Bytes(saved), savedBytes) << "the file before is left as it was";
        EXPECT_EQ(notices.back(), copy);

        // The file replaced by another picture while it is open: the save
        // refuses, says so for that file, and the other picture stays.
        SetExposure(*doc, exposure + 10);
        const xpfixtures::RawFile other = WriteRawOf("other.VZK", xpfixtures::RawFormat::Vzk, 258, "2023:01:02 03:04:05");
        fs::rename(Native("pictures/other.VZK"), copy);
        ASSERT_TRUE(RunMenuItem(uiIdFileSave));
        const std::vector<Prompt> refused = TakePrompts();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].text,
                  bfGetFileErrorString(XP_E_FILE_CREATE_FAILED, XpString::FromUtf8(copyName), true).ToUtf8() + " " +
                      bfGetString(u"Errors/DocumentWrite/KeepWithSaveAs").ToUtf8());
        EXPECT_NE(refused[0].text.find(copyName), std::string::npos);
        EXPECT_EQ(Bytes(copy), std::string(other.bytes.begin(), other.bytes.end()));
        EXPECT_TRUE(doc->isModified());
        Close(doc);
    }
}

// a.VZK saved from its window, then rated in the browser, which writes the
// rating into the file in place: the next save goes on from the rated
// file, twice over, and the file holds the settings and the rating. A file
// that is another picture now is still refused, and the message tells how
// to keep the edit: another picture copied over it in place, the same
// samples of another shot (another capture date), the same picture or
// another one put in its place by a rename (its versions could be another
// file's).
TEST_F(RawSaveTest, SaveAfterARatingWrittenInPlace)
{
    StartProgram();
    WriteRawOf("a.VZK", xpfixtures::RawFormat::Vzk, 258);
    const std::string path = Native("pictures/a.VZK");
    QuintaraDoc* doc = Open("a.VZK");
    ASSERT_NE(doc, nullptr);
    SetExposure(*doc, 150);
    ASSERT_TRUE(RunMenuItem(uiIdFileSave));
    EXPECT_TRUE(TakePrompts().empty());
    ASSERT_TRUE(WaitFor([doc] { return !doc->isModified(); }));

    XpImageIoQMT_RAW io;
    for (const auto& [stars, exposure] : {std::pair{5u, 120}, std::pair{2u, -40}}) {
        SCOPED_TRACE(stars);
        // Rated as the browser rates a file: same size, same picture.
        const uintmax_t size = fs::file_size(path);
        const fs::file_time_type before = fs::last_write_time(path);
        ASSERT_EQ(io.WriteRating(XpString::FromUtf8(path), stars), XP_OK);
        ASSERT_EQ(fs::file_size(path), size);
        // A rating written within the clock's tick of the save leaves the
        // file's time as it was: the file is then told from the saved one
        // by its time moved on, as a later rating would move it.
        if (fs::last_write_time(path) == before)
            fs::last_write_time(path, before + std::chrono::seconds(1));

        SetExposure(*doc, exposure);
        const Settings expected = SettingsOf(*doc->document());
        ASSERT_TRUE(RunMenuItem(uiIdFileSave));
        const std::vector<Prompt> seen = TakePrompts();
        EXPECT_TRUE(seen.empty()) << seen.front().text;
        EXPECT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
        EXPECT_EQ(Reopened(path), expected);
        uint32_t rating = 0;
        EXPECT_EQ(io.ReadRating(XpString::FromUtf8(path), rating), XP_OK);
        EXPECT_EQ(rating, stars);
    }
    Close(doc);

    const std::string advice = bfGetString(u"Errors/DocumentWrite/KeepWithSaveAs").ToUtf8();
    const auto rawBytes = [](const std::string& date, xpfixtures::CfaPattern cfa) {
        xpfixtures::RawFileOptions options = RawOptions(xpfixtures::RawFormat::Vzk, 258, date);
        options.cfa = cfa;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        return std::string(raw.bytes.begin(), raw.bytes.end());
    };
    const std::string shot = "2024:05:06 07:08:09";
    struct Case {
        const char* what;
        std::string bytes;
        bool renamed;  // put in place by a rename, else written into the file
    };
    const Case cases[] = {
        {"another picture copied over it in place", rawBytes(shot, xpfixtures::kCfaRggb), false},
        {"the same samples of another shot in place", rawBytes("2024:05:06 07:08:10", xpfixtures::kCfaGrbg), false},
        {"the same picture put in its place", rawBytes(shot, xpfixtures::kCfaGrbg), true},
        {"another picture put in its place", rawBytes(shot, xpfixtures::kCfaRggb), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRawOf("b.VZK", xpfixtures::RawFormat::Vzk, 258, shot);
        const std::string other = Native("pictures/b.VZK");
        QuintaraDoc* refused = Open("b.VZK");
        ASSERT_NE(refused, nullptr);
        SetExposure(*refused, 90);
        if (c.renamed) {
            Write("pictures/b.next", c.bytes);
            fs::rename(Native("pictures/b.next"), other);
        } else {
            std::ofstream(other, std::ios::binary | std::ios::trunc) << c.bytes;
        }
        ASSERT_TRUE(RunMenuItem(uiIdFileSave));
        const std::vector<Prompt> seen = TakePrompts();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text, bfGetFileErrorString(XP_E_FILE_CREATE_FAILED, XpString(u"b.VZK"), true).ToUtf8() +
                                    " " + advice);
        EXPECT_EQ(Bytes(other), c.bytes);
        EXPECT_TRUE(refused->isModified());
        Close(refused);
        fs::remove(other);
    }
}

// a.VZK (a.QM2, a.QMT) open and changed, and another file of the same size
// written into it in place, as cp writes it: the same shot and samples,
// other private data. Ctrl+S in the picture takes none of the other file's
// bytes for the picture's own: the refusal names the file, and with the
// user declining what is asked, the other file stays as it was and no .VZK
// is made beside it. A file the program saved itself is saved again
// without a word.
TEST_F(RawSaveTest, AnotherFileCopiedOverAnOpenOneIsAsked)
{
    StartProgram();
    // A new .VZK beside a .QM2 or .QMT: yes; anything else asked: no.
    const std::string convert = bfGetString(u"Warnings/DocumentWrite/ConvertQMTtoQM2").ToUtf8();
    answer = [&convert](BfNotificationWithPrompt& prompt) {
        if (prompt.getMessage().ToUtf8() == convert)
            return int32_t(bfPromptOk);
        return int32_t(prompt.getStyle() & bfPromptNo ? bfPromptNo : bfPromptOk);
    };
    const std::string advice = bfGetString(u"Errors/DocumentWrite/KeepWithSaveAs").ToUtf8();
    struct Format {
        xpfixtures::RawFormat format;
        int32_t model;
        const char* extension;
    };
    const Format formats[] = {
        {xpfixtures::RawFormat::Vzk, 258, "VZK"},
        {xpfixtures::RawFormat::Qm2, 1, "QM2"},
        {xpfixtures::RawFormat::Qmt, 2, "QMT"},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.extension);
        const bool converts = f.format != xpfixtures::RawFormat::Vzk;
        const std::string name = std::string("a.") + f.extension;
        const std::string path = Native("pictures/" + name);
        const xpfixtures::RawFile mine = WriteRawOf(name, f.format, f.model);
        // The other file: its private data scrambled with another key,
        // everything else alike.
        xpfixtures::RawFileOptions options = RawOptions(f.format, f.model);
        if (f.format == xpfixtures::RawFormat::Qmt)
            options.keyTableIndex = uint8_t(options.keyTableIndex + 1);
        else
            options.seed ^= 0x01010101u;
        const xpfixtures::RawFile other = xpfixtures::WriteRawFile(options);
        ASSERT_TRUE(other.error.empty()) << other.error;
        const std::string otherBytes(other.bytes.begin(), other.bytes.end());
        ASSERT_EQ(otherBytes.size(), fs::file_size(path));
        ASSERT_NE(otherBytes, Bytes(path));
        const auto samplesOf = [](const xpfixtures::RawFile& raw) {
            return std::string(raw.bytes.begin() + raw.layout.strip,
                               raw.bytes.begin() + raw.layout.strip + raw.layout.stripBytes);
        };
        ASSERT_FALSE(samplesOf(mine).empty());
        ASSERT_TRUE(samplesOf(other) == samplesOf(mine)) << "the other file holds other samples";

        QuintaraDoc* doc = Open(name);
        ASSERT_NE(doc, nullptr);
        SetExposure(*doc, 70);
        const fs::file_time_type before = fs::last_write_time(path);
        XpFileIdentity opened;
        ASSERT_TRUE(XpFileOperation::GetFileIdentity(XpString::FromUtf8(path), &opened));
        {
            std::ofstream copy(path, std::ios::binary | std::ios::trunc);
            copy << otherBytes;
        }
        XpFileIdentity copied;
        ASSERT_TRUE(XpFileOperation::GetFileIdentity(XpString::FromUtf8(path), &copied));
        ASSERT_EQ(copied.node, opened.node) << "written into the file, as cp writes";
        ASSERT_EQ(copied.size, opened.size);
        // A copy within the clock's tick of the open would leave the time
        // as it was; a user's copy comes later.
        if (fs::last_write_time(path) == before)
            fs::last_write_time(path, before + std::chrono::seconds(1));

        PressSave();
        const std::vector<Prompt> seen = TakePrompts();
        EXPECT_EQ(seen.size(), converts ? 2u : 1u);
        if (converts && !seen.empty())
            EXPECT_EQ(seen[0].text, convert);
        EXPECT_EQ(seen.empty() || (converts && seen.size() == 1) ? std::string() : seen.back().text,
                  bfGetFileErrorString(XP_E_FILE_CREATE_FAILED, XpString::FromUtf8(name), true).ToUtf8() + " " +
                      advice);
        EXPECT_TRUE(Bytes(path) == otherBytes) << "the other file was changed";
        if (converts)
            EXPECT_FALSE(fs::exists(Native("pictures/a.VZK"))) << "a .VZK was made of the other file";
        EXPECT_TRUE(doc->isModified());
        Close(doc);

        // Saved by the program, then saved again: nothing asked the second
        // time, and the file holds the last settings.
        const std::string fresh = std::string("b.") + f.extension;
        const std::string saved = Native("pictures/b.VZK");
        WriteRawOf(fresh, f.format, f.model);
        doc = Open(fresh);
        ASSERT_NE(doc, nullptr);
        SetExposure(*doc, -30);
        ASSERT_TRUE(RunMenuItem(uiIdFileSave));
        const std::vector<Prompt> first = TakePrompts();
        EXPECT_EQ(first.size(), converts ? 1u : 0u) << first.back().text;
        ASSERT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
        SetExposure(*doc, 45);
        const Settings expected = SettingsOf(*doc->document());
        PressSave();
        const std::vector<Prompt> second = TakePrompts();
        EXPECT_TRUE(second.empty()) << second.front().text;
        EXPECT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
        EXPECT_EQ(Reopened(saved), expected);
        Close(doc);
        for (const std::string& file : {path, Native("pictures/a.VZK"), Native("pictures/" + fresh), saved})
            fs::remove(file);
    }
}

// scene.VZK open in one window, scene.QMT in another: saving the .QMT would
// write a new scene.VZK. The user is asked, naming the open window, and
// chooses another name or nothing is written; the windows stay with their
// files.
TEST_F(RawSaveTest, SaveNeverReplacesAnOpenDocument)
{
    StartProgram();
    WriteRawOf("scene.VZK", xpfixtures::RawFormat::Vzk, 258);
    WriteRawOf("scene.QMT", xpfixtures::RawFormat::Qmt, 2);
    const std::string vzk = Native("pictures/scene.VZK");
    const std::string vzkBytes = Bytes(vzk);
    QuintaraDoc* shown = Open("scene.VZK");
    QuintaraDoc* shot = Open("scene.QMT");
    ASSERT_TRUE(shown && shot);
    SetExposure(*shot, 70);

    const std::string question =
        bfFormatString(u"Warnings/DocumentWrite/TargetOpened", XpString(u"scene.VZK")).ToUtf8();
    int32_t dialogs = 0;
    std::vector<std::string> proposed;
    std::string typed;
    QuintaraDoc::services().runFileDialog = [&](UiFileDialog& dialog) {
        ++dialogs;
        xptest::whenModal([&](QWidget&) {
            auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            proposed.push_back(name->text().toStdString());
            if (!typed.empty())
                dialog.selectFile(QString::fromStdString(typed));
            // An existing file is confirmed first.
            xptest::whenModal([](QWidget& box) {
                if (auto* message = qobject_cast<QMessageBox*>(&box))
                    message->button(QMessageBox::Yes)->click();
            });
            dialog.accept();
        });
        return dialog.doModal();
    };

    // No: nothing is written, both windows stay as they were.
    answer = [](BfNotificationWithPrompt& prompt) {
        return prompt.getStyle() & bfPromptNo ? int32_t(bfPromptNo) : int32_t(bfPromptOk);
    };
    ASSERT_TRUE(RunMenuItem(uiIdFileSave));
    std::vector<Prompt> seen = TakePrompts();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, question);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Bytes(vzk), vzkBytes);
    EXPECT_EQ(shot->title(), XpString(u"scene.QMT"));
    EXPECT_EQ(shown->title(), XpString(u"scene.VZK"));
    EXPECT_TRUE(shot->isModified());

    // Yes, then the open file's name typed: refused, naming it.
    answer = {};
    typed = vzk;
    ASSERT_TRUE(RunMenuItem(uiIdFileSave));
    seen = TakePrompts();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].text, question);
    EXPECT_EQ(seen[2].text,
              bfFormatString(u"Warnings/DocumentWrite/DocumentAlreadyOpened", XpString(u"scene.VZK")).ToUtf8());
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Bytes(vzk), vzkBytes);
    EXPECT_TRUE(shot->isModified());

    // Yes, and the name proposed: the picture is saved there and its window
    // follows it; the other window keeps its file.
    typed.clear();
    ASSERT_TRUE(RunMenuItem(uiIdFileSave));
    seen = TakePrompts();
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(proposed.size(), 2u);
    EXPECT_EQ(proposed[1], "scene_2.VZK");
    const std::string saved = Native("pictures/scene_2.VZK");
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(Reopened(saved).current, 70);
    EXPECT_EQ(shot->pathName(), XpString::FromUtf8(saved));
    EXPECT_EQ(shot->title(), XpString(u"scene_2.VZK"));
    EXPECT_TRUE(WaitFor([shot] { return !shot->isModified(); }));
    EXPECT_EQ(shown->pathName(), XpString::FromUtf8(vzk));
    EXPECT_EQ(shown->title(), XpString(u"scene.VZK"));
    EXPECT_EQ(shown->document()->filePath(), XpString::FromUtf8(vzk));
    EXPECT_EQ(Bytes(vzk), vzkBytes);
    for (UiFrame* window : shot->frames()) {
        auto* widget = dynamic_cast<QWidget*>(window);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->windowTitle().contains(QStringLiteral("scene_2.VZK")))
            << widget->windowTitle().toStdString();
    }
}

// Edit > Rotate 90° Right, then File > Save, for each format the converter
// writes back: every IFD of the written file that holds an orientation
// (IFD0, the thumbnail's IFD1 and the raw image's own IFD) says Rotate 90 CW,
// and the file opens again turned; exiftool reads it so too.
TEST_F(RawSaveTest, RotationSavedInEveryIfd)
{
    StartProgram();
    struct Format {
        xpfixtures::RawFormat format;
        int32_t model;
        const char* name;
        const char* saved;
    };
    const Format formats[] = {
        {xpfixtures::RawFormat::Vzk, 258, "turn.VZK", "turn.VZK"},
        {xpfixtures::RawFormat::Qm2, 1, "turn2.QM2", "turn2.VZK"},
        {xpfixtures::RawFormat::Qmt, 2, "turn3.QMT", "turn3.VZK"},
    };
    constexpr uint16_t kRotate90Cw = 6;
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        WriteRawOf(f.name, f.format, f.model);
        QuintaraDoc* doc = Open(f.name);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdRotateRight));
        ASSERT_TRUE(RunMenuItem(uiIdFileSave));
        TakePrompts();
        ASSERT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
        const std::string saved = Native(std::string("pictures/") + f.saved);

        XpImageIoQMT_RAW io;
        const XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManager(XpString::FromUtf8(saved));
        ASSERT_TRUE(tags);
        const std::pair<const char*, const XpTiffTagIFD*> ifds[] = {
            {"IFD0", tags->IfdAt(0)}, {"IFD1", tags->IfdAt(1)}, {"raw image IFD", tags->SubIfd()}};
        for (const auto& [name, ifd] : ifds) {
            ASSERT_NE(ifd, nullptr) << name;
            EXPECT_EQ(ifd->FindShort(274), kRotate90Cw) << name;
        }

        XpResult result = XP_E_FAIL;
        const XpSharedPtr<BfDocument> again =
            bfDocumentController()->openDocument(XpString::FromUtf8(saved), &result, nullptr);
        ASSERT_EQ(result, XP_OK);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->imageInformation().orientation(), doc->document()->imageInformation().orientation());
        EXPECT_EQ(again->imageInformation().orientation(), 3);  // three quarter turns counter-clockwise
        bfDocumentController()->closeDocument(again);

        // An independent reader of the tags (installed by scripts/setup.sh).
        std::string out;
        ASSERT_EQ(xpRunTool(u"exiftool", {"-a", "-n", "-s3", "-Orientation", saved}, &out), 0)
            << "exiftool (libimage-exiftool-perl, installed by scripts/setup.sh) cannot be run: " << out;
        EXPECT_EQ(out.find('1'), std::string::npos) << out;
        EXPECT_NE(out.find('6'), std::string::npos) << out;
        Close(doc);
    }
}

// A .QMT developed and saved as "RAW with development settings" into a new
// .VZK: the window goes with the file written (its title, the information
// palette, no modified mark, first among the recent files), closing asks
// nothing, and the next Save writes into the new file without a question.
// The .QMT is left as it was.
TEST_F(RawSaveTest, SaveAsMovesTheWindowToItsFile)
{
    StartProgram();
    const xpfixtures::RawFile raw = WriteRawOf("small.QMT", xpfixtures::RawFormat::Qmt, 2);
    const std::string qmt = Native("pictures/small.QMT");
    QuintaraDoc* doc = Open("small.QMT");
    ASSERT_NE(doc, nullptr);
    SetExposure(*doc, 50);
    const std::string developed = Native("pictures/developed.VZK");
    AnswerSaveAs(BfExportParameters::kTypeRaw, developed);
    ASSERT_TRUE(RunMenuItem(uiIdFileSaveAs));
    EXPECT_TRUE(TakePrompts().empty()) << "Save As names its file: no question";
    ASSERT_TRUE(fs::exists(developed));
    EXPECT_EQ(Reopened(developed).current, 50);

    EXPECT_EQ(doc->pathName(), XpString::FromUtf8(developed));
    EXPECT_EQ(doc->title(), XpString(u"developed.VZK"));
    EXPECT_EQ(doc->document()->filePath(), XpString::FromUtf8(developed));
    for (UiFrame* window : doc->frames()) {
        auto* widget = dynamic_cast<QWidget*>(window);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->windowTitle().contains(QStringLiteral("developed.VZK")))
            << widget->windowTitle().toStdString();
    }
    EXPECT_TRUE(WaitFor([this] { return InformationNames("developed.VZK"); }));
    EXPECT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
    EXPECT_EQ(app->recentFileList()->at(0), XpString::FromUtf8(developed));
    EXPECT_EQ(notices.back(), developed);
    EXPECT_EQ(Bytes(qmt), std::string(raw.bytes.begin(), raw.bytes.end()));

    // The next save goes into the new file, asking nothing.
    SetExposure(*doc, 90);
    ASSERT_TRUE(RunMenuItem(uiIdFileSave));
    EXPECT_TRUE(TakePrompts().empty());
    EXPECT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
    EXPECT_EQ(Reopened(developed).current, 90);
    EXPECT_FALSE(fs::exists(Native("pictures/small.VZK"))) << "no conversion of the .QMT";
    EXPECT_EQ(Bytes(qmt), std::string(raw.bytes.begin(), raw.bytes.end()));

    // Closing asks nothing: the window holds what its file holds.
    messages.clear();
    Close(doc);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(app->documents().empty());
}

// The file deleted while its window is open: File > Save tells, once, that
// the file cannot be found (for a .QM2, that the RAW file the new .VZK is
// saved from cannot be), without first asking about the new .VZK that a
// .QM2's save would make; nothing is written and the window keeps its
// changes.
TEST_F(RawSaveTest, SaveOfADeletedFileSaysOnlyThatItsSourceIsMissing)
{
    StartProgram();
    const XpString target(u"gone.VZK");
    const struct {
        xpfixtures::RawFormat format;
        int32_t model;
        const char* name;
        XpString message;
    } cases[] = {
        {xpfixtures::RawFormat::Vzk, 258, "gone.VZK", bfGetFileErrorString(XP_E_FILE_NOT_FOUND, target, true)},
        {xpfixtures::RawFormat::Qm2, 1, "gone.QM2",
         bfFormatString(u"Errors/Named/Write", target, bfGetString(u"Errors/File/SourceNotFound"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRawOf(c.name, c.format, c.model);
        QuintaraDoc* doc = Open(c.name);
        ASSERT_NE(doc, nullptr);
        SetExposure(*doc, 30);
        fs::remove(Native(std::string("pictures/") + c.name));
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            RunMenuItem(uiIdFileSave);
            const std::vector<Prompt> seen = TakePrompts();
            ASSERT_EQ(seen.size(), 1u) << seen.front().text;
            EXPECT_EQ(seen[0].text, c.message.ToUtf8());
            EXPECT_TRUE(fs::is_empty(Native("pictures")));
            EXPECT_TRUE(doc->isModified());
        }
        Close(doc);
    }
}

// The program started in the pictures folder with "scene.VZK" on its
// command line, as a shell starts it. The same file reached another way
// (absolutely, through a link, through "..", from a folder reached through
// a link) is that window's file: opening it brings that window, and neither
// the save that converts scene.QMT to its name nor Save As writes over it;
// the user is told it is open in another window.
TEST_F(RawSaveTest, ARelativePathNeverHidesAnOpenPicture)
{
    StartProgram();
    WriteRawOf("scene.VZK", xpfixtures::RawFormat::Vzk, 258);
    WriteRawOf("scene.QMT", xpfixtures::RawFormat::Qmt, 2);
    const std::string pictures = Native("pictures");
    const std::string alias = Native("alias");
    fs::create_directory_symlink(pictures, alias);
    fs::create_symlink(pictures + "/scene.VZK", pictures + "/link.VZK");
    const std::string vzk = pictures + "/scene.VZK";
    const std::string vzkBytes = Bytes(vzk);

    struct WorkingFolder {
        fs::path before = fs::current_path();
        ~WorkingFolder() { fs::current_path(before); }
    } restore;
    fs::current_path(pictures);
    // As the program opens its command line.
    tessaroOpenCommandLine({u"scene.VZK"}, [this](const XpString& path) { windows->open(path); });
    ASSERT_TRUE(WaitFor([this] {
        const auto* doc = app->documents().empty() ? nullptr : dynamic_cast<QuintaraDoc*>(app->documents().front());
        return doc && doc->document() && doc->document()->isLoaded();
    }));
    SettlePrompts();
    auto* shown = dynamic_cast<QuintaraDoc*>(app->documents().front());
    const std::string held = shown->document()->filePath().ToUtf8();
    EXPECT_EQ(held.front(), '/') << held;
    EXPECT_TRUE(fs::equivalent(held, vzk));

    const std::vector<std::string> spellings = {vzk, pictures + "/link.VZK", "../pictures/scene.VZK",
                                                alias + "/scene.VZK"};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(windows->open(XpString::FromUtf8(spelling)), shown);
        Settle();
        EXPECT_EQ(app->documents().size(), 1u);
    }

    const std::string converted =
        bfFormatString(u"Warnings/DocumentWrite/TargetOpened", XpString(u"scene.VZK")).ToUtf8();
    for (const std::string& qmt : {std::string("scene.QMT"), std::string("../pictures/scene.QMT"),
                                   alias + "/scene.QMT"}) {
        SCOPED_TRACE(qmt);
        QuintaraDoc* shot = OpenLoaded(qmt);
        ASSERT_NE(shot, nullptr);
        ASSERT_NE(shot, shown);
        SetExposure(*shot, 70);

        // Saved, its new .VZK would be the open one: asked, No.
        answer = [](BfNotificationWithPrompt& prompt) {
            return prompt.getStyle() & bfPromptNo ? int32_t(bfPromptNo) : int32_t(bfPromptOk);
        };
        ASSERT_TRUE(RunMenuItem(uiIdFileSave));
        std::vector<Prompt> seen = TakePrompts();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].text, converted);
        EXPECT_EQ(Bytes(vzk), vzkBytes);
        answer = {};

        // Saved as the open file, however it is named: refused, naming it.
        for (const std::string& spelling : spellings) {
            SCOPED_TRACE(spelling);
            AnswerSaveAs(BfExportParameters::kTypeRaw, spelling);
            ASSERT_TRUE(RunMenuItem(uiIdFileSaveAs));
            seen = TakePrompts();
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].text, bfFormatString(u"Warnings/DocumentWrite/DocumentAlreadyOpened",
                                                   XpString::FromUtf8(fs::path(spelling).filename().string()))
                                        .ToUtf8());
            EXPECT_EQ(Bytes(vzk), vzkBytes);
        }
        EXPECT_TRUE(shot->isModified());
        EXPECT_EQ(shot->title(), XpString(u"scene.QMT"));
        Close(shot);
    }
    EXPECT_EQ(app->documents().size(), 1u);
    EXPECT_EQ(shown->title(), XpString(u"scene.VZK"));
    EXPECT_FALSE(fs::exists(pictures + "/scene_2.VZK"));
}

// "shots" in the start folder links to a card's folder two levels down, so
// "shots/../b.VZK" is the card's b.VZK, not the start folder's b.VZK that
// its text seems to name. The command line opens the card's file for each
// format, every other spelling of it brings that window, the start
// folder's file opens in a window of its own; a save goes into the card's
// file; Save As onto the card's file by another spelling is refused while
// it is open, and once it is closed, Save As onto the text-alike spelling
// writes the card's file, never the start folder's open one.
TEST_F(RawSaveTest, DotDotAfterALinkIsTheKernelsFile)
{
    StartProgram();
    // The Save As dialog answered with a .VZK whose path the user puts into
    // the name box.
    const auto typeSaveAs = [](const std::string& typed) {
        QuintaraDoc::services().runSaveDialog = [typed](DlgSaveFile& dialog) {
            xptest::whenModal([&dialog, typed](QWidget&) {
                auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(types, nullptr);
                while (dialog.filterIndex() > 1)
                    xptest::press(*types, Qt::Key_Up);
                for (int32_t n = 0; n < 3 && dialog.exportParameters().type() != BfExportParameters::kTypeRaw; ++n)
                    xptest::press(*types, Qt::Key_Down);
                ASSERT_EQ(dialog.exportParameters().type(), BfExportParameters::kTypeRaw);
                dialog.setOverwritePrompt(false);
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                dialog.activateWindow();
                QApplication::setActiveWindow(&dialog);
                name->setFocus();
                ASSERT_TRUE(name->hasFocus());
                name->setText(QString::fromStdString(typed));
                dialog.accept();
            });
            return dialog.DoModal();
        };
    };
    struct Format {
        xpfixtures::RawFormat format;
        int32_t model;
        const char* name;
    };
    const Format formats[] = {
        {xpfixtures::RawFormat::Vzk, 258, "b.VZK"},
        {xpfixtures::RawFormat::Qm2, 1, "m.QM2"},  // saved, a .VZK of their own title
        {xpfixtures::RawFormat::Qmt, 2, "t.QMT"},
    };
    fs::create_directories(Native("pictures/start"));
    fs::create_directories(Native("pictures/card/DCIM/100/x"));
    for (const Format& f : formats) {
        WriteRawOf(std::string("start/") + f.name, f.format, f.model, "2024:01:01 01:01:01");
        WriteRawOf(std::string("card/DCIM/") + f.name, f.format, f.model, "2025:02:02 02:02:02");
    }
    WriteRawOf("start/other.VZK", xpfixtures::RawFormat::Vzk, 258);
    fs::create_directory_symlink(Native("pictures/card/DCIM/100"), Native("pictures/start/shots"));
    const std::string start = Native("pictures/start");
    const std::string card = Native("pictures/card/DCIM");
    const std::string startBytes = Bytes(start + "/b.VZK");
    const std::string cardBytes = Bytes(card + "/b.VZK");

    std::map<std::string, QuintaraDoc*> opened;
    {
        struct WorkingFolder {
            fs::path before = fs::current_path();
            ~WorkingFolder() { fs::current_path(before); }
        } restore;
        fs::current_path(start);
        std::vector<XpString> arguments;
        for (const Format& f : formats)
            arguments.push_back(XpString::FromUtf8(std::string("shots/../") + f.name));
        // As the program opens its command line.
        tessaroOpenCommandLine(arguments, [this](const XpString& path) { windows->open(path); });
        ASSERT_TRUE(WaitFor([this] {
            if (app->documents().size() != 3)
                return false;
            for (UiDocument* document : app->documents()) {
                const auto* doc = dynamic_cast<QuintaraDoc*>(document);
                if (!doc || !doc->document() || !doc->document()->isLoaded())
                    return false;
            }
            return true;
        }));
        SettlePrompts();
    }
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        QuintaraDoc* doc = nullptr;
        for (UiDocument* document : app->documents())
            if (document->title() == XpString::FromUtf8(f.name))
                doc = dynamic_cast<QuintaraDoc*>(document);
        ASSERT_NE(doc, nullptr);
        const std::string held = doc->document()->filePath().ToUtf8();
        EXPECT_TRUE(fs::equivalent(held, card + "/" + f.name)) << held;
        EXPECT_FALSE(fs::equivalent(held, start + "/" + f.name)) << held;
        opened[f.name] = doc;
        for (const std::string& spelling :
             {card + "/" + f.name, start + "/shots/../" + f.name, start + "/shots/x/../../" + f.name}) {
            SCOPED_TRACE(spelling);
            EXPECT_EQ(windows->open(XpString::FromUtf8(spelling)), doc);
            Settle();
            EXPECT_EQ(app->documents().size(), 3u);
        }
    }

    // The start folder's file is another picture, in a window of its own.
    QuintaraDoc* startDoc = OpenLoaded(start + "/b.VZK");
    ASSERT_NE(startDoc, nullptr);
    QuintaraDoc* cardDoc = opened["b.VZK"];
    EXPECT_NE(startDoc, cardDoc);
    EXPECT_EQ(app->documents().size(), 4u);

    // A save through the window opened as "shots/../b.VZK" writes the card's file.
    ASSERT_EQ(OpenLoaded(card + "/b.VZK"), cardDoc);
    SetExposure(*cardDoc, 70);
    ASSERT_TRUE(RunMenuItem(uiIdFileSave));
    EXPECT_TRUE(TakePrompts().empty());
    EXPECT_TRUE(WaitFor([cardDoc] { return !cardDoc->isModified(); }));
    EXPECT_EQ(Reopened(card + "/b.VZK").current, 70);
    EXPECT_NE(Bytes(card + "/b.VZK"), cardBytes);
    EXPECT_EQ(Bytes(start + "/b.VZK"), startBytes);
    const std::string savedCard = Bytes(card + "/b.VZK");

    // Save As onto the card's file, spelled through the link: it is open.
    QuintaraDoc* otherDoc = OpenLoaded(start + "/other.VZK");
    ASSERT_NE(otherDoc, nullptr);
    SetExposure(*otherDoc, 40);
    typeSaveAs(start + "/shots/../b.VZK");
    ASSERT_TRUE(RunMenuItem(uiIdFileSaveAs));
    std::vector<Prompt> seen = TakePrompts();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text,
              bfFormatString(u"Warnings/DocumentWrite/DocumentAlreadyOpened", XpString(u"b.VZK")).ToUtf8());
    EXPECT_EQ(Bytes(card + "/b.VZK"), savedCard);
    EXPECT_EQ(Bytes(start + "/b.VZK"), startBytes);

    // Closed, the card's file takes the Save As; the start folder's open
    // file, alike in text, is no reason to refuse and stays as it was.
    Close(cardDoc);
    EXPECT_EQ(app->documents().size(), 4u);
    ASSERT_EQ(OpenLoaded(start + "/other.VZK"), otherDoc);
    typeSaveAs(start + "/shots/../b.VZK");
    ASSERT_TRUE(RunMenuItem(uiIdFileSaveAs));
    seen = TakePrompts();
    EXPECT_TRUE(seen.empty()) << seen.front().text;
    EXPECT_TRUE(WaitFor([otherDoc] { return !otherDoc->isModified(); }));
    EXPECT_EQ(Reopened(card + "/b.VZK").current, 40);
    EXPECT_EQ(Bytes(start + "/b.VZK"), startBytes);
    EXPECT_TRUE(fs::equivalent(otherDoc->document()->filePath().ToUtf8(), card + "/b.VZK"));
    EXPECT_EQ(startDoc->document()->filePath(), XpString::FromUtf8(start + "/b.VZK"));
}

// What the file written holds: "jpeg", "tiff", "raw" (a TIFF structure with
// the private data of a RAW file) or "other".
std::string KindOfFile(const std::string& path)
{
    const std::string bytes = Bytes(path);
    if (bytes.size() > 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8)
        return "jpeg";
    if (bytes.size() < 4 || (bytes.compare(0, 4, std::string("II*\0", 4)) != 0 &&
                             bytes.compare(0, 4, std::string("MM\0*", 4)) != 0))
        return "other";
    const XpSharedPtr<XpTiffTagManager> tags = XpImageIoQMT_RAW().ReadTagManager(XpString::FromUtf8(path));
    return tags && tags->IfdAt(0) && tags->IfdAt(0)->HasTag(50740) ? "raw" : "tiff";
}

// Save As with each type and names typed with no extension, the type's (in
// either case), another type's and something else after a full stop: the
// name box takes the type's extension as the type changes, and the file
// written holds what its name says.
TEST_F(RawSaveTest, SaveAsNameFollowsTheType)
{
    StartProgram();
    WriteRawOf("scene.VZK", xpfixtures::RawFormat::Vzk, 258);
    QuintaraDoc* doc = Open("scene.VZK");
    ASSERT_NE(doc, nullptr);

    // The file-type box moved by keys to the type, as the user picks it.
    const auto chooseType = [](DlgSaveFile& dialog, int32_t type) {
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        while (dialog.filterIndex() > 1)
            xptest::press(*types, Qt::Key_Up);
        for (int32_t n = 0; n < 3 && dialog.exportParameters().type() != type; ++n)
            xptest::press(*types, Qt::Key_Down);
        ASSERT_EQ(dialog.exportParameters().type(), type);
    };
    const auto nameBox = [](DlgSaveFile& dialog) {
        return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    };
    // Clicks into the name box and types the name where the keys go.
    const auto typeName = [&](DlgSaveFile& dialog, const std::string& name) {
        QLineEdit* box = nameBox(dialog);
        ASSERT_NE(box, nullptr);
        // The keys go to the active window's focus: wait until that is the
        // dialog. (Its window handle counts as active while any window of
        // the main window it belongs to has the activation, a palette say.)
        dialog.activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &dialog; }));
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), box);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(name));
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    };

    // In the box: the name's extension follows the type chosen.
    std::vector<std::string> shown;
    QuintaraDoc::services().runSaveDialog = [&](DlgSaveFile& dialog) {
        xptest::whenModal([&](QWidget&) {
            chooseType(dialog, BfExportParameters::kTypeJpeg);
            typeName(dialog, "x.JPG");
            for (const int32_t type : {BfExportParameters::kTypeTiff, BfExportParameters::kTypeRaw}) {
                chooseType(dialog, type);
                shown.push_back(nameBox(dialog)->text().toStdString());
            }
            dialog.reject();
        });
        return dialog.DoModal();
    };
    ASSERT_TRUE(RunMenuItem(uiIdFileSaveAs));
    EXPECT_EQ(shown, (std::vector<std::string>{"x.TIF", "x.VZK"}));

    struct Case {
        int32_t type;
        const char* typed;
        const char* written;
    };
    const Case cases[] = {
        {BfExportParameters::kTypeRaw, "a", "a.VZK"},
        {BfExportParameters::kTypeRaw, "b.VZK", "b.VZK"},
        {BfExportParameters::kTypeRaw, "c.vzk", "c.vzk"},
        {BfExportParameters::kTypeRaw, "d.JPG", "d.VZK"},
        {BfExportParameters::kTypeRaw, "e.qmt", "e.vzk"},
        {BfExportParameters::kTypeJpeg, "f", "f.JPG"},
        {BfExportParameters::kTypeJpeg, "g.jpeg", "g.jpeg"},
        {BfExportParameters::kTypeJpeg, "h.TIF", "h.JPG"},
        {BfExportParameters::kTypeJpeg, "i.vzk", "i.jpg"},
        {BfExportParameters::kTypeJpeg, "trip.2024", "trip.2024.JPG"},
        {BfExportParameters::kTypeTiff, "k", "k.TIF"},
        {BfExportParameters::kTypeTiff, "l.tiff", "l.tiff"},
        {BfExportParameters::kTypeTiff, "m.jpg", "m.tif"},
        {BfExportParameters::kTypeTiff, "n.VZK", "n.TIF"},
    };
    const std::map<int32_t, std::string> kinds = {{BfExportParameters::kTypeRaw, "raw"},
                                                  {BfExportParameters::kTypeJpeg, "jpeg"},
                                                  {BfExportParameters::kTypeTiff, "tiff"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QuintaraDoc::services().runSaveDialog = [&](DlgSaveFile& dialog) {
            xptest::whenModal([&](QWidget&) {
                chooseType(dialog, c.type);
                typeName(dialog, c.typed);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
            return dialog.DoModal();
        };
        ASSERT_TRUE(RunMenuItem(uiIdFileSaveAs));
        EXPECT_TRUE(TakePrompts().empty());
        const std::string written = Native("pictures/") + c.written;
        ASSERT_TRUE(fs::exists(written));
        EXPECT_EQ(KindOfFile(written), kinds.at(c.type));
        if (std::string(c.typed) != c.written)
            EXPECT_FALSE(fs::exists(Native("pictures/") + c.typed));
    }
}

// A rated .QMT and .QM2, saved: the new .VZK has the rating, and rating it
// again (as the browser does, in place) works and reads back.
TEST_F(RawSaveTest, ASavedQmtKeepsItsRating)
{
    StartProgram();
    XpImageIoQMT_RAW io;
    for (const auto& [format, model, name] :
         {std::tuple{xpfixtures::RawFormat::Qmt, 2, "rated.QMT"}, std::tuple{xpfixtures::RawFormat::Qm2, 1, "rated.QM2"}}) {
        SCOPED_TRACE(name);
        xpfixtures::RawFileOptions options = RawOptions(format, model);
        options.rating = 5;
        ASSERT_EQ(xpfixtures::WriteRawFileTo(options, Native(std::string("pictures/") + name)), "");
        QuintaraDoc* doc = Open(name);
        ASSERT_NE(doc, nullptr);
        SetExposure(*doc, 40);
        ASSERT_TRUE(RunMenuItem(uiIdFileSave));
        EXPECT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
        const XpString saved = XpString::FromUtf8(Native("pictures/rated.VZK"));
        ASSERT_EQ(doc->pathName(), saved);

        uint32_t rating = 0;
        EXPECT_EQ(io.ReadRating(saved, rating), XP_OK);
        EXPECT_EQ(rating, 5u);
        EXPECT_EQ(io.WriteRating(saved, 2), XP_OK);
        rating = 0;
        EXPECT_EQ(io.ReadRating(saved, rating), XP_OK);
        EXPECT_EQ(rating, 2u);
        EXPECT_EQ(Reopened(saved.ToUtf8()).current, 40);
        Close(doc);
        fs::remove(saved.ToUtf8());
    }
}

// A .QMT and a .QM2 whose camera names itself at length, saved: the new
// .VZK carries the camera's Make and Model texts whole, and so does the
// JPEG exported from it, as a JPEG exported straight from the source does.
TEST_F(RawSaveTest, TagTextsSurviveANewVzk)
{
    StartProgram();
    const std::string make = "VIZE IMAGING CORPORATION OF THE NORTH";
    const std::string model = "QRX-B512 2400x1600 Limited Edition, numbered body 0042 of 0500";
    auto texts = [](const XpSharedPtr<XpTiffTagManager>& tags) {
        const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
        return ifd0 ? std::pair{std::string(ifd0->FindAscii(271).GetString()),
                                std::string(ifd0->FindAscii(272).GetString())}
                    : std::pair{std::string("(no IFD0)"), std::string("(no IFD0)")};
    };
    for (const auto& [format, code, name] :
         {std::tuple{xpfixtures::RawFormat::Qmt, 0, "long.QMT"}, std::tuple{xpfixtures::RawFormat::Qm2, 1, "long.QM2"}}) {
        SCOPED_TRACE(name);
        xpfixtures::RawFileOptions options = RawOptions(format, code);
        options.make = make;
        options.model = model;
        ASSERT_EQ(xpfixtures::WriteRawFileTo(options, Native(std::string("pictures/") + name)), "");
        QuintaraDoc* doc = Open(name);
        ASSERT_NE(doc, nullptr);
        SetExposure(*doc, 30);
        ASSERT_TRUE(RunMenuItem(uiIdFileSave));
        EXPECT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
        const std::string saved = Native("pictures/long.VZK");
        ASSERT_EQ(doc->pathName(), XpString::FromUtf8(saved));
        EXPECT_EQ(texts(XpImageIoQMT_RAW().ReadTagManager(XpString::FromUtf8(saved))), std::pair(make, model));
        // The window's document reads the new file's tags.
        EXPECT_EQ(texts(doc->document()->imageInformation().tagManager()), std::pair(make, model));

        const std::string exported = Native("pictures/long.JPG");
        AnswerSaveAs(BfExportParameters::kTypeJpeg, exported);
        ASSERT_TRUE(RunMenuItem(uiIdFileSaveAs));
        ASSERT_TRUE(WaitFor([doc] {
            const XpSharedPtr<BfDocumentWriter> writer = doc->document()->writer();
            return writer && writer->isFinished();
        }));
        Settle();
        ASSERT_TRUE(fs::exists(exported));
        EXPECT_EQ(texts(XpImageIoJpeg().ReadTagManager(XpString::FromUtf8(exported))), std::pair(make, model));
        Close(doc);
        fs::remove(saved);
        fs::remove(exported);
    }
}

} // namespace raw_save_test
