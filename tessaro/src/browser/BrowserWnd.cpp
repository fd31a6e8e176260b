/*
 * Ties a path box, a folder button, three mode buttons and a "raw only" box to a view of one
 * folder and to the core that lists and changes its items. A folder picked or typed becomes
 * m_currentPath, moves to the top of the path box, and is opened by openCurrentFolder() once
 * checkPath() has replaced it if it is missing. The path box's items are the folder history
 * itself: initialUpdate() fills them from the settings, and storeState() writes them back.
 * Commands on the selection take it from the view and pass it to the core.
 */
#include "tessaro/browser/BrowserWnd.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <qdrawutil.h>

#include "base/XpFileOperation.h"
#include "framework/BfApplicationServices.h"
#include "platform/XpUserFolders.h"
#include "tessaro/controls/AutoCompleteEdit.h"
#include "tessaro/controls/PixmapButton.h"
#include "tessaro/controls/PixmapButtonMultiState.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserStatusBar.h"
#include "tessaro_browser/BbCore.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbUIObjectLayout.h"
#include "tessaro_browser/BbUrl.h"
#include "ui/UiCmdUI.h"
#include "ui/UiFileIconProvider.h"
#include "ui/UiString.h"

namespace tessaro_browser {

namespace {

// Indexed by view mode, as are kModeImages and m_modeButtons, so the order must stay the same in
// all three.
constexpr uint32_t kModeButtonIds[3] = {1134, 1110, 1128};
constexpr uint32_t kModeImages[3] = {327, 328, 329};

// The sort keys above 8 are tags, known only once the tags are read.
int32_t tagsWanted(const BrowserMainView* view)
{
    // Sort key 8 still gives 0 and 9 gives 1; without a view no tags are asked for.
    return view && view->sortKey() > 8 ? 1 : 0;
}

// The path box: its drop-down list is as wide as the widest folder in it (and
// never narrower than the box).
class PathCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

    // The texts are measured at each opening because the history changes in between. The minimum
    // width has to be set before the base class lays out the popup; a widest text of 300 pixels
    // gives 304.
    void showPopup() override
    {
        const QFontMetrics metrics(font());
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
        // A sunken edge on either side of the text.
        constexpr int kEdge = 2;
        view()->setMinimumWidth(widest + 2 * kEdge);
        QComboBox::showPopup();
    }
};

} // namespace

