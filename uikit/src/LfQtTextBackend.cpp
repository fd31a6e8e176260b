/*
 * Measures, shortens and draws text with Qt fonts behind LfTextFont handles. The application font
 * taken at construction is the pattern for created fonts and the fallback for a handle that is
 * null or not a QtFont. Construction reads the font and the primary screen, so a QGuiApplication
 * must exist first.
 */
#include "uikit/LfQtTextBackend.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "ui/UiString.h"

namespace {

class QtFont final : public LfTextFont {
public:
    explicit QtFont(const QFont& font)
        : font(font)
        , metrics(font)
    {
    }
    QFont font;
    QFontMetrics metrics;
};

const QtFont* qtFont(const LfTextFont* font)
{
    return dynamic_cast<const QtFont*>(font);
}

} // namespace

LfQtTextBackend::LfQtTextBackend()
    : m_template(QGuiApplication::font())
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // A value that truncates to 0 leaves m_dpiY as it was.
        const int32_t dpi = static_cast<int32_t>(screen->logicalDotsPerInchY());
        if (dpi > 0)
            m_dpiY = dpi;
    }
}

XpString LfQtTextBackend::defaultFace()
{
    return uiFromQString(QFontInfo(m_template).family());
}

bool LfQtTextBackend::hasFace(const XpString& face)
{
    if (face.IsEmpty())
        return false;
    QFont probe(m_template);
    probe.setFamilies({uiToQString(face)});
    // Qt silently substitutes a missing family, so the family it settled on is compared with the
    // one asked for.
    return QFontInfo(probe).family() == uiToQString(face);
}

XpSharedPtr<LfTextFont> LfQtTextBackend::createFont(const XpString& face, int32_t pixelSize)
{
    if (pixelSize <= 0)
        return XpSharedPtr<LfTextFont>();
    QFont font(m_template);
    font.setFamilies({uiToQString(face)});
    font.setPixelSize(pixelSize);
    return XpSharedPtr<LfTextFont>(new QtFont(font));
}

QFont LfQtTextBackend::qfont(const LfTextFont* font) const
{
    const QtFont* own = qtFont(font);
    return own ? own->font : m_template;
}

XpSize LfQtTextBackend::measure(const LfTextFont* font, const XpString& text)
{
    const QtFont* own = qtFont(font);
    const QFontMetrics metrics = own ? own->metrics : QFontMetrics(m_template);
    return XpSize(metrics.horizontalAdvance(uiToQString(text)), metrics.height());
}

XpString LfQtTextBackend::shorten(const LfTextFont* font, const XpString& text, int32_t width)
{
    const QtFont* own = qtFont(font);
    const QFontMetrics metrics = own ? own->metrics : QFontMetrics(m_template);
    return uiFromQString(metrics.elidedText(uiToQString(text), Qt::ElideRight, width < 0 ? 0 : width));
}

void LfQtTextBackend::draw(QPainter& painter, const LfTextFont* font, int32_t x, int32_t y, const XpRect* clip,
                           const XpString& text, const XpColor& color)
{
    painter.save();
    const QFont drawn = qfont(font);
    painter.setFont(drawn);
    // Masked because QColor accepts components from 0 to 255 only.
    painter.setPen(QColor(color.GetRed() & 0xFF, color.GetGreen() & 0xFF, color.GetBlue() & 0xFF));
    // Intersecting can narrow the clip the caller set, but not widen it.
    if (clip)
        painter.setClipRect(QRect(clip->left, clip->top, clip->Width(), clip->Height()), Qt::IntersectClip);
    // Metrics for the painter's device, as its resolution may differ from the screen's. y is the
    // top of the line and drawText wants the baseline: 10 with an ascent of 12 gives 22.
    const QFontMetrics metrics(drawn, painter.device());
    painter.drawText(QPoint(x, y + metrics.ascent()), uiToQString(text));
    painter.restore();
}
