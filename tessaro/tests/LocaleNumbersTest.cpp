// Numbers in the converter's boxes in the user's language, in the main
// window as the program makes it: the exposure typed into the real palette
// with a decimal comma, a keypad's point and the box's own text edited, the
// picture developed anew each time; and every other box of numbers (the
// development palettes', the preferences', the print dialog's copies)
// reading back what it shows in German and in Arabic, whose digits are its
// own. The language is Qt's default locale, which follows LANG in the
// program; no locale of the C library needs to be installed.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QSlider>
#include <QTabBar>
#include <QTest>

#include "MainFrameProgramFixture.h"
#include "XpTestModal.h"
#include "XpTestNumberBoxes.h"
#include "fixtures/RawFixtures.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfViewDevelopment.h"
#include "framework/BfViewImage.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/controls/DevelopmentEditBox.h"
#include "tessaro/palettes/DevelopmentPalettes.h"
#include "tessaro/dialogs/DlgSettings.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/document/QuintaraView.h"
#include "ui/DlgPrintPreview.h"
#include "ui/UiCommandIds.h"
#include "ui/UiNumberText.h"

namespace locale_numbers_test {

namespace {

constexpr uint32_t kCmdPreferences = 32842;
constexpr uint32_t kNrGainBox = 1418;
constexpr int kPreferencesPalettePage = 2;

using xptest::NumberBox;

class LocaleNumbersTest : public MainFrameProgramFixture {
protected:
    BfViewDevelopment& View() const { return *frame->paletteManager()->developmentView(); }

    // The value box of a development palette, the palette shown.
    DevelopmentEditBox* PaletteBox(CMainFrame::Palette which, uint32_t id)
    {
        auto* palette = dynamic_cast<DevelopmentPaletteBar*>(frame->palette(which));
        EXPECT_NE(palette, nullptr);
        if (!palette)
            return nullptr;
        DevelopmentEditBox* box = palette->valueBox(id);
        if (box && !box->isVisible()) {
            EXPECT_TRUE(RunMenuItem(palette->showHideCommandId()));
        }
        EXPECT_TRUE(WaitFor([box] { return box && box->isVisible(); }));
        return box;
    }

    // A box of a development palette that the view's setter shows.
    NumberBox DevelopmentBox(std::string name, CMainFrame::Palette which, uint32_t id,
                             void (BfViewDevelopment::*set)(int32_t), int32_t (BfViewDevelopment::*get)() const)
    {
        DevelopmentEditBox* box = PaletteBox(which, id);
        BfViewDevelopment* view = &View();
        return {std::move(name), box,
                [view, set](int32_t value) {
                    (view->*set)(value);
                    view->commitUnfinishedCommand();
                },
                [view, get] { return (view->*get)(); }, [box] { return box ? box->text() : QString(); }};
    }

