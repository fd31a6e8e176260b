// The numbers of the value boxes in the user's language: what is shown
// reads back in every language, with the box's unit and sign around it, and
// what people type (a comma or a point, grouping in whole numbers, the
// locale's own digits and signs) reads as they mean it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QLocale>

#include "XpTestNumberBoxes.h"
#include "ui/UiNumberText.h"
#include "ui/UiString.h"

namespace ui_number_text_test {

namespace {

XpString text(const char* utf8) { return XpString::FromUtf8(utf8); }

const QLocale kLocales[] = {
    QLocale::c(),
    QLocale(QLocale::English, QLocale::UnitedStates),
    QLocale(QLocale::German, QLocale::Germany),
    QLocale(QLocale::French, QLocale::France),          // a narrow no-break space groups
    QLocale(QLocale::Swedish, QLocale::Sweden),         // U+2212 is the minus
    QLocale(QLocale::German, QLocale::Switzerland),     // a point is the mark, an apostrophe groups
    QLocale(QLocale::Arabic, QLocale::Egypt),           // digits and marks of its own
};

TEST(UiNumberText, WhatIsShownReadsBackInEveryLanguage)
{
    for (const QLocale& locale : kLocales) {
        const xptest::ScopedLocale language(locale);
        SCOPED_TRACE(locale.name().toStdString());
        for (const double value : {-2.0, -1.5, -0.25, 0.0, 0.5, 0.7, 0.8, 1.25, 2.0}) {
            const XpString shown = uiNumberText(value, 2, true) + u"EV";
            EXPECT_DOUBLE_EQ(uiDecimalOfText(shown), value) << shown.ToUtf8();
        }
        for (const int32_t value : {-500, -1, 0, 35, 999, 2100, 5500, 9999, 123456}) {
            const XpString kelvin = uiNumberText(value) + u"K";
            EXPECT_EQ(uiWholeNumberOfText(kelvin), value) << kelvin.ToUtf8();
            const XpString shift = uiNumberText(value, 0, true) + u"K";
            EXPECT_EQ(uiWholeNumberOfText(shift), value) << shift.ToUtf8();
            EXPECT_EQ(uiWholeNumberOfText(uiNumberText(value) + u"%"), value);
        }
    }
}

TEST(UiNumberText, ShownAsTheLanguageWritesWithoutGrouping)
{
    struct Shown {
        QLocale locale;
        double value;
        int32_t decimals;
        bool plus;
        const char* text;
    };
    const Shown shown[] = {
        {QLocale::c(), 0.7, 2, true, "+0.70"},
        {QLocale::c(), -1.5, 2, true, "-1.50"},
        {QLocale(QLocale::German, QLocale::Germany), 0.7, 2, true, "+0,70"},
        {QLocale(QLocale::German, QLocale::Germany), 0.0, 2, true, "+0,00"},
        // printf's "%+.2f": a small negative keeps its sign.
        {QLocale(QLocale::German, QLocale::Germany), -0.0034, 2, true, "-0,00"},
        {QLocale(QLocale::German, QLocale::Germany), 0.005001, 2, false, "0,01"},
        {QLocale(QLocale::German, QLocale::Germany), 5500, 0, false, "5500"},
        {QLocale(QLocale::German, QLocale::Germany), 250, 0, true, "+250"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 12345, 0, false, "12345"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), -1.5, 2, true, "\u22121,50"},
        {QLocale(QLocale::Arabic, QLocale::Egypt), 0.7, 2, false, "\u0660\u066b\u0667\u0660"},
    };
    for (const Shown& s : shown) {
        const xptest::ScopedLocale language(s.locale);
        EXPECT_EQ(uiNumberText(s.value, s.decimals, s.plus).ToUtf8(), std::string(s.text))
            << s.locale.name().toStdString() << " " << s.value;
    }
}

TEST(UiNumberText, TypedNumbersReadAsAPhotographerMeansThem)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale french(QLocale::French, QLocale::France);
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    // Read as a box of decimals (exposure) or of whole numbers (a colour
    // temperature, copies).
    enum Box { kDecimals, kWhole };
    struct Typed {
        QLocale locale;
        Box box;
        const char* typed;
        double value;
    };
    const Typed typed[] = {
        {german, kDecimals, "0,5", 0.5},
        {german, kDecimals, "0.7", 0.7}, // the keypad's point
        {german, kDecimals, "+0,80EV", 0.8},
        {german, kDecimals, " -0,25x", -0.25},
        {german, kDecimals, "1.000", 1.0}, // a small value: the point is its mark
        {german, kDecimals, ",5", 0.5},
        {german, kDecimals, "abc", 0.0},
        {german, kDecimals, "", 0.0},
        {english, kDecimals, "0.5", 0.5},
        {english, kDecimals, "0,5", 0.5}, // a keypad typing commas
        {english, kDecimals, "1,000", 1.0},
        {QLocale::c(), kDecimals, "0,5", 0.5},
        {arabic, kDecimals, "\u0660\u066b\u0665", 0.5},
        {arabic, kDecimals, "0.5", 0.5},
        {arabic, kDecimals, "\u061c-\u0661", -1.0},
        {QLocale(QLocale::Swedish, QLocale::Sweden), kDecimals, "\u22120,25", -0.25},
        {german, kWhole, "5.500K", 5500},
        {german, kWhole, "5500K", 5500},
        {german, kWhole, "-1.000", -1000},
        {german, kWhole, "5,5", 5},
        {german, kWhole, "1.5", 1}, // no group of three: a decimal mark, which ends it
        {german, kWhole, "12.3456", 12},
        {german, kWhole, "35%", 35},
        {german, kWhole, "+250K", 250},
        {german, kWhole, "5,500", 5}, // the English grouping is not German
        {english, kWhole, "5,500K", 5500},
        {english, kWhole, "5.500K", 5},
        {french, kWhole, "5 500K", 5500},      // the blank people type
        {french, kWhole, "5\u202f500K", 5500}, // the narrow one the locale writes
        {QLocale(QLocale::German, QLocale::Switzerland), kWhole, "5\u2019500", 5500},
        {arabic, kWhole, "\u0665\u0665\u0660\u0660", 5500},
        {german, kWhole, "x5", 0},
        {german, kWhole, "99999999999", double(std::numeric_limits<int32_t>::max())},
    };
    for (const Typed& t : typed) {
        const xptest::ScopedLocale language(t.locale);
        const XpString typedText = text(t.typed);
        const double read = t.box == kWhole ? double(uiWholeNumberOfText(typedText)) : uiDecimalOfText(typedText);
        EXPECT_DOUBLE_EQ(read, t.value) << t.locale.name().toStdString() << " " << t.typed;
    }
}

TEST(UiNumberText, TheCReadersFormsStay)
{
    // What the C library reads beyond digits reads as before in any
    // language: infinity is large, "nan" is for the box to refuse.
    const xptest::ScopedLocale language(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(std::isinf(uiDecimalOfText(text("inf"))));
    EXPECT_TRUE(std::isnan(uiDecimalOfText(text("nan"))));
    EXPECT_DOUBLE_EQ(uiDecimalOfText(text("-1e9")), -1e9);
    EXPECT_DOUBLE_EQ(uiDecimalOfText(text("2,5e1")), 25.0);
    EXPECT_EQ(uiWholeNumberOfText(text("inf")), 0);
}

} // namespace

} // namespace ui_number_text_test