BrowserWnd::BrowserWnd(QWidget* parent, BbCore* core, BbCoreSettings* settings)
    : QWidget(parent), m_core(core), m_settings(settings ? settings : &bbCoreSettings())
{
    if (!m_core) {
        // Without a core from the caller the window opens one of its own. m_core points to
        // whichever is in use, and m_ownCore stays empty when the core belongs to the caller.
        m_ownCore = std::make_unique<BbCore>(m_settings);
        m_ownCore->open();
        m_core = m_ownCore.get();
    }
    // The bar starts without a parent so that a frame can take it over; the destructor looks at
    // the parent to decide who deletes it.
    m_statusBar = new BrowserStatusBar(nullptr, m_settings);

    m_pathCombo = new PathCombo(this);
    uiSetId(m_pathCombo, 1308);
    m_pathCombo->setEditable(true);
    // Enter in the box chooses what was typed (the box's own handling of
    // Enter would pick an item as well).
    auto* edit = new AutoCompleteEdit(m_pathCombo);
    edit->setEnterCommand(this, kPathChosenCommand);
    m_pathCombo->setLineEdit(edit);
    mapCommand(kPathChosenCommand, [this] { onPathChosen(-1); });
    // The box must not add typed text by itself: insertFirst() and trimHistory() keep the list in
    // order and free of repeats.
    m_pathCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pathCombo->setMaxVisibleItems(kHistorySize + 1);
    m_pathCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Folder names complete as they are typed.
    auto* folders = new QFileSystemModel(m_pathCombo);
    folders->setIconProvider(uiFileIconProvider());
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // The model reads nothing until a root path is set; the empty one stands for the top of the
    // file system, so absolute paths complete from their start.
    folders->setRootPath(QString());
    auto* completer = new QCompleter(folders, m_pathCombo);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    // This comes after setLineEdit(), since the combo box passes the completer on to the line edit
    // it has at that moment.
    m_pathCombo->setCompleter(completer);
    edit->watchCompleter(completer);
    QObject::connect(m_pathCombo, QOverload<int>::of(&QComboBox::activated), this,
                     [this](int index) { onPathChosen(index); });

    m_folderButton = new PixmapButton(this);
    uiSetId(m_folderButton, 1133);
    m_folderButton->setBitmapStrip(322);
    QObject::connect(m_folderButton, &QAbstractButton::clicked, this, [this] { chooseFolder(); });
    for (int32_t mode = 0; mode < 3; ++mode) {
        auto* button = new PixmapButtonMultiState(2, this);
        uiSetId(button, kModeButtonIds[mode]);
        button->setBitmapStrip(kModeImages[mode]);
        // Without a focus policy a click leaves the focus where it was, so the view goes on
        // receiving the navigation keys.
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, mode] { setViewMode(mode); });
        m_modeButtons[mode] = button;
    }
    m_folderButton->setFocusPolicy(Qt::NoFocus);

    m_rawOnly = new QCheckBox(uiText(u"FileBrowser/ShowOnlyRaw"), this);
    uiSetId(m_rawOnly, 1211);
    // The handler looks up m_view when the box is toggled, so it can be connected before the view
    // exists.
    QObject::connect(m_rawOnly, &QCheckBox::toggled, this, [this](bool on) { m_view->setRawOnly(on); });

    // The view is built last because it needs the final m_core and the status bar. Bar and view
    // then know each other: the slider sets the tile size through the pointer given to setView().
    m_view = new BrowserMainView(m_core, this, m_settings);
    m_view->setStatusBar(m_statusBar);
    m_view->setRefreshHandler([this] { refreshCurrentFolder(); });
    m_view->installEventFilter(this);
    m_statusBar->setView(m_view);
}

BrowserWnd::~BrowserWnd()
{
    // The state is read from the view and the child controls, so it is stored while they all
    // exist.
    storeState();
    // Left to QWidget, the view would be deleted after the members, and so after m_ownCore, whose
    // core it was given. Deleting it here keeps the core alive longer than the view.
    delete m_view;
    m_view = nullptr;
    // A bar the frame holds goes with the frame.
    if (!m_statusBar->parent())
        delete m_statusBar;
}

PixmapButtonMultiState* BrowserWnd::modeButton(int32_t mode) const
{
    return mode >= 0 && mode < 3 ? m_modeButtons[mode] : nullptr;
}

void BrowserWnd::initialUpdate()
{
    const QFontMetrics metrics(font());
    m_view->setLineHeight(metrics.height());
    // The label column gets the width of the widest column title in the current font, so that
    // every title fits.
    int32_t label = 0;
    for (int32_t id : bbUIObjectLayout().columnIds(1))
        label = std::max<int32_t>(label, metrics.horizontalAdvance(uiToQString(bbUIObjectLayout().columnTitle(id))));
    m_view->setLabelWidth(label);

    m_pathCombo->clear();
    for (const XpString& folder : m_settings->history())
        m_pathCombo->addItem(uiToQString(folder));
    m_currentPath = m_settings->path();
    if (findItem(m_currentPath) < 0)
        insertFirst(m_currentPath);
    // The view gets the stored mode first. The later setViewMode() call reads the mode back from
    // the view, so it finds no change there and just sets the buttons and the layout.
    m_view->setViewMode(m_settings->viewMode());
    const bool rawOnly = m_settings->showOnlyRaw();
    m_rawOnly->setChecked(rawOnly);
    // setChecked() emits toggled only when the state changes, so the view is told directly as
    // well; a stored "off" would otherwise never reach it.
    m_view->setRawOnly(rawOnly);
    setViewMode(m_view->viewMode());
    openCurrentFolder();
    positionControls();
}

