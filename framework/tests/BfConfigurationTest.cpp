#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BfTestFiles.h"
#include "base/XpIniElement.h"
#include "framework/BfConfiguration.h"

namespace bf_configuration_test {

namespace {

XpIniDict* section(XpIniDict& root)
{
    return static_cast<XpIniDict*>(root.Find(u"Configuration"));
}

BfDevelopmentParameters pooled(const char16_t* name)
{
    BfDevelopmentParameters parameters;
    parameters.SetName(name);
    return parameters;
}

// Everything a load may change, for comparing records.
struct Snapshot {
    explicit Snapshot(const BfConfiguration& c)
    {
        values = {c.getWorkingColorSpace(), c.getUseMonitorProfile(), c.getUseTransparentPalette(),
                  c.getActivePaletteAlpha(),  c.getInactivePaletteAlpha(), c.getUseSIMD(),
                  c.getUseOldEngine(),        c.getUsePreDevelopment(),  c.getUseMemoryCache(),
                  c.getUseCameraDevParam()};
        path = c.getMonitorProfilePath();
        for (int32_t i = 0; i < c.registeredApplicationCount(); ++i)
            applications.push_back(c.registeredApplicationAt(i).name());
        for (int32_t i = 0; i < c.parameterPoolCount(); ++i)
            pool.push_back(c.parameterPoolAt(i).GetName());
    }
    bool operator==(const Snapshot&) const = default;