    // The picture the pane shows once it is developed at full size.
    static bool Developed(QuintaraView& pane)
    {
        const XpSharedPtr<BfPixmap> pixmap = pane.imageView().displayPixmap();
        return pixmap && pixmap->level() == 3 && pixmap->tiles().allDone();
    }
    static double MeanGrey(QuintaraView& pane)
    {
        const QImage shot = pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const XpRect p = pane.imagePlacement();
        double sum = 0;
        int64_t count = 0;
        for (int32_t y = std::max(p.top, 0); y < std::min(p.bottom, shot.height()); ++y)
            for (int32_t x = std::max(p.left, 0); x < std::min(p.right, shot.width()); ++x, ++count)
                sum += qGray(shot.pixel(x, y));
        return count > 0 ? sum / double(count) : 0.0;
    }
};

} // namespace

// Every position of the exposure slider shows a text that reads back as a
// position showing the same number, in every language; a hundredth typed
// is a whole number of 300ths.
TEST(ExposureText, EveryTextShownReadsBackAsItself)
{
    using Bar = DevelopmentPaletteBar;
    for (const QLocale& locale : {QLocale::c(), xptest::germanLocale(), xptest::arabicLocale()}) {
        const xptest::ScopedLocale language(locale);
        for (int32_t position = -600; position <= 600; ++position) {
            const XpString shown = Bar::textOfPosition(Bar::ValueKind::Exposure, position);
            const int32_t read = Bar::positionOfText(Bar::ValueKind::Exposure, shown, -600, 600);
            // The same number ("-0,00EV", a 300th below zero, reads as zero).
            const XpString again = Bar::textOfPosition(Bar::ValueKind::Exposure, read);
            ASSERT_EQ(uiDecimalOfText(again), uiDecimalOfText(shown))
                << locale.name().toStdString() << " " << position << ": " << again.ToUtf8() << " for "
                << shown.ToUtf8();
            if (position % 3 == 0) {
                ASSERT_EQ(read, position) << locale.name().toStdString() << " " << shown.ToUtf8();
            }
        }
    }
}

TEST_F(LocaleNumbersTest, NumbersFollowTheUserLocale)
{
    const xptest::ScopedLocale german(xptest::germanLocale());
    Start();

    // The exposure box of each RAW format's picture: a decimal comma, the
    // keypad's point and Enter, and the box's own text edited in place.
    struct Typed {
        const char* name;
        const char* keys;
        bool keypad; // the keys and Enter of the keypad
        int32_t applied;
        const char* shown;
    };
    const Typed typed[] = {
        {"a decimal comma", "0,5", false, 150, "+0,50EV"},
        {"the keypad's point", "0.7", true, 210, "+0,70EV"},
    };
    for (const auto& [format, name] : {std::pair{xpfixtures::RawFormat::Vzk, "exposure.VZK"},
                                       std::pair{xpfixtures::RawFormat::Qm2, "exposure.QM2"},
                                       std::pair{xpfixtures::RawFormat::Qmt, "exposure.QMT"}}) {
        SCOPED_TRACE(name);
        QuintaraDoc* document = OpenLoaded(WriteRaw(name, 240, 160, format));
        ASSERT_NE(document, nullptr);
        BfViewDevelopment& view = View();
        ASSERT_TRUE(WaitFor([&] { return view.document().get() == document->document().get(); }));
        DevelopmentEditBox* box = PaletteBox(CMainFrame::kExposure, DlgDevelopmentExposure::kBox);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(WaitFor([&] { return box->text() == QStringLiteral("+0,00EV"); })) << box->text().toStdString();
        auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
        ASSERT_NE(child, nullptr);
        QuintaraView& pane = *child->rightView();
        ASSERT_TRUE(WaitFor([&] { return Developed(pane); }));
        double grey = MeanGrey(pane);

        // Each entry develops the picture anew, brighter.
        auto expectApplied = [&](int32_t applied, const char* shown) {
            EXPECT_TRUE(WaitFor([&] { return view.getExposure() == applied; })) << view.getExposure();
            EXPECT_TRUE(WaitFor([&] { return box->text() == QString::fromUtf8(shown); }))
                << box->text().toStdString();
            EXPECT_TRUE(WaitFor([&] { return Developed(pane) && MeanGrey(pane) > grey + 0.5; }))
                << "the picture developed anew, brighter than " << grey;
            grey = MeanGrey(pane);
        };
        for (const Typed& t : typed) {
            SCOPED_TRACE(t.name);
            xptest::typeInto(box, QString::fromUtf8(t.keys), t.keypad ? Qt::Key_Enter : Qt::Key_Return,
                     t.keypad ? Qt::KeypadModifier : Qt::NoModifier);
            expectApplied(t.applied, t.shown);
        }
        // "+0,70EV" edited to "+0,80EV": the 7 before the unit replaced.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, box);
        QTest::keyClick(focus, Qt::Key_End);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(focus, Qt::Key_Left);
        QTest::keyClick(focus, Qt::Key_Backspace);
        EXPECT_EQ(box->text(), QStringLiteral("+0,0EV"));
        QTest::keyClick(focus, Qt::Key_8);
        EXPECT_EQ(box->text(), QStringLiteral("+0,80EV"));
        QTest::keyClick(focus, Qt::Key_Return);
        expectApplied(240, "+0,80EV");

        // Undone from the menu: the box shows the earlier value in German.
        ASSERT_TRUE(RunMenuItem(uiIdEditUndo));
        EXPECT_TRUE(WaitFor([&] { return view.getExposure() == 210 && box->text() == QStringLiteral("+0,70EV"); }))
            << box->text().toStdString();
    }

    // Every other box of numbers reads back what it shows, in German and in
    // a language with digits of its own. A colour temperature is also read
    // as a photographer writes it, grouped.
    for (const bool arabic : {false, true}) {
        const xptest::ScopedLocale language(arabic ? xptest::arabicLocale() : xptest::germanLocale());
        SCOPED_TRACE(arabic ? "Arabic" : "German");
        NumberBox contrast = DevelopmentBox("contrast", CMainFrame::kContrast, DlgDevelopmentContrast::kBox,
                                            &BfViewDevelopment::setContrast, &BfViewDevelopment::getContrast);
        xptest::expectEachReadsBack(contrast,
                                    {{-100, "-100", "\u061c-\u0661\u0660\u0660"}, {35, "35", "\u0663\u0665"}}, arabic);

        NumberBox temperature = DevelopmentBox(
            "colour temperature", CMainFrame::kWhiteBalance, DlgDevelopmentWhiteBalance::kTemperatureBox,
            &BfViewDevelopment::setColorTemperature, &BfViewDevelopment::getColorTemperature);
        xptest::expectEachReadsBack(temperature, {{5500, "5500K", "\u0665\u0665\u0660\u0660K"}}, arabic);
        if (!arabic) {
            xptest::typeInto(temperature.widget, QStringLiteral("6.500K"));
            EXPECT_TRUE(WaitFor([&] { return temperature.held() == 6500 && temperature.shown() == "6500K"; }))
                << temperature.shown().toStdString();
        }

        NumberBox rendering = DevelopmentBox("colour rendering", CMainFrame::kWhiteBalance,
                                             DlgDevelopmentWhiteBalance::kRenderingBox,
                                             &BfViewDevelopment::setColorRendering,
                                             &BfViewDevelopment::getColorRendering);
        xptest::expectEachReadsBack(rendering, {{-40, "-40", "\u061c-\u0664\u0660"}}, arabic);

        // The shift is the presets' own.
        View().setWhiteBalancePreset(4);
        NumberBox shift = DevelopmentBox("temperature shift", CMainFrame::kWhiteBalance,
                                         DlgDevelopmentWhiteBalance::kShiftBox,
                                         &BfViewDevelopment::setTemperatureAdjust,
                                         &BfViewDevelopment::getTemperatureAdjust);
        ASSERT_TRUE(WaitFor([&] { return shift.widget && shift.widget->isEnabled(); }));
        xptest::expectEachReadsBack(
            shift, {{250, "+250K", "\u061c+\u0662\u0665\u0660K"}, {-500, "-500K", "\u061c-\u0665\u0660\u0660K"}}, arabic);

        // The strengths: shown 0..100 for -100..100, with "custom" chosen.
        DevelopmentEditBox* gainBox = PaletteBox(CMainFrame::kNoiseReduction, kNrGainBox);
        auto* nr = dynamic_cast<DevelopmentPaletteBar*>(frame->palette(CMainFrame::kNoiseReduction));
        ASSERT_NE(nr, nullptr);
        if (auto* custom = qobject_cast<QAbstractButton*>(nr->control(StrengthPaletteBar::kCustom)))
            custom->click();
        ASSERT_TRUE(WaitFor([&] { return gainBox && gainBox->isEnabled(); }));
        NumberBox gain = DevelopmentBox("noise reduction", CMainFrame::kNoiseReduction, kNrGainBox,
                                        &BfViewDevelopment::setNrGain, &BfViewDevelopment::getNrGain);
        xptest::expectEachReadsBack(gain, {{40, "70", "\u0667\u0660"}}, arabic);

        // The preferences' transparencies, reached from the menu.
        bfApplication()->getConfiguration()->setUseTransparentPalette(true);
        bool preferences = false;
        xptest::whenModal([&](QWidget& modal) {
            auto* sheet = dynamic_cast<DlgSettings*>(&modal);
            ASSERT_NE(sheet, nullptr);
            preferences = true;
            auto* tabs = sheet->findChild<QTabBar*>();
            ASSERT_NE(tabs, nullptr);
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(kPreferencesPalettePage).center());
            DlgToolPalette& page = sheet->palettePage();
            for (const auto& [name, slider, edit] :
                 {std::tuple{"active transparency", DlgToolPalette::kIdActiveSlider, DlgToolPalette::kIdActiveEdit},
                  std::tuple{"inactive transparency", DlgToolPalette::kIdInactiveSlider,
                             DlgToolPalette::kIdInactiveEdit}}) {
                auto* s = page.control<QSlider>(slider);
                auto* e = page.control<QLineEdit>(edit);
                ASSERT_TRUE(s && e);
                const NumberBox box{name, e, [s](int32_t value) { s->setValue(value); }, [s] { return s->value(); },
                                    [e] { return e->text(); }, Qt::Key_Tab};
                xptest::expectEachReadsBack(box, {{35, "35%", "\u0663\u0665%"}}, arabic);
            }
            sheet->executeCommand(uiIdCancel);
        });
        ASSERT_TRUE(RunMenuItem(kCmdPreferences));
        EXPECT_TRUE(preferences);

        // The print dialog's copies, reached from the menu.
        bool printed = false;
        xptest::whenModal([&](QWidget& modal) {
            auto* dialog = dynamic_cast<DlgPrintPreview*>(&modal);
            ASSERT_NE(dialog, nullptr);
            printed = true;
            ASSERT_TRUE(WaitFor([&] { return dialog->control<QComboBox>(dialog->ids().printers)->count() > 0; }));
            xptest::expectCopiesReadBack(*dialog, arabic);
            dialog->endDialog(2);
        });
        ASSERT_TRUE(RunMenuItem(uiIdFilePrint));
        EXPECT_TRUE(printed);
    }
}

} // namespace locale_numbers_test