int BrowserWnd::findItem(const XpString& path) const
{
    // Paths differing only in letter case are different folders.
    const QString text = uiToQString(path);
    for (int i = 0; i < m_pathCombo->count(); ++i)
        if (m_pathCombo->itemText(i) == text)
            return i;
    return -1;
}

void BrowserWnd::insertFirst(const XpString& path)
{
    // An older entry for the same folder is removed first, so the folder moves up instead of
    // appearing twice: /a, /b, /c with /c chosen becomes /c, /a, /b.
    const int existing = findItem(path);
    if (existing >= 0)
        m_pathCombo->removeItem(existing);
    m_pathCombo->insertItem(0, uiToQString(path));
    m_pathCombo->setCurrentIndex(0);
}

void BrowserWnd::trimHistory()
{
    // Entries drop off the bottom, where the oldest are. Callers insert the new folder at the top
    // first, so it is not the one cut. An empty last entry stops the trimming at any length.
    while (m_pathCombo->count() > kHistorySize && !m_pathCombo->itemText(m_pathCombo->count() - 1).isEmpty())
        m_pathCombo->removeItem(m_pathCombo->count() - 1);
}

void BrowserWnd::checkPath()
{
    // Each round removes a missing folder, so the history runs out; then the
    // default folder, the home folder and "/" are the last resorts.
    const XpString fallbacks[] = {BbCoreSettings::defaultPath(), XpString::FromUtf8(xpUserHomeFolder()),
                                  XpString(u"/")};
    size_t fallback = 0;
    // With /a and /b in the box and /a gone, the first round removes /a and takes /b; if /b exists
    // the loop ends with it on top. A current path that is not in the box removes nothing, and the
    // next round tests the top entry.
    while (m_currentPath.IsEmpty() || !XpFileOperation::FolderExists(m_currentPath)) {
        const int index = findItem(m_currentPath);
        if (index >= 0)
            m_pathCombo->removeItem(index);
        if (m_pathCombo->count() > 0) {
            m_currentPath = uiFromQString(m_pathCombo->itemText(0));
            continue;
        }
        // Not even the last resort exists: the path stays empty, which openCurrentFolder() and
        // refreshCurrentFolder() take as nothing to list.
        if (fallback >= std::size(fallbacks)) {
            m_currentPath = XpString();
            return;
        }
        m_currentPath = fallbacks[fallback++];
        // The box is empty at this point, so a fallback that exists must be added for the index 0
        // set below to refer to it. One that doesn't exist is left out, and the next round tries
        // the following one.
        if (XpFileOperation::FolderExists(m_currentPath))
            m_pathCombo->insertItem(0, uiToQString(m_currentPath));
    }
    m_pathCombo->setCurrentIndex(0);
}

void BrowserWnd::openCurrentFolder()
{
    checkPath();
    if (!m_core || m_currentPath.IsEmpty())
        return;
    // eventFilter() acts on keys sent to the view, so the focus goes there and the arrow keys work
    // as soon as a folder is opened.
    m_view->setFocus();
    const int32_t tags = tagsWanted(m_view);
    // The old items go before the core is asked for the new folder; clearing afterwards could wipe
    // out items already delivered.
    m_view->clear();
    m_core->openFolder(m_currentPath, tags);
}

void BrowserWnd::refreshCurrentFolder()
{
    const XpString shown = m_currentPath;
    checkPath();
    // The folder shown is gone: the one put in its place was never listed,
    // so it is opened rather than refreshed.
    if (m_currentPath != shown) {
        openCurrentFolder();
        return;
    }
    if (m_core && !m_currentPath.IsEmpty())
        m_core->refreshFolder(m_currentPath, tagsWanted(m_view));
}

void BrowserWnd::setSliderPos(int32_t position)
{
    m_statusBar->setSliderPos(position);
}

void BrowserWnd::setViewMode(int32_t mode)
{
    if (mode < 0 || mode > 2)
        return;
    // The view is left alone if it already has this mode, but the buttons are set in any case: a
    // click on the active mode's button must leave it looking pressed.
    if (m_view->viewMode() != mode)
        m_view->setViewMode(mode);
    for (int32_t i = 0; i < 3; ++i)
        m_modeButtons[i]->setPressedLook(i == mode);
    positionControls();
}

