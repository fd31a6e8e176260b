#pragma once
// Pictures a test renders for a person to look at: written only when
// XP_RENDER_DIR names a folder, so that test runs leave nothing behind.

#include <cstdlib>

#include <QString>

template <class Picture>
void xpSaveTestRender(const Picture& picture, const QString& name)
{
    if (const char* folder = std::getenv("XP_RENDER_DIR"))
        picture.save(QString::fromUtf8(folder) + QLatin1Char('/') + name);
}
