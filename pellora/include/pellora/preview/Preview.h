#pragma once
// The shared record of one previewed item version.
//
// Preview is what the preview reader fills and the panes show: the quick
// image read first (slot B), the developed image filled tile by tile
// (slot A), a further image that turns with A (slot C), the part of the full
// image they stand for, the development parameters and information lines
// of the version, and four signals. The reader makes it for a pane that asks
// for a key which is not cached, fills it on its worker thread and keeps
// it in its cache once developed; panes hold it while they show it. The
// record owns at most one document loader.
//
// Threads: the reader's worker writes the slots, the rectangle and the
// flags while the panes read them, so every accessor takes the record's
// lock and copies shared pointers with their counts. The signals have a
// lock of their own, held while a signal fires: links are added from any
// thread, and a link that fires may add links; a link must not wait for a
// thread that adds links to the same record.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/BbContentsKey.h"
#include "pellora/common/BfDocumentLoader.h"
#include "pellora/browser/PlUIStyleContents.h"
#include "pellora/common/PreviewKey.h"
#include "uikit/LfLink.h"

class BfDevelopmentParameters;
class XpPixmapBase;

namespace browser {
class BbContents;
}

namespace pellora {

// The pair a pane shows: the workspace record and the version index.
using PreviewContents = PlPreviewEntry;

class Preview {
public:
    using InformationLines = std::vector<std::pair<XpString, XpString>>;

    Preview(const PreviewKey& key, int32_t paneIndex);
    // Lets the loader go (its destruction closes the document).
    ~Preview();
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    const PreviewKey& key() const { return m_key; }
    int32_t getVersion() const { return m_key.getVersion(); }
    int32_t getPaneIndex() const { return m_paneIndex; }
    // The item's file, asked from the workspace's accessor (the key's own
    // path without a workspace).
    XpString getPath() const;
    // The workspace record of the key; empty when none.
    XpSharedPtr<browser::BbContents> getContents() const;
    PreviewContents getPreviewContents() const;

    // --- Pictures ------------------------------------------------------------------
    XpSharedPtr<XpPixmapBase> getDevelopedImage() const;
    XpSharedPtr<XpPixmapBase> getQuickImage() const;
    XpSharedPtr<XpPixmapBase> getImageC() const;
    void setDevelopedImage(const XpSharedPtr<XpPixmapBase>& image);
    void setQuickImage(const XpSharedPtr<XpPixmapBase>& image);
    void setImageC(const XpSharedPtr<XpPixmapBase>& image);
    bool hasDevelopedImage() const;
    // Slot C if set, else the quick image if set, else the developed image.
    XpSharedPtr<XpPixmapBase> bestImage() const;

    // The part of the full image the pictures stand for; while none was
    // stored (0, 0, 0, 0), the developed image's own extent.
    XpRect getImageRect() const;
    void setImageRect(const XpRect& rect);
    // The full image's size: with a developed image the rectangle's size
    // (or the image's own); without one, the workspace record's image size
    // when useContents is true and it knows one; otherwise (0, 0).
    XpPoint getImageSize(bool useContents) const;

    // --- State -----------------------------------------------------------------------
    bool isCompleted() const;
    // Setting it ends the development: the quick image is let go.
    void setCompleted(bool completed);
    bool isReleased() const;
    void setReleased(bool released);
    // Why the file gave no picture: the image reader's result (0 while
    // nothing failed). A completed record without pictures and with a
    // failure shows as a picture that cannot be read.
    XpResult getReadFailure() const;
    void setReadFailure(XpResult failure);

    XpSharedPtr<BfDevelopmentParameters> getDevelopmentParameters() const;
    void setDevelopmentParameters(const XpSharedPtr<BfDevelopmentParameters>& parameters);
    InformationLines getInformationLines() const;
    void setInformationLines(InformationLines lines);

    // --- The loader ----------------------------------------------------------------
    XpSharedPtr<BfDocumentLoader> getLoader() const;
    // Replaces the loader by a new one opening getPath (the old one is let
    // go); the controller and options are passed to it.
    void startLoader(std::shared_ptr<BfDocumentLoader::Controller> controller = nullptr,
                     const BfDocumentOpenOptions& options = BfDocumentOpenOptions());
    void resetLoader();

    // --- Signals -----------------------------------------------------------------------
    // The pictures or information lines changed.
    void addInformationChangedLink(const LfLink<void>& link);
    void fireInformationChanged();
    // The record was (re)read.
    void addDocumentChangedLink(const LfLink<void>& link);
    void fireDocumentChanged();
    // The development finished.
    void addCompletedLink(const LfLink<void>& link);
    void fireCompleted();
    // A finished tile of the developed image, in full-image coordinates.
    void addImageRectLink(const LfLink<XpRect>& link);
    void fireImageRect(const XpRect& rect);

private:
    const PreviewKey m_key;
    const int32_t m_paneIndex;

    mutable std::mutex m_lock; // guards the members below
    bool m_released = false;
    XpSharedPtr<BfDocumentLoader> m_loader;
    XpRect m_imageRect;
    XpSharedPtr<XpPixmapBase> m_developed; // slot A
    XpSharedPtr<XpPixmapBase> m_quick;     // slot B
    XpSharedPtr<XpPixmapBase> m_imageC;    // slot C
    bool m_completed = false;
    XpResult m_readFailure = XP_OK;
    XpSharedPtr<BfDevelopmentParameters> m_parameters;
    InformationLines m_information;

    std::recursive_mutex m_signalLock; // guards the four lists
    LfLinkList<void> m_informationChanged;
    LfLinkList<void> m_documentChanged;
    LfLinkList<void> m_completedSignal;
    LfLinkList<XpRect> m_imageRectChanged;
};

} // namespace pellora