    std::vector<int32_t> values;
    XpString path;
    std::vector<XpString> applications;
    std::vector<XpString> pool;
};

// A configuration unlike the defaults in every field.
void fill(BfConfiguration& c)
{
    BfExportParameters editor;
    editor.name() = u"Editor";
    editor.setType(BfExportParameters::kTypeJpeg);
    c.addRegisteredApplication(editor);
    BfExportParameters viewer;
    viewer.name() = u"Viewer";
    c.addRegisteredApplication(viewer);
    c.addParameterPool(pooled(u"first"));
    c.addParameterPool(pooled(u"second"));
    c.setWorkingColorSpace(2);
    c.setMonitorProfilePath(u"/nowhere/display.icc");
    c.setUseTransparentPalette(true);
    c.setActivePaletteAlpha(90);
    c.setInactivePaletteAlpha(40);
    c.setUseSIMD(!c.isSIMDAvailable());
    c.setUseOldEngine(true);
    c.setUsePreDevelopment(false);
    c.setUseMemoryCache(false);
    c.setUseCameraDevParam(true);
}

TEST(BfConfiguration, RoundTripKeepsEveryField)
{
    BfConfiguration fresh;
    XpIniDict freshDict;
    ASSERT_EQ(fresh.Save(freshDict), XP_OK);
    int32_t useSimd = -1;
    ASSERT_TRUE(XpSerialize::GetLong(*section(freshDict), u"UseSIMD", &useSimd));
    EXPECT_EQ(useSimd, fresh.isSIMDAvailable() ? 1 : 0);
#if defined(__x86_64__)
    EXPECT_TRUE(fresh.isSIMDAvailable());
#endif

    BfConfiguration written;
    fill(written);
    XpIniDict dict;
    ASSERT_EQ(written.Save(dict), XP_OK);
    BfConfiguration read;
    ASSERT_EQ(read.Load(dict), XP_OK);
    EXPECT_EQ(Snapshot(read), Snapshot(written));
    EXPECT_EQ(read.registeredApplicationAt(0).type(), BfExportParameters::kTypeJpeg);
    // The stored switch is taken as read; the processor's answer stays true.
    EXPECT_EQ(read.getUseSIMD(), !read.isSIMDAvailable());

    // A record without a section, or saved into a section that holds its
    // keys already, fails.
    XpIniDict empty;
    EXPECT_EQ(read.Load(empty), XP_E_FAIL);
    EXPECT_EQ(written.Save(dict), XP_E_FAIL);
}

TEST(BfConfiguration, MonitorProfileIsUsedOnlyWhileItsFileExists)
{
    BfTestFolder folder;
    const XpString existing = folder.write("display.icc", "profile");
    for (const XpString& path : {existing, folder.file("removed.icc")}) {
        BfConfiguration written;
        written.setUseMonitorProfile(true);
        written.setMonitorProfilePath(path);
        XpIniDict dict;
        ASSERT_EQ(written.Save(dict), XP_OK);
        BfConfiguration read;
        ASSERT_EQ(read.Load(dict), XP_OK);
        EXPECT_EQ(read.getUseMonitorProfile(), path == existing) << path;
        EXPECT_EQ(read.getMonitorProfilePath(), path);
    }
}

TEST(BfConfiguration, PooledSetsThatDoNotLoadAreDropped)
{
    BfConfiguration written;
    for (const char16_t* name : {u"first", u"second", u"third"})
        written.addParameterPool(pooled(name));
    for (const char16_t* name : {u"one", u"two"}) {
        BfExportParameters application;
        application.name() = name;
        written.addRegisteredApplication(application);
    }
    XpIniDict dict;
    ASSERT_EQ(written.Save(dict), XP_OK);
    XpIniDict& configuration = *section(dict);
    ASSERT_EQ(static_cast<XpIniDict*>(configuration.Find(u"ParameterPool_1"))->Remove(u"DevelopmentParameters"), XP_OK);
    ASSERT_EQ(configuration.Remove(u"RegisteredApplication_0/ExportParameters/Type"), XP_OK);

    BfConfiguration read;
    ASSERT_EQ(read.Load(dict), XP_OK);
    ASSERT_EQ(read.parameterPoolCount(), 2);
    EXPECT_EQ(read.parameterPoolAt(0).GetName(), u"first");
    EXPECT_EQ(read.parameterPoolAt(1).GetName(), u"third");
    ASSERT_EQ(read.registeredApplicationCount(), 1);
    EXPECT_EQ(read.registeredApplicationAt(0).name(), u"two");
}

TEST(BfConfiguration, AnyMissingKeyOrEntryLoadsNothing)
{
    BfConfiguration written;
    fill(written);
    XpIniDict reference;
    ASSERT_EQ(written.Save(reference), XP_OK);

    std::vector<XpString> keys;
    for (const auto& [key, node] : section(reference)->Entries())
        keys.push_back(key);
    ASSERT_EQ(keys.size(), 17u);

    BfConfiguration target;
    fill(target);
    target.addParameterPool(pooled(u"kept"));
    const Snapshot before(target);
    for (const XpString& key : keys) {
        XpIniDict dict;
        ASSERT_EQ(written.Save(dict), XP_OK);
        ASSERT_EQ(section(dict)->Remove(key), XP_OK);
        EXPECT_EQ(target.Load(dict), XP_E_FAIL) << key;
        EXPECT_TRUE(Snapshot(target) == before) << key;
    }

    // A count above the entries stored, and a value of another kind.
    XpIniDict dict;
    ASSERT_EQ(written.Save(dict), XP_OK);
    ASSERT_EQ(section(dict)->Find(u"ParameterPoolCount")->SetInt64(3), XP_OK);
    EXPECT_EQ(target.Load(dict), XP_E_FAIL);
    ASSERT_EQ(section(dict)->Find(u"ParameterPoolCount")->SetInt64(2), XP_OK);
    ASSERT_EQ(section(dict)->Remove(u"UseSIMD"), XP_OK);
    ASSERT_EQ(section(dict)->Add(u"UseSIMD", XP_INI_STRING, u"1"), XP_OK);
    EXPECT_EQ(target.Load(dict), XP_E_FAIL);
    EXPECT_TRUE(Snapshot(target) == before);
}

TEST(BfConfiguration, ListOperationsIgnoreIndexesOutsideTheList)
{
    BfConfiguration c;
    BfExportParameters application;
    application.name() = u"first";
    EXPECT_EQ(c.addRegisteredApplication(application), 0);
    application.name() = u"second";
    EXPECT_EQ(c.addRegisteredApplication(application), 1);
    c.removeRegisteredApplication(-1);
    c.removeRegisteredApplication(2);
    EXPECT_EQ(c.registeredApplicationCount(), 2);
    c.setRegisteredApplication(5, application);
    EXPECT_EQ(c.registeredApplicationAt(5), BfExportParameters());
    c.removeRegisteredApplication(0);
    EXPECT_EQ(c.registeredApplicationAt(0).name(), u"second");
    c.clearRegisteredApplications();
    EXPECT_EQ(c.registeredApplicationCount(), 0);

    EXPECT_EQ(c.addParameterPool(pooled(u"a")), 0);
    c.removeParameterPool(-1);
    c.removeParameterPool(1);
    EXPECT_EQ(c.parameterPoolCount(), 1);
    c.setParameterPool(0, pooled(u"b"));
    EXPECT_EQ(c.parameterPoolAt(0).GetName(), u"b");
    c.removeParameterPool(0);
    EXPECT_EQ(c.parameterPoolCount(), 0);
}

TEST(BfConfiguration, EngineSwitchesRedevelopOnlyOnChangeAndAfterStoring)
{
    BfConfiguration c;
    std::vector<std::pair<bool, bool>> seen;  // {old engine, memory cache} as the redevelopment saw them
    c.setRedevelopHandler([&] { seen.emplace_back(c.getUseOldEngine(), c.getUseMemoryCache()); });

    c.setUseMemoryCache(true);
    c.setUseOldEngine(false);
    EXPECT_TRUE(seen.empty());

    c.setUseMemoryCache(false);
    c.setUseOldEngine(true);
    c.setUseOldEngine(true);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(false, false));
    EXPECT_EQ(seen[1], std::make_pair(true, false));

