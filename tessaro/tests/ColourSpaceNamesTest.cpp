// How the converter names the colour space of a JPEG that carries an ICC
// profile, on the program's main window: the information palette and the
// image window's status bar name a known space by its name, however its
// profile describes itself, and any other space by the profile's own
// description with the space it is shown in; Save As proposes a space the
// picture was in, or the one the user chose, never the space a picture of
// another profile was only converted into. Headless.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>

#include "MainFrameProgramFixture.h"
#include "XpTestModal.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/RgbProfiles.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfExportParameters.h"
#include "framework/BfInformationRows.h"
#include "framework/BfViewInformation.h"
#include "tessaro/app/MainFrame.h"
#include "tessaro/dialogs/DlgSaveFile.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/ViewImageStatusBar.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFrame.h"
#include "ui/UiString.h"

namespace colour_space_names_test {

namespace {

namespace fs = std::filesystem;

// A small flat JPEG carrying the profile (none when empty).
std::vector<uint8_t> ProfiledJpeg(const std::vector<uint8_t>& profile)
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = 48;
    recipe.height = 32;
    recipe.pixel = xpfixtures::Flat(120, 160, 200);
    if (!profile.empty())
        recipe.segments.push_back({0xE2, xpfixtures::IccChunk(1, 1, profile)});
    return xpfixtures::MakeJpeg(recipe);
}

class ColourSpaceNamesTest : public MainFrameProgramFixture {
protected:
    ColourSpaceNamesTest()
    {
        QuintaraDoc::services().pipeNotice = [](const XpString&) {};
    }
    ~ColourSpaceNamesTest() override { QuintaraDoc::resetServices(); }

    // A JPEG carrying a profile of the space under the description, in the
    // pictures folder.
    std::string WriteProfiled(const std::string& name, const xpfixtures::RgbSpace& space,
                              const std::string& description)
    {
        const std::vector<uint8_t> profile = xpfixtures::ProfileBytes(space, description);
        EXPECT_FALSE(profile.empty());
        WriteBytes("pictures/" + name, ProfiledJpeg(profile));
        return Native("pictures/" + name);
    }

    static CChildFrame* WindowOf(QuintaraDoc& doc)
    {
        for (UiFrame* window : doc.frames())
            if (auto* child = dynamic_cast<CChildFrame*>(window))
                return child;
        return nullptr;
    }

    // The colour-space row of the information palette once it shows the
    // file; "(not shown)" when it never does.
    std::string InformationColourSpace(const std::string& fileName)
    {
        auto* palette = dynamic_cast<DlgInformation*>(frame->palette(CMainFrame::kInformation));
        if (!palette)
            return "(no palette)";
        std::string value = "(not shown)";
        WaitFor([&] {
            const std::vector<BfInformationRow> rows = palette->view().rows();
            if (rows.empty() || rows[0].value.ToUtf8() != fileName)
                return false;
            for (const BfInformationRow& row : rows)
                if (row.key == XpString(u"InformationPanel/25"))
                    value = row.value.ToUtf8();
            return true;
        });
        return value;
    }

    // File > Save As on the document: the colour space the dialog proposes.
    // With `choose` the user then picks that space in the dialog's control
    // and saves a JPEG at `path`; without it they cancel.
    int32_t ProposedBySaveAs(QuintaraDoc& doc, int32_t choose = 0, const std::string& path = std::string())
    {
        int32_t proposed = -1;
        QuintaraDoc::services().runSaveDialog = [&](DlgSaveFile& dialog) {
            xptest::whenModal([&](QWidget&) {
                auto* spaces = qobject_cast<QComboBox*>(uiFindControl(&dialog, DlgSaveFile::kIdColorSpace));
                ASSERT_NE(spaces, nullptr);
                proposed = spaces->currentData().toInt();
                if (choose == 0) {
                    dialog.reject();
                    return;
                }
                auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                ASSERT_NE(types, nullptr);
                while (dialog.filterIndex() > 1)
                    xptest::press(*types, Qt::Key_Up);
                ASSERT_EQ(dialog.exportParameters().type(), BfExportParameters::kTypeJpeg);
                // A proposal that is the space wanted is taken as it is.
                if (spaces->currentData().toInt() != choose) {
                    xptest::press(*spaces, Qt::Key_Home);
                    for (int32_t n = 0; n < 3 && spaces->currentData().toInt() != choose; ++n)
                        xptest::press(*spaces, Qt::Key_Down);
                }
                ASSERT_EQ(dialog.exportParameters().colorSpace(), choose);
                dialog.setOverwritePrompt(false);
                dialog.selectFile(QString::fromStdString(path));
                dialog.accept();
            });
            return dialog.DoModal();
        };
        EXPECT_TRUE(RunMenuItem(uiIdFileSaveAs));
        if (choose != 0) {
            EXPECT_TRUE(WaitFor([&doc] {
                const XpSharedPtr<BfDocumentWriter> writer = doc.document()->writer();
                return writer && writer->isFinished();
            }));
            Settle();
            EXPECT_TRUE(fs::exists(path));
        }
        return proposed;
    }
};

} // namespace

