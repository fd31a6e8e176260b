#pragma once
// ViewImageStatusBar: the status bar at the bottom of an image window. At
// its left a zoom box (fixed factors, and an editable field for a typed
// percentage), then the pixel readout under the mouse, the document's
// colour space, and a progress bar shown only while work on the document
// runs.
//
// The zoom box's items carry their factor as numerator << 16 | denominator.
// Choosing one, or typing a percentage and Enter, asks the document
// controller to zoom the document of the frame that holds the bar about the
// centre of its visible area. The shown value follows the controller's
// answer (setZoom), since the controller may hold the factor to its range.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <functional>

#include <QStatusBar>

#include "base/XpString.h"

class BfPixelInformation;
class QComboBox;
class QLabel;
class QProgressBar;
class QuintaraDoc;

class ViewImageStatusBar : public QStatusBar {
public:
    static constexpr int32_t kIdProgress = 1;
    static constexpr int32_t kIdZoomBox = 1001;
    static constexpr int32_t kZoomItemCount = 10;

    explicit ViewImageStatusBar(QWidget* parent = nullptr);

    // Pane 1: the readout's values and position, or the invalid text.
    void setPixelInformation(const BfPixelInformation& information);
    // Pane 2: the name of the colour space (empty for an unknown number).
    void setColorSpace(int32_t colorSpace);
    // Pane 2: the colour space as the picture's information names it
    // (BfImageInformation::colorSpaceName).
    void setColorSpaceText(const XpString& name);
    // 100 hides the progress bar; anything else shows it at that position.
    void setProgress(int32_t percent);
    void hideProgress();
    // Shows the factor in the zoom field as a whole percentage.
    void setZoom(double factor);

    // The document zoom requests go to. By default that of the first
    // ancestor that is a frame (its active document); tests may set their
    // own.
    void setDocumentSource(std::function<QuintaraDoc*()> source) { m_documentSource = std::move(source); }

    QComboBox* zoomBox() const { return m_zoomBox; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* pane(int32_t index) const;
    // Where each of the four panes ends, in the bar's coordinates (the last
    // one at the bar's end).
    int32_t paneEnd(int32_t index) const { return m_paneEnds[index]; }

    // The text of a zoom factor: its percentage rounded to nearest.
    static XpString zoomText(double factor);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QuintaraDoc* targetDocument() const;
    void onZoomChosen(int index);
    void onZoomEntered();
    void layoutChildren();

    QProgressBar* m_progress = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLabel* m_panes[4] = {};
    int32_t m_paneEnds[4] = {100, 100, 100, 100};
    XpString m_validText;
    XpString m_invalidText;
    std::function<QuintaraDoc*()> m_documentSource;
};
