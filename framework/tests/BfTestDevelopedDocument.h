#pragma once
// A running application with a RAW document whose slot 0 holds converted
// pixmaps, for tests of what the controller's development, display and
// version operations and the document commands do to a document.
//
// Every pixmap is made small unless asked otherwise and has one tile marked
// done, so that a test tells by the done flags what was marked for
// conversion. Parameter sets are told apart by their names.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "BfTestBusRecorder.h"
#include "BfTestFiles.h"
#include "base/XpRegistry.h"
#include "framework/BfApplication.h"
#include "framework/BfData.h"
#include "framework/BfDevelopmentEffect.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/BfPixmapQMT.h"
#include "framework/BfTile.h"
#include "framework/BfVersionList.h"
#include "XpTestPaths.h"

// The pixmaps of one level: RAW data (4) -> engine result (5) -> display (6).
struct BfTestLevelChain {
    XpSharedPtr<BfPixmap> data, engine, display;
};

class BfTestDevelopedDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        XpRegistry::SetStoreFolder(registryFolder.path());
        BfApplicationStart start;
        start.resourceFolder = XpString::FromUtf8(BF_TEST_RESOURCE_DIR);
        start.notificationHandler = &BfTestDevelopedDocument::window;
        start.context = this;
        application = bfCreateApplication(start);
        controller = application->getDocumentController();
        documents = application->getDocumentManager();
        recorder = std::make_unique<BfTestBusRecorder>(*application->getNotificationManager());
        document = documents->createDocument(BfDocument::kKindRaw, true);
        document->setLoaded(true);
    }
    void TearDown() override
    {
        recorder.reset();
        document = XpSharedPtr<BfDocument>();
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    static XpSharedPtr<BfPixmap> made(XpSharedPtr<BfPixmap> pixmap, int32_t width, int32_t height,
                                      const XpSharedPtr<BfPixmap>& source)
    {
        EXPECT_EQ(pixmap->allocate(width, height), XP_OK);
        if (source) {
            pixmap->setSource(source);
            XpSharedPtr<BfTile> tile(new BfTile(pixmap, XpRect(0, 0, width, height)));
            tile->setDone();
            pixmap->tiles().push_back(tile);
        }
        return pixmap;
    }

    // A level of the slot: the RAW data and engine result small, the display
    // of the size given.
    BfTestLevelChain addLevel(int32_t slot, int32_t level, int32_t width, int32_t height)
    {
        BfTestLevelChain chain;
        chain.data = made(XpSharedPtr<BfPixmap>(new BfPixmapQMT), 16, 12, XpSharedPtr<BfPixmap>());
        chain.engine = made(XpSharedPtr<BfPixmap>(new BfPixmapMoriva), 16, 12, chain.data);
        chain.display = made(XpSharedPtr<BfPixmap>(new BfPixmapCache(6)), width, height, chain.engine);
        BfImage& image = document->image(slot);
        image.setPixmap(chain.data, level);
        image.setPixmap(chain.engine, level);
        image.setPixmap(chain.display, level);
        image.setLevelImageRect(level, XpRect(0, 0, width, height));
        return chain;
    }

    static void markDone(const XpSharedPtr<BfPixmap>& pixmap)
    {
        for (const XpSharedPtr<BfTile>& tile : pixmap->tiles())
            tile->setDone();
    }
    static bool isDone(const XpSharedPtr<BfPixmap>& pixmap) { return pixmap->tiles().allDone(); }

    static BfDevelopmentParameters named(const char16_t* name)
    {
        BfDevelopmentParameters parameters;
        parameters.SetName(name);
        return parameters;
    }
    XpString slotName(int32_t slot) const { return document->image(slot).developmentParameters().GetName(); }
    void setSlotName(int32_t slot, const char16_t* name)
    {
        document->image(slot).developmentParameters().SetName(name);
    }

    // The document's versions: one record per id, named "v<id>".
    void addVersions(std::initializer_list<int32_t> ids, int32_t current, int32_t applied)
    {
        BfVersionList& versions = document->versions();
        for (const int32_t id : ids) {
            BfVersionData record;
            record.setId(id);
            const XpString name = XpString(u"v") + XpString::FromUtf8(std::to_string(id));
            record.parameters().SetName(name);
            versions.addVersion(record, false);
        }
        versions.setCurrentVersionId(current);
        versions.setAppliedVersionId(applied);
    }
    XpString versionName(int32_t id) const
    {
        const XpSharedPtr<BfVersionData> version = document->versions().findVersion(id);
        return version ? version->parameters().GetName() : XpString(u"(none)");
    }

    // The codes of the internal notifications posted since the last call,
    // for the document (or for none).
    std::vector<int32_t> posted()
    {
        std::vector<int32_t> codes;
        for (const auto& n : (last = recorder->flush()))
            if (n->getType() == bfNotificationTypeInternal)
                codes.push_back(n->getCode());
        return codes;
    }
    // The data of the i-th notification with the code among those posted()
    // saw last; the default when there is none.
    template <class T>
    T dataOf(int32_t code, size_t index = 0, T fallback = T()) const
    {
        for (const auto& n : last) {
            if (n->getCode() != code || n->getType() != bfNotificationTypeInternal)
                continue;
            if (index-- == 0) {
                const auto* data = dynamic_cast<const BfData<T>*>(n->getData().get());
                return data ? data->value() : fallback;
            }
        }
        return fallback;
    }
    int32_t effectOf(size_t index = 0) const
    {
        return dataOf<bfDevelopmentEffectFlags>(20010, index, static_cast<bfDevelopmentEffectFlags>(-1));
    }

    // Prompts that reached the window, by code.
    std::vector<int32_t> warnings()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_warnings;
    }

    BfTestFolder registryFolder;
    BfApplication* application = nullptr;
    BfDocumentController* controller = nullptr;
    BfDocumentManager* documents = nullptr;
    std::unique_ptr<BfTestBusRecorder> recorder;
    XpSharedPtr<BfDocument> document;
    std::vector<XpSharedPtr<BfNotification>> last;

private:
    static bool window(XpSharedPtr<BfNotification> notification, void* context)
    {
        auto* self = static_cast<BfTestDevelopedDocument*>(context);
        if (notification->isSynchronous())
            notification->setResult(bfPromptOk);
        if (notification->getType() == bfNotificationTypeWarning) {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_warnings.push_back(notification->getCode());
        }
        return true;
    }

    std::mutex m_lock;
    std::vector<int32_t> m_warnings;
};