XpString BrowserWnd::choose(bool allowNew)
{
    // A chooser that has been set replaces the dialog altogether. Either way an empty result means
    // that nothing was chosen, and callers then do nothing.
    if (m_chooser)
        return m_chooser(m_currentPath, allowNew);
    QFileDialog dialog(this, QString(), uiToQString(m_currentPath));
    dialog.setFileMode(QFileDialog::Directory);
    QFileDialog::Options options = QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog;
    // ReadOnly takes away the dialog's means to create folders. Opening a folder passes false for
    // allowNew; picking a target for a copy or move passes true.
    if (!allowNew)
        options |= QFileDialog::ReadOnly;
    // The options must come before the icon provider, which has an effect only in Qt's own dialog
    // and not in a native one.
    dialog.setOptions(options);
    dialog.setIconProvider(uiFileIconProvider());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return XpString();
    return uiFromQString(dialog.selectedFiles().constFirst());
}

void BrowserWnd::chooseFolder()
{
    const XpString chosen = choose(false);
    if (chosen.IsEmpty())
        return;
    m_currentPath = chosen;
    insertFirst(m_currentPath);
    trimHistory();
    openCurrentFolder();
}

void BrowserWnd::onPathChosen(int index)
{
    const XpString shown = m_currentPath;
    if (!shown.IsEmpty() && findItem(shown) < 0)
        m_pathCombo->insertItem(0, uiToQString(shown));
    // A negative index stands for text typed and confirmed with Enter, any other for an item
    // picked from the list.
    if (index < 0) {
        const XpString typed = uiFromQString(m_pathCombo->lineEdit()->text().trimmed());
        if (typed.IsEmpty()) {
            // Blank input opens nothing; the box goes back to showing its first entry.
            m_pathCombo->setCurrentIndex(0);
            m_pathCombo->setEditText(m_pathCombo->itemText(0));
            return;
        }
        // "a//b", "./", ".." and a path relative to the folder shown name
        // one folder, by one text.
        XpString cleaned = bbCleanPath(typed, shown.IsEmpty() ? XpString(u"/") : shown);
        // The trailing slash is cut because findItem() compares texts, and "/a/" and "/a" would
        // become two entries. The length test keeps the root "/" from turning into an empty path.
        if (cleaned.GetLength() > 1 && cleaned[cleaned.GetLength() - 1] == u'/')
            cleaned = cleaned.Left(cleaned.GetLength() - 1);
        m_currentPath = cleaned;
    } else {
        m_currentPath = uiFromQString(m_pathCombo->itemText(index));
    }
    insertFirst(m_currentPath);
    trimHistory();
    openCurrentFolder();
}

void BrowserWnd::copySelectedTo()
{
    const XpString folder = choose(true);
    // The selection is read after the dialog closes, so the copy covers what is selected then and
    // not what was selected when the command started. moveSelectedTo() keeps the same order.
    const auto selected = m_view->selectedIdentities();
    if (m_core && !folder.IsEmpty() && !selected.empty())
        m_core->copyItems(selected, folder);
}

void BrowserWnd::moveSelectedTo()
{
    const XpString folder = choose(true);
    const auto selected = m_view->selectedIdentities();
    if (m_core && !folder.IsEmpty() && !selected.empty())
        m_core->moveItems(selected, folder);
}

void BrowserWnd::deleteSelected()
{
    // No question is asked here: the selected items go straight to the core.
    const auto selected = m_view->selectedIdentities();
    if (m_core && !selected.empty())
        m_core->deleteItems(selected);
}

void BrowserWnd::rotateSelected(int32_t code)
{
    // Rotation, like pasting parameters, works on the objects' contents and not on their
    // identities. An empty selection is passed on as an empty list.
    BbContentsList list;
    for (const BbUIObjectPtr& object : m_view->selectedObjects())
        list.push_back(object->contents());
    if (m_core)
        m_core->rotateItems(list, code);
}

