/*
 * Puts a fake in the place the views get their services from, for as long as the object lives. A
 * test first sets the answers, then lets the views call the overrides, and finally compares the
 * public record vectors, using clear() between steps. One mutex guards both settings and records
 * against calls from several threads, but the vectors themselves are read without it.
 * displayPixmap and switchAppliedVersion go further than recording or answering: they work on the
 * real document under its own lock.
 */
#pragma once
// A stand-in for the document manager and controller as the views see them,
// installed for its lifetime: a settable current document, pixmaps looked up
// in the document's image slot as the controller does, and a record of every
// request the views make.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "framework/BfConvertRequest.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"
#include "framework/BfTransaction.h"
#include "framework/BfVersionList.h"
#include "framework/IBfDocumentViewServices.h"

class BfTestViewServices final : public IBfDocumentViewServices {
public:
    // Calls that carry no image index leave imageIndex at 0, so in visibleRects and grayPoints
    // that 0 says nothing about which image was meant.
    struct VisibleRectCall {
        // A raw pointer, meant for comparing identity: it does not keep the document alive and may
        // dangle once the test lets go of it.
        BfDocument* document;
        XpRect rect;
        int32_t imageIndex = 0;
    };
    // A zoom request: kind 0 zoomAt, 1 zoomInAt, 2 zoomOutAt (zoom 0).
    struct ZoomCall {
        int32_t kind;
        double zoom;
        double x;
        double y;
    };

    BfTestViewServices() { bfSetDocumentViewServices(this); }
    // Installs nullptr rather than whatever was installed before, so two instances must not
    // overlap: the end of one would leave the other uninstalled.
    ~BfTestViewServices() override { bfSetDocumentViewServices(nullptr); }
    BfTestViewServices(const BfTestViewServices&) = delete;
    BfTestViewServices& operator=(const BfTestViewServices&) = delete;

