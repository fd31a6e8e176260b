#pragma once
// Boxes of numbers in the user's language, as the window tests of both
// programs drive them: the language set for a scope, text typed into a box
// as a person types it, and the check that a box reads back what it shows.
//
// The language is Qt's default locale, which the programs take from LANG
// (ui/UiNumberText.h); Qt brings its own locale data, so a test in German
// needs no locale of the C library installed on the machine. The window
// tests' main pins "C"; a ScopedLocale puts back what was there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLocale>
#include <QSpinBox>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "XpTestWait.h"
#include "ui/DlgPrintPreview.h"

namespace xptest {

class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_saved); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale m_saved;
};

// A language with a decimal comma, and one with digits, marks and signs
// of its own.
inline QLocale germanLocale() { return QLocale(QLocale::German, QLocale::Germany); }
inline QLocale arabicLocale() { return QLocale(QLocale::Arabic, QLocale::Egypt); }

// The box clicked into, its text chosen whole and replaced by the keys,
// sent to the widget that has the focus then, and the key that ends the
// entry; the modifiers go with the keys and that key (the keypad's).
inline void typeInto(QWidget* box, const QString& keys, int end = Qt::Key_Return,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible() && box->isEnabled());
    box->window()->activateWindow();
    ASSERT_TRUE(serveUntil([box] { return box->window()->isActiveWindow(); }));
    QTest::mouseClick(box, Qt::LeftButton);
    // A spin box keeps the focus for its line.
    ASSERT_TRUE(serveUntil([box] {
        QWidget* focus = QApplication::focusWidget();
        return focus == box || (focus && box->isAncestorOf(focus)) ||
               (qobject_cast<QAbstractSpinBox*>(focus) && focus->isAncestorOf(box));
    }));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    // Characters outside Latin-1 too (QTest::keyClicks drops them).
    for (const QChar c : keys)
        QTest::sendKeyEvent(QTest::Click, focus, Qt::Key(c.toUpper().unicode()), QString(c), modifiers);
    QTest::keyClick(focus, Qt::Key(end), modifiers);
}

// One box of numbers: what is clicked into, how the program is made to show
// a value in it, the value it holds and the text it shows, and the key that
// ends an entry there (Enter in a palette; Tab in a dialog, where Enter
// presses the default button).
struct NumberBox {
    std::string name;
    QWidget* widget = nullptr;
    std::function<void(int32_t)> show;
    std::function<int32_t()> held;
    std::function<QString()> shown;
    int end = Qt::Key_Return;
};

// A value and its text in German and in Arabic.
struct ShownNumber {
    int32_t value;
    const char* german;
    const char* arabic;
};

// The box shows the value as the text; typed back after another number
// (once the box shows that one), the text gives the value again.
inline void expectReadsBackWhatItShows(const NumberBox& box, int32_t value, const QString& text)
{
    SCOPED_TRACE(box.name + " " + text.toStdString());
    box.show(value);
    ASSERT_TRUE(serveUntil([&] { return box.held() == value && box.shown() == text; }))
        << "holds " << box.held() << ", shows " << box.shown().toStdString();
    typeInto(box.widget, QStringLiteral("0"), box.end);
    ASSERT_TRUE(serveUntil([&] { return box.held() != value && box.shown() != text; }))
        << "holds " << box.held() << ", shows " << box.shown().toStdString();
    typeInto(box.widget, text, box.end);
    EXPECT_TRUE(serveUntil([&] { return box.held() == value && box.shown() == text; }))
        << "holds " << box.held() << ", shows " << box.shown().toStdString();
}

inline void expectEachReadsBack(const NumberBox& box, const std::vector<ShownNumber>& values, bool arabic)
{
    for (const ShownNumber& s : values)
        expectReadsBackWhatItShows(box, s.value, QString::fromUtf8(arabic ? s.arabic : s.german));
}

// The copies of a print dialog, shown through the spin box's arrows.
inline NumberBox copiesBox(DlgPrintPreview& dialog)
{
    auto* spin = dialog.control<QSpinBox>(dialog.ids().copies);
    return {"copies", spin, [spin, &dialog](int32_t value) { spin->stepBy(value - dialog.copies()); },
            [&dialog] { return dialog.copies(); }, [spin] { return spin ? spin->text() : QString(); }, Qt::Key_Tab};
}

// The copies of the dialog read back what they show, in German and in
// Arabic's digits: a few and many.
inline void expectCopiesReadBack(DlgPrintPreview& dialog, bool arabic)
{
    expectEachReadsBack(copiesBox(dialog),
                        {{12, "12", "\u0661\u0662"}, {2025, "2025", "\u0662\u0660\u0662\u0665"}}, arabic);
}

} // namespace xptest