void BrowserWnd::copyParameters()
{
    if (!m_core)
        return;
    // Copying makes one call for each selected item, whereas pasteParameters() hands over the
    // whole selection in a single call.
    for (const XpString& identity : m_view->selectedIdentities())
        m_core->copyDevelopmentParameters(identity);
}

void BrowserWnd::pasteParameters()
{
    BbContentsList list;
    for (const BbUIObjectPtr& object : m_view->selectedObjects())
        list.push_back(object->contents());
    if (m_core)
        m_core->pasteDevelopmentParameters(list);
}

void BrowserWnd::storeState()
{
    // Only the first call writes. The destructor calls this too, so after an earlier call, later
    // changes to the path, history or mode are not stored.
    if (m_stored)
        return;
    m_stored = true;
    m_settings->setPath(m_currentPath);
    m_settings->setShowOnlyRaw(m_rawOnly->isChecked());
    std::vector<XpString> history;
    for (int i = 0; i < m_pathCombo->count(); ++i)
        history.push_back(uiFromQString(m_pathCombo->itemText(i)));
    m_settings->setHistory(history);
    if (m_view)
        m_settings->setViewMode(m_view->viewMode());
}

void BrowserWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    positionControls();
}

void BrowserWnd::setClientEdge(bool on)
{
    if (m_clientEdge == on)
        return;
    m_clientEdge = on;
    update();
}

void BrowserWnd::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_clientEdge)
        return;
    QPainter painter(this);
    // No fill brush is given, so just the sunken edge is drawn, two pixels wide.
    // positionControls() keeps the controls at least that far from the left and bottom sides.
    qDrawWinPanel(&painter, rect(), palette(), true);
}

void BrowserWnd::positionControls()
{
    const int cw = width();
    const int ch = height();
    // The right-hand controls are placed from the right side: at a width of 400 the mode buttons
    // start at 314, 342 and 370, the folder button at 267, and the path box ends at 260.
    m_modeButtons[2]->setGeometry(cw - 30, 14, 16, 16);
    m_modeButtons[1]->setGeometry(cw - 58, 14, 16, 16);
    m_modeButtons[0]->setGeometry(cw - 86, 14, 16, 16);
    m_folderButton->setGeometry(cw - 133, 14, 16, 16);
    const int comboHeight = m_pathCombo->sizeHint().height();
    m_pathCombo->setGeometry(10, 10, std::max(0, cw - 150), comboHeight);
    const QSize check = m_rawOnly->sizeHint();
    m_rawOnly->setGeometry(10, ch - 2 - check.height(), check.width(), check.height());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap of 5. A
    // path box 24 high ends in row 33, so the view starts at 39; with a height of 300 and a check
    // box 20 high it gets 275 - 39 = 236 rows.
    const int top = m_pathCombo->geometry().bottom() + 1 + 5;
    const int bottom = m_rawOnly->geometry().top() - 3;
    m_view->setGeometry(10, top, std::max(0, cw - 20), std::max(0, bottom - top));
}

bool BrowserWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Navigation keys reach the view logic only while the view has the focus.
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // -1 marks a key that is not used for navigation; such keys go on to the view's normal
        // handling.
        int32_t action = -1;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            action = kBbKeyOpen;
            break;
        case Qt::Key_Left:
            action = kBbKeyLeft;
            break;
        case Qt::Key_Right:
            action = kBbKeyRight;
            break;
        case Qt::Key_Up:
            action = kBbKeyUp;
            break;
        case Qt::Key_Down:
            action = kBbKeyDown;
            break;
        case Qt::Key_PageUp:
            action = kBbKeyPageUp;
            break;
        case Qt::Key_PageDown:
            action = kBbKeyPageDown;
            break;
        case Qt::Key_Home:
            action = kBbKeyHome;
            break;
        case Qt::Key_End:
            action = kBbKeyEnd;
            break;
        default:
            break;
        }
        if (action >= 0) {
            // Shift is the one modifier passed on. Returning true ends the event here, so the
            // view's own key handler doesn't act on the key a second time.
            m_view->keyAction(action, (key->modifiers() & Qt::ShiftModifier) ? kBbMouseShift : 0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tessaro_browser