    // The other switches never redevelop.
    c.setUseCameraDevParam(true);
    c.setUsePreDevelopment(false);
    c.setUseSIMD(!c.getUseSIMD());
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace

// Two programs with the same file, each writing its changes as they are
// made: neither puts its older copy of the rest over what the other wrote.
TEST(BfConfiguration, ChangesAreMadeInWhatTheFileHoldsThen)
{
    BfTestFolder folder;
    const XpString path = folder.file("config.xml");
    struct Program {
        BfConfiguration record;
        std::vector<XpResult> written;
    };
    Program first;
    Program second;
    for (Program* program : {&first, &second}) {
        program->record.setChangeHandler([program, &path](const BfConfiguration::Change& change) {
            program->written.push_back(program->record.updateFile(path, change));
        });
    }
    auto onDisk = [&path] {
        BfConfiguration read;
        XpIniDict dict;
        EXPECT_EQ(dict.Load(path.GetString()), XP_OK);
        EXPECT_EQ(read.Load(dict), XP_OK);
        return Snapshot(read);
    };

    // The first change makes the file whole, from the record that has it.
    first.record.setActivePaletteAlpha(80);
    ASSERT_EQ(first.written, std::vector<XpResult>{XP_OK});
    EXPECT_EQ(onDisk(), Snapshot(first.record));

    // Sets stored by both; each sees the other's after its own write.
    first.record.storeParameterPool(pooled(u"Portrait"));
    second.record.storeParameterPool(pooled(u"Harbour"));
    EXPECT_EQ(onDisk().pool, (std::vector<XpString>{u"Portrait", u"Harbour"}));
    EXPECT_EQ(Snapshot(second.record).pool, onDisk().pool);
    // Stored again under its name: replaced, not listed twice.
    BfDevelopmentParameters brighter = pooled(u"Harbour");
    brighter.GetAdjuster()->userExposure = 150;
    first.record.storeParameterPool(brighter);
    EXPECT_EQ(onDisk().pool, (std::vector<XpString>{u"Portrait", u"Harbour"}));

    // A preference changed by one leaves the other's as that one wrote it:
    // the second never had 80 and does not put its 100 back.
    second.record.setUseTransparentPalette(true);
    EXPECT_EQ(onDisk().values, [&] {
        Snapshot expected(first.record);
        expected.values[2] = 1;
        return expected.values;
    }());
    // A value set to what it is changes nothing and writes nothing.
    const size_t writes = second.written.size();
    second.record.setUseTransparentPalette(true);
    EXPECT_EQ(second.written.size(), writes);

    // Removed by name: the second's index of "Portrait" is the first's too,
    // but a set another program removed is not taken for a neighbour.
    first.record.removeParameterPool(0);
    EXPECT_EQ(onDisk().pool, (std::vector<XpString>{u"Harbour"}));
    second.record.removeParameterPool(0); // "Portrait", gone already
    EXPECT_EQ(onDisk().pool, (std::vector<XpString>{u"Harbour"}));
    EXPECT_EQ(Snapshot(second.record).pool, (std::vector<XpString>{u"Harbour"}));
    {
        XpIniDict dict;
        ASSERT_EQ(dict.Load(path.GetString()), XP_OK);
        BfConfiguration read;
        ASSERT_EQ(read.Load(dict), XP_OK);
        EXPECT_EQ(read.parameterPoolAt(0).GetAdjuster()->userExposure, 150);
    }

    // A group is written once, at its end.
    {
        BfConfiguration::ChangeGroup together(&first.record);
        first.record.setWorkingColorSpace(3);
        first.record.setInactivePaletteAlpha(20);
        EXPECT_EQ(onDisk().values[0], 0);
    }
    EXPECT_EQ(onDisk().values[0], 3);
    EXPECT_EQ(onDisk().values[4], 20);

    // A chosen monitor profile whose file is missing for a while stays
    // chosen in the file when something else is written.
    {
        XpIniDict dict;
        ASSERT_EQ(dict.Load(path.GetString()), XP_OK);
        XpIniDict* stored = section(dict);
        ASSERT_EQ(stored->Find(u"UseMonitorProfile")->SetInt64(1), XP_OK);
        ASSERT_EQ(dict.Save(path.GetString()), XP_OK);
    }
    first.record.setUseCameraDevParam(true);
    {
        XpIniDict dict;
        ASSERT_EQ(dict.Load(path.GetString()), XP_OK);
        int32_t use = 0;
        ASSERT_TRUE(XpSerialize::GetLong(*section(dict), u"UseMonitorProfile", &use));
        EXPECT_EQ(use, 1);
    }

    // A file that does not load is left as it is, and the change answered
    // as not written.
    folder.write("config.xml", "<plist><dict><key>Configuration</key><dict/></dict></plist>");
    const std::vector<std::string> names = folder.names();
    first.record.storeParameterPool(pooled(u"Night"));
    EXPECT_NE(first.written.back(), XP_OK);
    std::ifstream in(folder.file("config.xml").ToUtf8());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "<plist><dict><key>Configuration</key><dict/></dict></plist>");
    EXPECT_EQ(folder.names(), names) << "no temporary left";
}

} // namespace bf_configuration_test