// Profiles made under descriptions of their own, embedded in small JPEGs
// and opened as a user opens them: a known space is named for its colours,
// any other by its description, with the space it is shown in.
TEST_F(ColourSpaceNamesTest, AProfileIsNamedForWhatItIs)
{
    Start();
    const std::string generic = "Generic RGB Profile";
    auto converted = [](const std::string& profile) {
        return bfFormatString(u"Strings/ColorSpace/ConvertedProfile", XpString::FromUtf8(profile),
                              bfGetColorSpaceName(BfExportParameters::kColorSpaceWideGamutRGB))
            .ToUtf8();
    };
    const std::string srgb = bfGetColorSpaceName(BfExportParameters::kColorSpaceSRGB).ToUtf8();
    const std::string adobe = bfGetColorSpaceName(BfExportParameters::kColorSpaceAdobeRGB).ToUtf8();
    const std::string wide = bfGetColorSpaceName(BfExportParameters::kColorSpaceWideGamutRGB).ToUtf8();
    struct Case {
        const char* file;
        xpfixtures::RgbSpace space;
        const char* description;
        std::string name;
    };
    const Case cases[] = {
        // Known spaces, whatever their profiles call themselves.
        {"srgb.jpg", xpfixtures::kSrgbSpace, "Camera RGB", srgb},
        {"adobe.jpg", xpfixtures::kAdobeRgbSpace, "Studio RGB compatible", adobe},
        {"wide.jpg", xpfixtures::kWideGamutSpace, "Camera wide space", wide},
        // Others, by their own descriptions, even one that names a known
        // space.
        {"generic.jpg", xpfixtures::kGenericRgbSpace, "Generic RGB Profile", converted(generic)},
        {"p3.jpg", xpfixtures::kDisplayP3, "Display P3", converted("Display P3")},
        {"liar.jpg", xpfixtures::kGenericRgbSpace, "sRGB IEC61966-2.1", converted("sRGB IEC61966-2.1")},
        {"unnamed.jpg", xpfixtures::kGenericRgbSpace, "",
         converted(bfGetString(u"Strings/ColorSpace/UnnamedProfile").ToUtf8())},
    };
    // The words the user reads.
    EXPECT_EQ(converted(generic), "Generic RGB Profile, shown as Wide Gamut RGB (D50)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QuintaraDoc* doc = OpenLoaded(WriteProfiled(c.file, c.space, c.description));
        ASSERT_NE(doc, nullptr);
        CChildFrame* window = WindowOf(*doc);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(WaitFor([&] { return window->statusBar()->pane(2)->text().toStdString() == c.name; }))
            << window->statusBar()->pane(2)->text().toStdString();
        EXPECT_EQ(InformationColourSpace(c.file), c.name);
        Close(doc);
    }
    // Nobody is asked what a profile is (a JPEG's opening tells only of
    // the narrow limits of its development).
    for (const std::string& prompt : prompts)
        EXPECT_EQ(prompt.find("profile"), std::string::npos) << prompt;
}

// Save As on a picture whose profile is of no known space proposes sRGB,
// not the wide-gamut space its colours were converted into, even right
// after a wide-gamut picture was saved in its own space; once the user has
// chosen Adobe RGB in a Save As, that choice, also after a restart. A
// picture in a known space keeps proposing its own.
TEST_F(ColourSpaceNamesTest, SaveAsProposesTheUsersSpace)
{
    Start();
    fs::create_directories(Native("out"));
    const std::string generic = WriteProfiled("generic.jpg", xpfixtures::kGenericRgbSpace, "Generic RGB Profile");
    const std::string wide = WriteProfiled("wide.jpg", xpfixtures::kWideGamutSpace, "Camera wide space");

    // A wide-gamut picture exported in its own space, as proposed.
    QuintaraDoc* doc = OpenLoaded(wide);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ProposedBySaveAs(*doc, BfExportParameters::kColorSpaceWideGamutRGB, Native("out/wide.jpg")),
              BfExportParameters::kColorSpaceWideGamutRGB);
    Close(doc);

    doc = OpenLoaded(generic);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ProposedBySaveAs(*doc), BfExportParameters::kColorSpaceSRGB);
    // The user chooses Adobe RGB this time.
    EXPECT_EQ(ProposedBySaveAs(*doc, BfExportParameters::kColorSpaceAdobeRGB, Native("out/generic.jpg")),
              BfExportParameters::kColorSpaceSRGB);
    EXPECT_EQ(ProposedBySaveAs(*doc), BfExportParameters::kColorSpaceAdobeRGB);
    Close(doc);

    // The wide-gamut picture still proposes its own space.
    doc = OpenLoaded(wide);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ProposedBySaveAs(*doc), BfExportParameters::kColorSpaceWideGamutRGB);
    Close(doc);

    // After a restart the choice holds.
    ExitByMenu();
    Start();
    doc = OpenLoaded(generic);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(ProposedBySaveAs(*doc), BfExportParameters::kColorSpaceAdobeRGB);
    Close(doc);
}

} // namespace colour_space_names_test
