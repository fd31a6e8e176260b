/*
 * Shows an image view's zoom, pixel readout, colour space name and progress in four sunken panes
 * laid out by hand, with an editable zoom box lying over the first pane and a progress bar over
 * the last. Texts and numbers come in through the setters. The zoom box works the other way: a
 * list choice or an Enter key becomes a factor, which goes to the document controller for the
 * document that targetDocument finds. Writing the zoom text from code starts no zoom, so the two
 * directions do not feed each other.
 */
#include "tessaro/document/ViewImageStatusBar.h"

#include <algorithm>
#include <cstdlib>

#include <QComboBox>
#include <QEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "base/XpThread.h"
#include "framework/BfApplication.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/convert/BfPixelInformation.h"
#include "tessaro/document/QuintaraDoc.h"
#include "ui/UiFrame.h"
#include "ui/UiString.h"

namespace {

// One entry of the zoom list. The second character of format decides whether value is passed as an
// integer or as a double, so the two must agree. The fraction is what the zoom really uses; both
// parts must fit into 16 bits, as they are packed into one number.
struct ZoomItem {
    const char16_t* format;
    double value;
    int32_t numerator;
    int32_t denominator;
};

// The fixed factors of the zoom box; the percentages below 100 are
// fractions and are printed rounded, the larger ones are whole.
const ZoomItem kZoomItems[ViewImageStatusBar::kZoomItemCount] = {
    {u"%.0lf%%", 12.5, 1, 8},       {u"%.0lf%%", 100.0 / 6, 1, 6}, {u"%.0lf%%", 100.0 / 5, 1, 5},
    {u"%.0lf%%", 100.0 / 4, 1, 4},  {u"%.0lf%%", 100.0 / 3, 1, 3}, {u"%.0lf%%", 100.0 / 2, 1, 2},
    {u"%.0lf%%", 100.0 / 1, 1, 1},  {u"%d%%", 200, 2, 1},          {u"%d%%", 300, 3, 1},
    {u"%d%%", 400, 4, 1},
};

constexpr int32_t kZoomBoxWidth = 100;
// Counted from the bar's right edge: the progress bar starts 200 pixels in and is 170 wide, which
// leaves 30 pixels free beside it.
constexpr int32_t kProgressFromRight = 200;
constexpr int32_t kProgressWidth = 170;
constexpr int32_t kReadoutFromRight = 350;

}  // namespace

ViewImageStatusBar::ViewImageStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    m_validText = bfGetString(u"Strings/PixelInformation/Valid");
    m_invalidText = bfGetString(u"Strings/PixelInformation/Invalid");

    for (QLabel*& pane : m_panes) {
        pane = new QLabel(this);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setContentsMargins(4, 0, 4, 0);
    }

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QString::number(kIdProgress));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFocusPolicy(Qt::TabFocus);
    m_progress->hide();

    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QString::number(kIdZoomBox));
    m_zoomBox->setEditable(true);
    m_zoomBox->setInsertPolicy(QComboBox::NoInsert);
    m_zoomBox->setFont(font());
    // The validator governs typing but not setEditText, so a text such as "17%" can stand in the
    // field although it would not pass. QLineEdit withholds returnPressed for such a text, which
    // is why Enter is taken from the key events instead.
    m_zoomBox->lineEdit()->setValidator(new QIntValidator(0, 999999, m_zoomBox->lineEdit()));
    // The field takes what is typed as typed: completed inline from the
    // items, "4" would read "400%".
    m_zoomBox->setCompleter(nullptr);
    // The box is its field's focus proxy: the keys typed go to the box,
    // which hands them on to the field without its event filters. A field
    // given keys directly sees them itself.
    m_zoomBox->installEventFilter(this);
    m_zoomBox->lineEdit()->installEventFilter(this);
    for (const ZoomItem& item : kZoomItems) {
        XpFpuRoundingGuard nearest;
        XpString text;
        if (item.format[1] == u'd')
            text.Format(item.format, int32_t(item.value));
        else
            text.Format(item.format, item.value);
        // The fraction travels as item data, numerator in the high half: 1/8 becomes 0x00010008
        // and 2/1 becomes 0x00020001.
        m_zoomBox->addItem(uiToQString(text), (item.numerator << 16) | item.denominator);
    }
    // Adding the first item to an empty combo box selects it; this returns the box to no selection
    // and no text until a zoom is set.
    m_zoomBox->setCurrentIndex(-1);
    m_zoomBox->setEditText(QString());
    // QComboBox emits activated for a choice by the user and not for a change made by code.
    connect(m_zoomBox, qOverload<int>(&QComboBox::activated), this, [this](int index) { onZoomChosen(index); });
    layoutChildren();
}

QLabel* ViewImageStatusBar::pane(int32_t index) const
{
    return index >= 0 && index < 4 ? m_panes[index] : nullptr;
}

XpString ViewImageStatusBar::zoomText(double factor)
{
    XpFpuRoundingGuard nearest;
    XpString text;
    text.Format(u"%.0lf%%", factor * 100.0);
    return text;
}

