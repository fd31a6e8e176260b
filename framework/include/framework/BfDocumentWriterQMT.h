#pragma once
// BfDocumentWriterQMT: writes a RAW document's versions, orientation and
// capture date back into its RAW container (see BfDocumentWriter).
//
// The versions written, in order: the file's version 0 (the as-shot one),
// the document's versions other than 0 in ascending id order, then the
// file's versions that the document never loaded, unchanged (a document
// loads only the first versions of a file, and its current one); a version
// the document loaded and removed stays removed. The
// document's current version becomes the file's current one. The list is
// made apart from the file's and takes the file's place in memory only
// when the file was written, so that memory and file never disagree.

#include <memory>
#include <set>
#include <vector>

#include "framework/BfDocumentWriter.h"

class BfVersionList;
namespace vize_moriva {
class RawVersion;
class RawVersionList;
}

// The versions a write-back stores, and which of them is current.
struct BfRawWriteBack {
    std::vector<std::unique_ptr<vize_moriva::RawVersion>> versions;
    int32_t currentIndex = 0;
    // The keys of the versions that are the document's own (the as-shot
    // one among them): once written, the file's versions of these keys
    // are the document's.
    std::set<int32_t> documentKeys;
};

class BfDocumentWriterImplQMT : public BfDocumentWriterImpl {
public:
    BfDocumentWriterImplQMT(bool refresh, int32_t colorSpace, int32_t areaMode);
    ~BfDocumentWriterImplQMT() override;

    // 4: the RAW data is written back, nothing developed.
    int32_t pixmapType() const override;
    // Not used: 0x8605.
    XpResult write(const BfPixmap& pixmap, const XpSharedPtr<XpTiffTagManager>& tags, XpFile& file,
                   const XpRect& crop, bool removeFrameTag) override;
    XpSharedPtr<XpTiffTagManager> readTagManager(const XpString& path) override;

    // The versions written back for a file's list and a document's list
    // (see the top of this file). A file version that the document did not
    // load but whose key a new version of the document took gets the next
    // free key, so that every key stays unique.
    static BfRawWriteBack writeBackVersions(const vize_moriva::RawVersionList& file,
                                            const BfVersionList& document);
    // The versions into a list of their own (copies), current as given.
    static XpResult fillList(const BfRawWriteBack& versions, vize_moriva::RawVersionList& list);

protected:
    XpResult writeRaw(const XpString& target) override;
    // Writes the list, the rotation and the expected capture date from the
    // source RAW file into the target, through a temporary file beside it.
    // sourceIdentity (may be null): the file the source must still be.
    // written: the identity of the file put in place, on success.
    virtual XpResult writeVersions(const XpString& source, const XpString& target,
                                   vize_moriva::RawVersionList& list, int32_t rotation,
                                   const XpStringA& captureDate, const XpFileIdentity* sourceIdentity,
                                   XpFileIdentity& written);
};

class BfDocumentWriterQMT final : public BfDocumentWriter {
public:
    BfDocumentWriterQMT(bool refresh, int32_t colorSpace, int32_t areaMode);
};
