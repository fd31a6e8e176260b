#pragma once
// The text manager's backend on Qt: the application font is the template
// (its family is the default face), a face is accepted only when the font
// database resolves it to exactly that family, one QFont per pixel size,
// measuring with QFontMetrics (horizontal advance, line height), shortening
// with an elided text at the right, and drawing with the caller's painter.
//
// Made on the user-interface thread (it reads the application font and the
// primary screen); measuring and drawing into a painter over an image may
// then run on any thread.

#include "uikit/LfTextManager.h"

#include <QFont>

class LfQtTextBackend final : public LfTextBackend {
public:
    LfQtTextBackend();

    int32_t logicalDpiY() override { return m_dpiY; }
    XpString defaultFace() override;
    bool hasFace(const XpString& face) override;
    XpSharedPtr<LfTextFont> createFont(const XpString& face, int32_t pixelSize) override;
    XpSize measure(const LfTextFont* font, const XpString& text) override;
    XpString shorten(const LfTextFont* font, const XpString& text, int32_t width) override;
    void draw(QPainter& painter, const LfTextFont* font, int32_t x, int32_t y, const XpRect* clip,
              const XpString& text, const XpColor& color) override;

    // The QFont behind a font of this backend (the template for null).
    QFont qfont(const LfTextFont* font) const;

private:
    QFont m_template;
    int32_t m_dpiY = 96;
};