    void setCurrentDocument(const XpSharedPtr<BfDocument>& document)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_current = document;
    }
    // Leaving out the path resets it to an empty string, so a path that is still wanted has to be
    // passed again with every call.
    void setUseMonitorProfile(bool use, const XpString& path = XpString())
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_useMonitorProfile = use;
        m_profilePath = path;
    }
    void setUsePreDevelopment(bool use)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_usePreDevelopment = use;
    }
    // What pickGrayPoint answers.
    void setGrayPointAnswer(XpResult answer)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_grayPointAnswer = answer;
    }

    XpSharedPtr<BfDocument> currentDocument() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The copy is made under the lock, so the caller keeps its document even if the test sets
        // another one right afterwards.
        return m_current;
    }
    XpSharedPtr<BfPixmap> displayPixmap(const XpSharedPtr<BfDocument>& document, int32_t pixmapType,
                                        int32_t imageIndex, int32_t level, bool fallBack) override
    {
        if (!document || !document->isLoaded())
            return XpSharedPtr<BfPixmap>();
        // Held over the whole lookup, so that the levels tried below belong to one state of the
        // document. m_lock is not needed, as no member is read.
        BfDocumentReadLock lock(*document);
        XpSharedPtr<BfPixmap> pixmap = document->image(imageIndex).pixmap(pixmapType, level);
        // Steps down one level at a time until a pixmap turns up. Asked for level 2 when only
        // level 0 is held, it tries 2, 1 and 0; without fallBack only 2 is tried. The result may
        // still be empty.
        while (fallBack && !pixmap && level > 0)
            pixmap = document->image(imageIndex).pixmap(pixmapType, --level);
        return pixmap;
    }
    XpResult setVisibleRect(const XpSharedPtr<BfDocument>& document, const XpRect& rect) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        visibleRects.push_back({document.get(), rect});
        return XP_OK;
    }
    void prioritizeVisibleArea(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                               const XpRect& rect) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        prioritized.push_back({document.get(), rect, imageIndex});
    }
    XpResult cancelAllConversions(const XpSharedPtr<BfDocument>& document) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        cancelled.push_back(document.get());
        // Pushed under the same lock as the record above, so a cancel followed by a request of
        // type t reads as {0, t} in calls.
        calls.push_back(0);
        return XP_OK;
    }
    XpSharedPtr<BfTransaction> requestConversion(const XpSharedPtr<BfDocument>& document,
                                                 const BfConvertRequest& request, int32_t ignoreOrientation) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Non-fatal checks: a wrong argument fails the running test, yet the request is still
        // recorded below.
        EXPECT_EQ(ignoreOrientation, 0);
        EXPECT_NE(document.get(), nullptr);
        requests.push_back(request);
        calls.push_back(request.pixmapType);
        // Nothing is converted, so the calling view gets an empty transaction and has no work to
        // wait for.
        return XpSharedPtr<BfTransaction>();
    }
    XpResult zoomAt(const XpSharedPtr<BfDocument>&, double zoom, double x, double y) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The document is not recorded, so a test with several documents cannot tell from zooms
        // which one was meant.
        zooms.push_back({0, zoom, x, y});
        return XP_OK;
    }
    XpResult zoomInAt(const XpSharedPtr<BfDocument>&, double x, double y) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        zooms.push_back({1, 0.0, x, y});
        return XP_OK;
    }
    XpResult zoomOutAt(const XpSharedPtr<BfDocument>&, double x, double y) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        zooms.push_back({2, 0.0, x, y});
        return XP_OK;
    }
    XpResult setSelection(const XpSharedPtr<BfDocument>& document, int32_t imageIndex, const XpRect& rect) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        selections.push_back({document.get(), rect, imageIndex});
        return XP_OK;
    }
    XpResult clearSelection(const XpSharedPtr<BfDocument>& document) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        cleared.push_back(document.get());
        return XP_OK;
    }
    XpResult pickGrayPoint(const XpSharedPtr<BfDocument>& document, const XpRect& rect) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        grayPoints.push_back({document.get(), rect});
        return m_grayPointAnswer;
    }
    XpResult refreshDisplay(const XpSharedPtr<BfDocument>& document) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        refreshed.push_back(document.get());
        return XP_OK;
    }
    // Applies the version as the controller does: slot 0 takes its
    // parameters and it becomes the applied one.
    XpResult switchAppliedVersion(const XpSharedPtr<BfDocument>& document, int32_t id) override
    {
        {
            // The scope ends before the document is locked, so this thread never holds m_lock
            // while it waits for the document. The id is recorded even when the lookup below
            // fails.
            std::lock_guard<std::mutex> guard(m_lock);
            switchedVersions.push_back(id);
        }
        BfDocumentWriteLock lock(*document);
        const XpSharedPtr<BfVersionData> version = document->versions().findVersion(id);
        // An unknown id leaves both the applied version and the image's parameters as they were.
        if (!version)
            return XP_E_FAIL;
        // Both changes happen under one write lock, so a reader cannot see the new id beside the
        // old parameters.
        document->versions().setAppliedVersionId(id);
        document->image(0).setDevelopmentParameters(version->parameters());
        return XP_OK;
    }
    bool usePreDevelopment() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_usePreDevelopment;
    }
    bool useMonitorProfile() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_useMonitorProfile;
    }
    XpString monitorProfilePath() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_profilePath;
    }

    // Empties the records only. The current document, the profile settings, the pre-development
    // flag and the gray point answer stay as set.
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        visibleRects.clear();
        prioritized.clear();
        cancelled.clear();
        requests.clear();
        calls.clear();
        zooms.clear();
        selections.clear();
        cleared.clear();
        refreshed.clear();
        grayPoints.clear();
        switchedVersions.clear();
    }

    // What the views asked for. Read them once the views are idle.
    std::vector<VisibleRectCall> visibleRects;
    std::vector<VisibleRectCall> prioritized;
    std::vector<BfDocument*> cancelled;
    // Holds copies, so a view may change or drop its request after the call.
    std::vector<BfConvertRequest> requests;
    std::vector<int32_t> switchedVersions;
    // In order: 0 for a cancel, the pixmap type of a request.
    std::vector<int32_t> calls;
    std::vector<ZoomCall> zooms;
    std::vector<VisibleRectCall> selections;
    std::vector<BfDocument*> cleared;
    std::vector<BfDocument*> refreshed;
    std::vector<VisibleRectCall> grayPoints;

private:
    std::mutex m_lock;
    XpSharedPtr<BfDocument> m_current;
    bool m_useMonitorProfile = false;
    XpString m_profilePath;
    bool m_usePreDevelopment = true;
    XpResult m_grayPointAnswer = XP_OK;
};
