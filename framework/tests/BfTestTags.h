#pragma once
// Tag structures built in memory for tests of what reads a file's tags:
// IFD 0, and on demand the EXIF IFD below it and the maker note below that.

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "imaging/XpTiffTagData.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"

class BfTestTags {
public:
    BfTestTags() : m_manager(new XpTiffTagManager())
    {
        m_manager->Create();
        m_ifd0 = new XpTiffTagIFD();
        m_manager->Root()->AddIfd(m_ifd0);
    }

    XpSharedPtr<XpTiffTagManager> manager() const { return m_manager; }
    XpTiffTagIFD& ifd0() { return *m_ifd0; }
    XpTiffTagIFD& exif()
    {
        if (!m_exif)
            m_exif = addSubIfd(*m_ifd0, XP_TIFF_TAG_EXIF_IFD);
        return *m_exif;
    }
    XpTiffTagIFD& makerNote()
    {
        if (!m_makerNote) {
            m_makerNote = addSubIfd(exif(), 37500);
            m_makerNote->SetMakerNote(true);
        }
        return *m_makerNote;
    }

    // A value of `count` elements of the type; the caller fills it.
    template <class T>
    static XpTiffTagData<T>& add(XpTiffTagIFD& ifd, uint16_t tag, uint32_t count)
    {
        auto* value = new XpTiffTagData<T>(tag, count);
        ifd.SetTag(value);
        return *value;
    }

private:
    static XpTiffTagIFD* addSubIfd(XpTiffTagIFD& parent, uint16_t tag)
    {
        auto* pointer = new XpTiffTagDataIFD(tag, 1);
        auto* ifd = new XpTiffTagIFD();
        pointer->AddIfd(ifd);
        parent.SetTag(pointer);
        return ifd;
    }

    XpSharedPtr<XpTiffTagManager> m_manager;
    XpTiffTagIFD* m_ifd0 = nullptr;
    XpTiffTagIFD* m_exif = nullptr;
    XpTiffTagIFD* m_makerNote = nullptr;
};
