#pragma once
// BfConverterICCProfile: converts, in place, a display tile from the
// image's colour space to a destination profile (the monitor's or a
// printer's).
//
// The source profile is the one shipped beside the program for the colour
// space of the image's best full-size pixmap: "Vize_sRGB.icc" (1),
// "Vize_AdobeRGB_1998.icc" (2), "WideGamutRGB.icc" (3), which the build
// makes and puts beside both programs. When that file is missing the
// converter has no transform and leaves the tiles as they are.
//
// prepare runs on the building thread before any conversion; convert runs
// on several workers at once, each on its own rectangle, through one
// colour transform that may be shared by threads.

#include <cstdint>
#include <memory>

#include "base/XpString.h"
#include "framework/BfConverter.h"

class XpCmmManager;

class BfConverterICCProfile : public BfConverter {
public:
    // The source profiles are looked for in the program's folder.
    BfConverterICCProfile();
    // ... or in profileFolder (tests, installations that keep them apart).
    explicit BfConverterICCProfile(const XpString& profileFolder);
    ~BfConverterICCProfile() override;

    // parameters: const char16_t*, the destination profile's path. 0; 0x8402
    // for a null path; 0x8800 for a colour space without a shipped profile
    // (or no full-size pixmap), and then no transform is set up.
    XpResult prepare(XpSharedPtr<BfDocument> document, int32_t imageIndex, const void* parameters) override;
    // 0; 0x8402 when the source pixmap is gone or the document missing.
    XpResult convert(XpSharedPtr<BfDocument> document, XpSharedPtr<BfTile> source,
                     XpSharedPtr<BfTile> destination) override;

    // The file name of the shipped profile of a colour space; empty for
    // another code.
    static XpString sourceProfileName(int32_t colorSpace);
    // The source profile in use; empty when there is no transform.
    XpString sourceProfilePath() const;
    bool hasTransform() const;

private:
    XpString m_profileFolder;
    std::unique_ptr<XpCmmManager> m_cmm;
};
