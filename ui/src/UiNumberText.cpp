#include "ui/UiNumberText.h"

#include <cmath>
#include <string>

#include <QLocale>
#include <QString>

#include "base/XpIniText.h"
#include "base/XpThread.h"
#include "ui/UiString.h"

namespace {

constexpr char16_t kMinusSign = 0x2212;

bool isDecimalDigit(QChar c) { return c.category() == QChar::Number_DecimalDigit; }

bool isDigitAt(const QString& text, qsizetype i) { return i < text.size() && isDecimalDigit(text[i]); }

// The length of the locale's group separator at i (a blank of any width
// where the locale's is one, since a blank is what people type), 0 when
// there is none.
qsizetype groupSeparatorAt(const QString& text, qsizetype i, const QString& separator)
{
    if (separator.isEmpty() || i >= text.size())
        return 0;
    if (QStringView(text).mid(i).startsWith(separator))
        return separator.size();
    const bool blank = separator.size() == 1 && separator[0].isSpace();
    return blank && text[i].isSpace() ? 1 : 0;
}

// The text in the C library's form: the locale's decimal mark, a point and
// a comma as '.', its signs and U+2212 as '-' and '+', its digits as ASCII
// digits; other characters stay (the C readers stop at them). With
// grouping, a group separator between a digit and exactly three more is
// left out first.
std::u16string cForm(const XpString& typed, bool grouping)
{
    const QString text = uiToQString(typed);
    const QLocale locale;
    const QString decimalPoint = locale.decimalPoint();
    const QString negative = locale.negativeSign();
    const QString positive = locale.positiveSign();
    const QString group = locale.groupSeparator();
    std::u16string form;
    form.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const QStringView rest = QStringView(text).mid(i);
        if (grouping && !form.empty() && form.back() >= u'0' && form.back() <= u'9') {
            const qsizetype g = groupSeparatorAt(text, i, group);
            if (g > 0 && isDigitAt(text, i + g) && isDigitAt(text, i + g + 1) && isDigitAt(text, i + g + 2) &&
                !isDigitAt(text, i + g + 3)) {
                i += g;
                continue;
            }
        }
        if (!decimalPoint.isEmpty() && rest.startsWith(decimalPoint)) {
            form.push_back(u'.');
            i += decimalPoint.size();
        } else if (text[i] == QLatin1Char('.') || text[i] == QLatin1Char(',')) {
            form.push_back(u'.');
            ++i;
        } else if (!negative.isEmpty() && rest.startsWith(negative)) {
            form.push_back(u'-');
            i += negative.size();
        } else if (!positive.isEmpty() && rest.startsWith(positive)) {
            form.push_back(u'+');
            i += positive.size();
        } else if (text[i].unicode() == kMinusSign) {
            form.push_back(u'-');
            ++i;
        } else if (isDecimalDigit(text[i])) {
            form.push_back(char16_t(u'0' + text[i].digitValue()));
            ++i;
        } else {
            form.push_back(text[i].unicode());
            ++i;
        }
    }
    return form;
}

} // namespace

XpString uiNumberText(double value, int32_t decimals, bool plusSign)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const bool negative = std::signbit(value) && !std::isnan(value);
    QString text = negative ? locale.negativeSign() : plusSign ? locale.positiveSign() : QString();
    {
        XpFpuRoundingGuard nearest;
        text += locale.toString(std::fabs(value), 'f', decimals < 0 ? 0 : decimals);
    }
    return uiFromQString(text);
}

double uiDecimalOfText(const XpString& text)
{
    return XpIniText::ParseReal(XpString(cForm(text, false)).ToUtf8());
}

int32_t uiWholeNumberOfText(const XpString& text)
{
    return XpIniText::ParseInt32(cForm(text, true));
}
