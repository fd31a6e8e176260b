#pragma once
// UiPropertyPage: one page of a property sheet (UiPropertySheet).
//
// A page is a widget with numbered controls and its own command target:
// clicks on its buttons run its own handlers. It is set up (onInitDialog)
// the first time it is shown in a run of its sheet, so a page the user never
// opens is never set up; only pages that were set up take part in OK and
// Apply (onApply). A change the user makes marks the page modified, which
// enables the sheet's Apply button.
//
// Lives on the user-interface thread.

#include <QWidget>

#include "base/XpString.h"
#include "ui/UiCmdTarget.h"

class UiPropertySheet;

class UiPropertyPage : public QWidget, public UiCmdTarget {
public:
    explicit UiPropertyPage(const XpString& title = {});
    ~UiPropertyPage() override;

    const XpString& title() const { return m_title; }
    UiPropertySheet* sheet() const { return m_sheet; }

    // Whether the page was set up in this run of its sheet.
    bool isInitialized() const { return m_initialized; }
    void setModified(bool modified = true);
    bool isModified() const { return m_modified; }

    // The control with the id; null when none.
    QWidget* control(uint32_t id) const;
    template <class T>
    T* control(uint32_t id) const
    {
        return qobject_cast<T*>(control(id));
    }

    // Takes the page's values (OK or Apply): false keeps the sheet open on
    // this page. Clears the modified mark.
    virtual bool onApply();

protected:
    virtual void onInitDialog() {}

    void showEvent(QShowEvent* event) override;

private:
    friend class UiPropertySheet;

    XpString m_title;
    UiPropertySheet* m_sheet = nullptr;
    bool m_initialized = false;
    bool m_modified = false;
};
