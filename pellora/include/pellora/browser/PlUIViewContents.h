#pragma once
// PlUIViewContents: pellora's thumbnail-browser view.
//
// It holds the preview strip's style and the thumbnail grid's style (the
// grid current), draws on a white screen, and is the view the application's
// filter manager names in its notifications. A press on a tile's rating row
// sets the rating of the mark under the pointer; pressing the mark of the
// rating the file already has clears it. A file that cannot take the rating
// keeps the one it had, and the user is told.

#include <cstdint>

#include "browser/BbFilterManager.h"
#include "browser/BbUIView.h"

namespace pellora {

inline constexpr uint32_t kPlContentsViewOptions = 0xE7;

class PlUIViewContents : public browser::BbUIView, public browser::IBbFilterView {
public:
    // With the application's filter manager.
    PlUIViewContents();
    // With another (tests); may be null.
    explicit PlUIViewContents(browser::BbFilterManagerForContents* filterManager);
    ~PlUIViewContents() override;

    browser::BbUIInputResult clickAt(int32_t modifiers, const XpPoint& point) override;
    // The view's browser.
    XpSharedPtr<browser::XfObject> getFilterSubject() const override;

private:
    // The rating change of a press on a tile's rating row; code 0 when the
    // press is not on one. A file that kept its rating leaves the code and
    // its path.
    browser::BbUIInputResult clickRating(const XpPoint& point, XpResult* failure, XpString* failed);

    browser::BbFilterManagerForContents* const m_filterManager;
};

} // namespace pellora
