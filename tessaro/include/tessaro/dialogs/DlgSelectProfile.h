#pragma once
// DlgSelectProfile: the user picks one installed ICC profile (the colour
// folders of the desktop), shown as description, class and creator in a
// list sorted by a column, optionally restricted to one profile class. The
// description of the display's current profile is shown above the list.
//
// Files that cannot be read as a profile are left out. The chosen path is
// selectedPath after OK (empty when the selection was removed).
//
// Lives on the user-interface thread.

#include <cstdint>
#include <vector>

#include "base/XpString.h"
#include "ui/UiDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class DlgSelectProfile : public UiDialog {
public:
    static constexpr uint32_t kIdList = 1504;
    static constexpr uint32_t kIdOnlyClass = 1210;
    static constexpr uint32_t kIdCurrent = 1426;

    struct Entry {
        XpString path;
        XpString description;
        XpString profileClass;
        XpString creator;
    };

    explicit DlgSelectProfile(QWidget* parent = nullptr);
    ~DlgSelectProfile() override;

    // A four-character profile class ("mntr"); empty: no filter.
    void setProfileClass(const XpString& profileClass) { m_profileClass = profileClass; }
    void setSelectedPath(const XpString& path) { m_selectedPath = path; }
    const XpString& selectedPath() const { return m_selectedPath; }

    const std::vector<Entry>& entries() const { return m_entries; }
    int32_t sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_ascending; }

    // The text of the profile's "desc" tag; empty when the file cannot be
    // read as a profile.
    static XpString profileDescription(const XpString& path);

protected:
    void onInitDialog() override;

private:
    void readProfiles();
    void fillList();
    void sortList();
    void onSelectionChanged();
    void onHeaderClicked(int column);
    void updateOK();

    QTreeWidget* m_list;
    QCheckBox* m_onlyClass;
    QLabel* m_current;
    QPushButton* m_ok;
    std::vector<Entry> m_entries;
    XpString m_profileClass;
    XpString m_selectedPath;
    int32_t m_sortColumn = 0;
    bool m_ascending = true;
    bool m_filling = false;
};
