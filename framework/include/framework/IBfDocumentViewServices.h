#pragma once
// What the views that follow a document ask of the rest of the framework:
// which document is current (the document manager), the pixmaps to paint,
// the visible area, zoom, selection, grey point and conversions of a
// document (the document controller), and the display settings of the
// configuration.
//
// The application installs one implementation for its lifetime
// (bfSetDocumentViewServices); tests install a stand-in. The views look it
// up on every call, from any thread, so an implementation must be callable
// from the bus's dispatcher threads and the window thread at once. Without
// one the views see no current document, no pixmaps, and their requests
// reach nobody.

#include <cstdint>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"

class BfDocument;
class BfPixmap;
class BfTransaction;
struct BfConvertRequest;

class IBfDocumentViewServices {
public:
    virtual ~IBfDocumentViewServices() = default;

    // The front document of the document manager; empty when none is open.
    virtual XpSharedPtr<BfDocument> currentDocument() = 0;

    // The pixmap of the type in the slot's level of a loaded document; with
    // fallBack the next lower level that has one while the level has none.
    // Empty when there is none or the document is not loaded.
    virtual XpSharedPtr<BfPixmap> displayPixmap(const XpSharedPtr<BfDocument>& document, int32_t pixmapType,
                                                int32_t imageIndex, int32_t level, bool fallBack) = 0;
    // Stores the document's visible rectangle (full-size coordinates) and
    // tells the views when it changed.
    virtual XpResult setVisibleRect(const XpSharedPtr<BfDocument>& document, const XpRect& rect) = 0;
    // Lets the running conversion of the slot convert the tiles near the
    // rectangle first.
    virtual void prioritizeVisibleArea(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                       const XpRect& rect) = 0;
    // Withdraws the conversions of both slots and waits for them; 0x8000 for
    // a document that is not loaded.
    virtual XpResult cancelAllConversions(const XpSharedPtr<BfDocument>& document) = 0;
    // Starts (or finds running) the conversion the request describes; the
    // transaction, or an empty pointer.
    virtual XpSharedPtr<BfTransaction> requestConversion(const XpSharedPtr<BfDocument>& document,
                                                         const BfConvertRequest& request,
                                                         int32_t ignoreOrientation) = 0;

    // The zoom factor held to 1/8 .. 4 around a point (full-size
    // coordinates), or the next step above or below the current factor
    // around it; 20011 tells the views when it changed.
    virtual XpResult zoomAt(const XpSharedPtr<BfDocument>& document, double zoom, double x, double y) = 0;
    virtual XpResult zoomInAt(const XpSharedPtr<BfDocument>& document, double x, double y) = 0;
    virtual XpResult zoomOutAt(const XpSharedPtr<BfDocument>& document, double x, double y) = 0;
    // Selects a rectangle of a slot (full-size coordinates), or nothing;
    // both start what the selection needs and post 20018.
    virtual XpResult setSelection(const XpSharedPtr<BfDocument>& document, int32_t imageIndex,
                                  const XpRect& rect) = 0;
    virtual XpResult clearSelection(const XpSharedPtr<BfDocument>& document) = 0;
    // Hands the area picked for the grey point (displayed full-size
    // coordinates of slot 0) to the development view; 0 when it was handed
    // on, 0x8000 when it lies outside the image or nothing is loaded.
    virtual XpResult pickGrayPoint(const XpSharedPtr<BfDocument>& document, const XpRect& rect) = 0;
    // Drops the display pixmaps of both slots so that everything shown is
    // converted again (a new monitor profile); 20010 tells the views.
    virtual XpResult refreshDisplay(const XpSharedPtr<BfDocument>& document) = 0;

    // The configuration's "UseMonitorProfile", "MonitorProfilePath" and
    // "UsePreDevelopment".
    virtual bool useMonitorProfile() = 0;
    virtual XpString monitorProfilePath() = 0;
    virtual bool usePreDevelopment() = 0;

    // Applies the document's stored version of that id to slot 0 (its
    // development parameters); 0 when it is applied (also when it already
    // was), 0x8000 when the document has no such version or the services
    // cannot switch versions.
    virtual XpResult switchAppliedVersion(const XpSharedPtr<BfDocument>& document, int32_t id);
};

// Installs the services (null uninstalls them). Install before the views
// may be called and uninstall only after they stopped.
void bfSetDocumentViewServices(IBfDocumentViewServices* services);
IBfDocumentViewServices* bfDocumentViewServices();
