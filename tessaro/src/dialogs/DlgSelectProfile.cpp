/*
 * Lists the installed ICC colour profiles and lets the user pick one, whose path is kept in
 * m_selectedPath. onInitDialog() reads the profiles into m_entries once; fillList() builds the
 * rows from there, and sortList() reorders them. Each row stores its index into m_entries, so a
 * row still leads to its profile after filtering or sorting. While m_filling is set,
 * onSelectionChanged() ignores the changes made by the code itself, so rebuilding the rows does
 * not lose the user's choice.
 */
#include "tessaro/dialogs/DlgSelectProfile.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/XpFile.h"
#include "framework/BfApplication.h"
#include "imaging/XpCmmManager.h"
#include "imaging/XpIccProfile.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

namespace {

constexpr int kEntryRole = Qt::UserRole + 1;

XpString wide(const XpStringA& narrow)
{
    return XpString::FromUtf8(std::string_view(narrow.GetString(), size_t(narrow.GetLength())));
}

// The profile of the file; false when it cannot be opened or read.
bool readProfile(const XpString& path, icc_profile& profile)
{
    // ICC profiles store their numbers in big-endian order, whatever the machine uses.
    XpFile file(path, XP_ORDER_BIG_ENDIAN);
    if (file.Open(XP_FILE_READ, XP_SHARE_READ) != XP_OK)
        return false;
    return profile.read(file) == XP_OK;
}

XpString descriptionOf(const icc_profile& profile)
{
    return wide(profile.getTag(XpStringA("desc")).getTextDescription().getText());
}

// A signature as text; its NUL and control bytes (an unset signature) show
// as nothing.
XpString signatureText(uint32_t signature)
{
    XpString text = wide(iccSignatureToText(signature));
    XpString shown;
    for (int32_t i = 0; i < text.GetLength(); ++i)
        if (text[i] >= u' ')
            shown += text[i];
    return shown;
}

} // namespace

DlgSelectProfile::DlgSelectProfile(QWidget* parent) : UiDialog(parent)
{
    setWindowTitle(uiText(u"Strings/SelectProfile/Caption"));
    m_current = new QLabel(this);
    uiSetId(m_current, kIdCurrent);
    m_current->setWordWrap(true);
    m_list = new QTreeWidget(this);
    uiSetId(m_list, kIdList);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({uiText(u"Strings/SelectProfile/Column1"), uiText(u"Strings/SelectProfile/Column2"),
                             uiText(u"Strings/SelectProfile/Column3")});
    m_list->setColumnWidth(0, 200);
    m_list->setColumnWidth(1, 50);
    m_list->setColumnWidth(2, 100);
    m_list->header()->setSectionsClickable(true);
    // The rows come in the order read until a header is clicked.
    m_list->header()->setSortIndicatorShown(false);
    m_onlyClass = new QCheckBox(uiText(u"Strings/SelectProfile/OnlyClass"), this);
    uiSetId(m_onlyClass, kIdOnlyClass);
    m_ok = new QPushButton(uiText(u"Strings/Button/OK"), this);
    uiSetId(m_ok, uiIdOk);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(uiText(u"Strings/Button/Cancel"), this);
    uiSetId(cancel, uiIdCancel);

    auto* current = new QHBoxLayout;
    current->addWidget(new QLabel(uiText(u"Strings/SelectProfile/Current"), this));
    current->addWidget(m_current, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_onlyClass);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(current);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(420, 320);

    QObject::connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { onSelectionChanged(); });
    QObject::connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A double click takes the same path as the OK button; the click itself has already
        // selected the row.
        if (item)
            executeCommand(uiIdOk);
    });
    QObject::connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { onHeaderClicked(column); });
    // fillList() keeps onSelectionChanged() quiet, so the OK button has to be updated here.
    mapCommand(kIdOnlyClass, [this] {
        fillList();
        updateOK();
    });
}

DlgSelectProfile::~DlgSelectProfile() = default;

// Gives an empty text for an empty path as well as for a file that cannot be read.
XpString DlgSelectProfile::profileDescription(const XpString& path)
{
    if (path.IsEmpty())
        return {};
    icc_profile profile;
    return readProfile(path, profile) ? descriptionOf(profile) : XpString();
}

void DlgSelectProfile::onInitDialog()
{
    const XpString display = xpGetMonitorProfileName().first;
    if (!display.IsEmpty())
        m_current->setText(uiToQString(display));
    readProfiles();
    // Has to be set before fillList(), which reads the check box to decide on filtering.
    m_onlyClass->setChecked(true);
    fillList();
    updateOK();
}

