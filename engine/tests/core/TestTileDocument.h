#pragma once
// Stand-ins for a raw tile document's neighbours: a parser that hands out a
// raw plane, as-shot settings and records per colour mode, and a processor
// that only counts what it is asked to do.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/UserAdjuster.h"
#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/DevelopmentProcessor.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/core/RawTileDocument.h"
#include "engine/formats/Parser.h"

namespace vize_moriva::testing {

class TestParser : public Parser {
public:
    // A raw plane of width x height (margin 0) whose samples follow the
    // colour-filter site, and records for colour modes 0 and 1.
    TestParser(int32_t width, int32_t height, int32_t modelCode = 300)
    {
        raw.allocate(width, height, 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                *raw.pixel(x, y) = static_cast<int16_t>(1000 + 1000 * (x % 2) + 2000 * (y % 2));
        for (int32_t mode : {0, 1}) {
            auto record = std::make_unique<CameraProcessingRecord>();
            record->colorMode = mode;
            record->modelCode = modelCode;
            records[mode] = std::move(record);
        }
    }

    UserAdjuster* asShotAdjuster() const override { return hasAsShot ? &asShot : nullptr; }
    CameraProcessingRecord* findColorModeRecord(int32_t mode) override
    {
        auto it = records.find(mode);
        return it == records.end() ? nullptr : it->second.get();
    }
    PlaneBuffer* rawPlane() const override { return hasRaw ? &raw : nullptr; }

    mutable PlaneBuffer raw;
    mutable UserAdjuster asShot;
    bool hasAsShot = true;
    bool hasRaw = true;
    std::map<int32_t, std::unique_ptr<CameraProcessingRecord>> records;
};

// What the processor was asked, shared with the test after the document
// took the processor.
struct ProcessorLog {
    int32_t setups = 0;
    int32_t cameraRecords = 0;
    int32_t adjusters = 0;
    int32_t rebuilds = 0;
    int32_t setupResult = 0;
    std::function<void()> onRebuild; // called inside every rebuild
};

// A processor that installs a record and an adjustment but builds no
// tables, and counts what it is asked.
class TestProcessor : public DevelopmentProcessor {
public:
    explicit TestProcessor(std::shared_ptr<ProcessorLog> log) : m_log(std::move(log)) {}

    int setup(PlaneBuffer* rawPlane, RawTileDocument* document) override
    {
        ++m_log->setups;
        if (m_log->setupResult)
            return m_log->setupResult;
        m_cameraRecord = std::make_unique<CameraProcessingRecord>();
        m_adjuster = std::make_unique<UserAdjuster>();
        m_rawPlane = rawPlane;
        m_document = document;
        return 0;
    }
    void setCameraRecord(const CameraProcessingRecord& record, const UserAdjuster* adjuster) override
    {
        ++m_log->cameraRecords;
        m_cameraRecord->copy(record);
        m_colorMode = record.colorMode;
        m_colorModeParameter = record.colorModeParameter;
        m_modelCode = record.modelCode;
        m_adjuster->assign(adjuster);
    }
    void setAdjuster(const UserAdjuster& adjuster) override
    {
        ++m_log->adjusters;
        m_adjuster->assign(&adjuster);
    }
    void rebuild() override
    {
        ++m_log->rebuilds;
        if (m_log->onRebuild)
            m_log->onRebuild();
    }

private:
    std::shared_ptr<ProcessorLog> m_log;
};

inline RawTileDocument::ProcessorFactory testProcessorFactory(std::shared_ptr<ProcessorLog> log)
{
    return [log] { return std::make_unique<TestProcessor>(log); };
}

// A document with the parser attached and all three levels created the way
// the RAW file bridge makes them, then invalidated.
inline std::unique_ptr<RawTileDocument> openedDocument(TestParser& parser, std::shared_ptr<ProcessorLog> log,
                                                       bool withWorkPlanes = true)
{
    auto document = std::make_unique<RawTileDocument>(testProcessorFactory(std::move(log)));
    if (document->attachParser(&parser) != 0)
        return nullptr;
    for (int32_t level = 0; level < RawTileDocument::kLevelCount; ++level) {
        int32_t w = 0, h = 0;
        RawTileDocument::levelSize(level, parser.raw.width(), parser.raw.height(), w, h);
        if (document->createLevel(w, h, 0, withWorkPlanes, level) != 0)
            return nullptr;
    }
    document->invalidateAll();
    return document;
}

} // namespace vize_moriva::testing