void ViewImageStatusBar::setPixelInformation(const BfPixelInformation& information)
{
    if (!information.isValid()) {
        m_panes[1]->setText(uiToQString(m_invalidText));
        return;
    }
    XpString text;
    // The format text is a resource and must take six integers in this order. The shift drops the
    // low eight bits of each 16-bit value, so 65535 is shown as 255.
    text.Format(m_validText.GetString(), int32_t(information.red() >> 8), int32_t(information.green() >> 8),
                int32_t(information.blue() >> 8), int32_t(information.luminance() >> 8),
                int32_t(information.imagePoint().x), int32_t(information.imagePoint().y));
    m_panes[1]->setText(uiToQString(text));
}

void ViewImageStatusBar::setColorSpace(int32_t colorSpace)
{
    setColorSpaceText(bfGetColorSpaceName(colorSpace));
}

void ViewImageStatusBar::setColorSpaceText(const XpString& name)
{
    m_panes[2]->setText(uiToQString(name));
}

// Reaching 100 ends the run and hides the bar; another value shows it first if need be.
// QProgressBar ignores values outside its range of 0 to 100.
void ViewImageStatusBar::setProgress(int32_t percent)
{
    if (percent == 100) {
        hideProgress();
        return;
    }
    if (m_progress->isHidden()) {
        m_progress->setAttribute(Qt::WA_ShowWithoutActivating);
        m_progress->show();
    }
    m_progress->setValue(percent);
}

void ViewImageStatusBar::hideProgress()
{
    m_progress->hide();
}

void ViewImageStatusBar::setZoom(double factor)
{
    m_zoomBox->setEditText(uiToQString(zoomText(factor)));
}

// A document source, once set, decides alone, even when it returns null. Without one the nearest
// UiFrame above the bar is asked, and the result is null if its active document is of another
// type.
QuintaraDoc* ViewImageStatusBar::targetDocument() const
{
    if (m_documentSource)
        return m_documentSource();
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (UiFrame* frame = dynamic_cast<UiFrame*>(up))
            return dynamic_cast<QuintaraDoc*>(frame->activeDocument());
    }
    return nullptr;
}

void ViewImageStatusBar::onZoomChosen(int index)
{
    if (index < 0)
        return;
    // Missing data reads as 0 and is stopped by the denominator check. Using the fraction keeps
    // the factor exact: the item printed as 17% zooms by 1/6, not by 0.17.
    const uint32_t data = m_zoomBox->itemData(index).toUInt();
    const uint32_t denominator = data & 0xFFFF;
    if (denominator == 0)
        return;
    const double factor = double(data >> 16) / double(denominator);
    QuintaraDoc* doc = targetDocument();
    if (doc == nullptr || !doc->document())
        return;
    bfDocumentController()->zoomAtCentre(doc->document(), factor);
}

void ViewImageStatusBar::onZoomEntered()
{
    // Leading digits only; none reads as 0.
    const std::string digits = m_zoomBox->lineEdit()->text().toStdString();
    // Parsing stops at the percent sign, so "150%" gives 150 and a factor of 1.5.
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    const double factor = double(value) * 0.01;
    QuintaraDoc* doc = targetDocument();
    if (doc == nullptr || !doc->document())
        return;
    bfDocumentController()->zoomAtCentre(doc->document(), factor);
    // The box then shows the zoom the document holds, which need not be the number typed.
    setZoom(doc->document()->viewSettings().zoom());
}

bool ViewImageStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (m_zoomBox != nullptr && event->type() == QEvent::KeyPress &&
        (watched == m_zoomBox || watched == m_zoomBox->lineEdit())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            onZoomEntered();
    }
    // Enter is not swallowed here: the event still takes its normal way after the zoom.
    return QStatusBar::eventFilter(watched, event);
}

void ViewImageStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    layoutChildren();
}

void ViewImageStatusBar::layoutChildren()
{
    const QRect client = rect();
    const int32_t left = client.left();
    const int32_t top = client.top();
    // QRect's right and bottom name the last pixel inside, so one is added to get edges that can
    // be subtracted.
    const int32_t right = client.right() + 1;
    const int32_t bottom = client.bottom() + 1;

    m_progress->setGeometry(right - kProgressFromRight, top + 2, kProgressWidth, bottom - (top + 2));
    // The combo box opens its list as a pop-up of its own, so it needs no
    // room below the bar.
    m_zoomBox->setGeometry(left, top, kZoomBoxWidth, bottom - top);

    // Right edges of the panes. A bar 800 wide gives 100, 450, 600 and 800. At 300 they are 100,
    // -50, 100 and 300, and the max below turns the second and third panes into empty ones instead
    // of giving them negative widths.
    m_paneEnds[0] = kZoomBoxWidth;
    m_paneEnds[1] = right - kReadoutFromRight;
    m_paneEnds[2] = right - kProgressFromRight;
    m_paneEnds[3] = right;
    int32_t start = left;
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t end = std::max(start, m_paneEnds[i]);
        m_panes[i]->setGeometry(start, top, end - start, bottom - top);
        start = end;
    }
    // Both overlap panes that are their siblings and have to stay above them to be seen and
    // clicked.
    m_zoomBox->raise();
    m_progress->raise();
}