void DlgSelectProfile::readProfiles()
{
    m_entries.clear();
    std::vector<XpString> paths;
    // When the profiles cannot be listed, m_entries stays empty; the dialog then shows no rows and
    // OK is disabled.
    if (xpGetInstalledColorProfiles(paths) != XP_OK)
        return;
    for (const XpString& path : paths) {
        icc_profile profile;
        // An unreadable profile is left out and the others are still listed.
        if (!readProfile(path, profile))
            continue;
        const icc_profile_header header = profile.getHeader();
        m_entries.push_back({path, descriptionOf(profile), signatureText(header.getDeviceClass()),
                             signatureText(header.getCreator())});
    }
}

void DlgSelectProfile::fillList()
{
    m_filling = true;
    m_list->clear();
    QTreeWidgetItem* selected = nullptr;
    // With no profile class set there is nothing to compare with, so all entries are shown even
    // when the box is ticked.
    const bool filtered = m_onlyClass->isChecked() && !m_profileClass.IsEmpty();
    for (size_t j = 0; j < m_entries.size(); ++j) {
        const Entry& entry = m_entries[j];
        if (filtered && entry.profileClass != m_profileClass)
            continue;
        auto* item = new QTreeWidgetItem(m_list, {uiToQString(entry.description), uiToQString(entry.profileClass),
                                                  uiToQString(entry.creator)});
        item->setData(0, kEntryRole, qulonglong(j));
        // When the filter hides the chosen profile, no row is selected but m_selectedPath is kept.
        // Clearing the check box brings the row back and marks it again.
        if (!m_selectedPath.IsEmpty() && entry.path == m_selectedPath)
            selected = item;
    }
    if (selected) {
        m_list->setCurrentItem(selected);
        selected->setSelected(true);
        m_list->scrollToItem(selected);
    }
    m_filling = false;
}

void DlgSelectProfile::onSelectionChanged()
{
    if (m_filling)
        return;
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        m_selectedPath = XpString();
    } else {
        const size_t j = size_t(selected.front()->data(0, kEntryRole).toULongLong());
        // The index is checked against m_entries before use; a row that does not fit leaves the
        // earlier choice as it was.
        if (j < m_entries.size())
            m_selectedPath = m_entries[j].path;
    }
    updateOK();
}

void DlgSelectProfile::onHeaderClicked(int column)
{
    if (column < 0 || column > 2)
        return;
    // A second click on the same column reverses the order, while a new column keeps the current
    // direction: after column 0 in descending order, a click on column 2 sorts that one descending
    // too.
    if (column == m_sortColumn)
        m_ascending = !m_ascending;
    else
        m_sortColumn = column;
    sortList();
}

void DlgSelectProfile::sortList()
{
    m_filling = true;
    const int32_t column = m_sortColumn;
    const bool ascending = m_ascending;
    QList<QTreeWidgetItem*> items;
    // Taking row 0 moves the others up, so index 0 is right until the list is empty. The items
    // belong to nobody but this function until addTopLevelItems() hands them back.
    while (m_list->topLevelItemCount() > 0)
        items.push_back(m_list->takeTopLevelItem(0));
    // The stable sort keeps rows with equal text in their earlier order, so sorting by creator and
    // then by class leaves the creators in order within each class.
    std::stable_sort(items.begin(), items.end(), [column, ascending](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int order = a->text(column).compare(b->text(column), Qt::CaseInsensitive);
        // Equal texts must give false in both directions, as the sort requires. Simply negating
        // the ascending test would break that.
        return ascending ? order < 0 : order > 0;
    });
    m_list->addTopLevelItems(items);
    m_list->header()->setSortIndicatorShown(true);
    m_list->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_filling = false;
    // Taking the rows out lost their selection: the chosen one is marked again.
    for (QTreeWidgetItem* item : items) {
        const size_t j = size_t(item->data(0, kEntryRole).toULongLong());
        if (!m_selectedPath.IsEmpty() && j < m_entries.size() && m_entries[j].path == m_selectedPath) {
            // Raised again around the marking, so that onSelectionChanged() does not handle a
            // selection that only restores the earlier one.
            m_filling = true;
            m_list->setCurrentItem(item);
            item->setSelected(true);
            m_filling = false;
        }
    }
    updateOK();
}

// Goes by the selected row and not by m_selectedPath, so a chosen profile that the filter hides
// cannot be confirmed unseen.
void DlgSelectProfile::updateOK()
{
    m_ok->setEnabled(!m_list->selectedItems().isEmpty());
}
