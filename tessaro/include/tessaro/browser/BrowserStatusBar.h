#pragma once
// The status bar of the converter's file browser: the number of files at
// the left, and the tile-size slider between a small and a large picture at
// the right. The slider's value is the view's tile size; each view mode has
// its own range and remembers its own position, read from the browser
// settings at construction and stored back when the bar goes away.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QPixmap>
#include <QString>
#include <QWidget>

class DirectSliderCtrl;

namespace tessaro_browser {

class BbCoreSettings;
class BbUIView;

class BrowserStatusBar : public QWidget {
public:
    struct Range {
        int32_t minimum;
        int32_t maximum;
        int32_t medium;
    };
    // The slider's range per view mode (0 thumbnails, 1 information, 2 details).
    static Range range(int32_t mode);

    // Positions from `settings` (the process's browser settings unless given).
    explicit BrowserStatusBar(QWidget* parent = nullptr, BbCoreSettings* settings = nullptr);
    // Stores the positions of all three modes.
    ~BrowserStatusBar() override;

    void setView(BbUIView* view) { m_view = view; }

    int32_t sliderPos() const;
    // Clamped to the current mode's range; the view's tiles follow.
    void setSliderPos(int32_t position);
    int32_t mode() const { return m_mode; }
    // Remembers the current mode's position and shows the mode's range and
    // position; modes above 2 are ignored.
    void setMode(int32_t mode);
    // The position remembered for a mode (the slider's for the current one).
    int32_t position(int32_t mode) const;

    void setText(const QString& text);
    QString text() const { return m_text; }

    DirectSliderCtrl* slider() const { return m_slider; }
    // Stores the positions of the three modes in the settings.
    void storePositions();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyRange();
    void onSliderMoved(int value);

    DirectSliderCtrl* m_slider;
    BbUIView* m_view = nullptr;
    BbCoreSettings* m_settings;
    int32_t m_mode = 1;
    int32_t m_positions[3];
    QPixmap m_smallIcon;
    QPixmap m_largeIcon;
    QString m_text;
    bool m_stored = false;
};

} // namespace tessaro_browser
