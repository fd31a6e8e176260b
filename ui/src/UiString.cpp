#include "ui/UiString.h"

#include "framework/BfApplicationServices.h"

QString uiText(const XpString& keyPath)
{
    return uiToQString(bfGetString(keyPath));
}

QString uiMenuLabel(const QString& text)
{
    QString label;
    label.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        label += c;
        if (c != QLatin1Char('&'))
            continue;
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            label += text[++i];
            continue;
        }
        if (i + 1 == text.size() || text[i + 1].isSpace())
            label += QLatin1Char('&');
    }
    return label;
}

XpString uiMenuLiteral(const XpString& text)
{
    XpString shown = text;
    shown.Replace(u"&", u"&&");
    return shown;
}
