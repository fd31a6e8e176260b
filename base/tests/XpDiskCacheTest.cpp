/*
 * Drives XpDiskCache against real files in a temporary folder and checks the bytes it leaves
 * there, so the slot and index layouts are pinned down along with the behaviour. In the fixture,
 * open, put and get use the cache as a caller would, while patch, setSeconds, le64 and text work
 * on the files beneath it. Destroying a cache writes its index, and a later open either takes that
 * index or scans the data file. Several tests therefore depend on where a scope ends and on time
 * stamps being put back after a change.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/XpDiskCache.h"
#include "base/XpFile.h"
#include "fixtures/XpTempDir.h"

namespace xp_disk_cache_test {

using namespace XpDiskCacheLayout;

namespace {

// Members are public because the damage functions of one test reach them through an
// XpDiskCacheTest reference, which the class TEST_F derives could not do with protected members.
class XpDiskCacheTest : public ::testing::Test {
public:
    // The sources exist before a cache opens, since a record is tied to its source's times. The
    // chmod is there because the mode create_directory leaves depends on the umask.
    XpDiskCacheTest()
    {
        temp.Write("src/a.jpg", "a");
        temp.Write("src/b.jpg", "b");
        temp.Write("src/c.jpg", "c");
        std::filesystem::create_directory(temp.Native("cache"));
        ::chmod(temp.Native("cache").c_str(), 0700);
    }

    XpString source(const char* name) const { return temp.Path(std::string("src/") + name); }
    XpString folder() const { return temp.Path("cache"); }
    std::string dataNative() const { return temp.Native("cache/.Vize_tessaro_BrowserDiskCache"); }
    std::string indexNative() const { return dataNative() + ".idx"; }

    std::unique_ptr<XpDiskCache> open()
    {
        auto cache = std::make_unique<XpDiskCache>(folder(), u"Vize", u"tessaro", u"BrowserDiskCache");
        // Waits for the loader so that callers get settled answers from WasLoadedFromIndex and
        // GetRecordCount.
        cache->WaitForLoader();
        return cache;
    }

    // Returns 0x8109 when no view is given, the same code as a write past the data area. Close is
    // also called after a failed Open or Write.
    static XpResult put(XpDiskCache& cache, const XpString& path, const XpString& kind, const std::string& bytes)
    {
        const XpSharedPtr<XpAbstractFile> view = cache.OpenEntry(path, kind, false);
        if (!view)
            return 0x8109;
        XpResult result = view->Open(XP_FILE_WRITE, XP_SHARE_READ);
        if (result == XP_OK)
            result = view->Write(bytes.data(), bytes.size(), nullptr);
        view->Close();
        return result;
    }

    static std::string get(XpDiskCache& cache, const XpString& path, const XpString& kind)
    {
        const XpSharedPtr<XpAbstractFile> view = cache.OpenEntry(path, kind, true);
        if (!view || view->Open(XP_FILE_READ, XP_SHARE_READ) != XP_OK)
            return "<none>";
        std::string bytes(size_t(view->GetSize()), '\0');
        uint64_t read = 0;
        if (!bytes.empty())
            view->Read(bytes.data(), bytes.size(), &read);
        return bytes;
    }

    // Three records a, b, c of kind "Thumbnail", then an orderly shutdown.
    void writeThree()
    {
        auto cache = open();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            ASSERT_EQ(put(*cache, source(name), u"Thumbnail", std::string("data of ") + name), XP_OK);
    }

    static int64_t seconds(const std::string& native)
    {
        XpDateTime modified;
        XpFile(XpString::FromUtf8(native)).GetTimes(nullptr, &modified, nullptr);
        return modified.ToTime64();
    }
    static void setSeconds(const std::string& native, int64_t value)
    {
        const XpDateTime stamp(value);
        XpFile(XpString::FromUtf8(native)).ApplyTimes(nullptr, &stamp, nullptr);
    }
    static uint64_t le64(const std::string& bytes, size_t at)
    {
        uint64_t v = 0;
        // Takes the highest byte first, so the byte at the lowest address ends up least
        // significant: 01 18 followed by zeros gives 0x1801, or 6145.
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | uint8_t(bytes[at + size_t(i)]);
        return v;
    }
    static std::u16string text(const std::string& bytes, size_t at, size_t units)
    {
        std::u16string out;
        for (size_t i = 0; i < units; ++i) {
            const char16_t unit = char16_t(uint8_t(bytes[at + 2 * i]) | (uint8_t(bytes[at + 2 * i + 1]) << 8));
            if (!unit)
                break;
            out.push_back(unit);
        }
        return out;
    }
    // Grows the file with zero bytes where the patch reaches past its end. Rewriting changes the
    // last-write time, so a caller who wants only the content to differ has to put the old time
    // back.
    static void patch(const std::string& native, size_t at, const std::string& bytes)
    {
        std::string all = xpfixtures::XpTempDir::ReadFile(native);
        if (all.size() < at + bytes.size())
            all.resize(at + bytes.size());
        all.replace(at, bytes.size(), bytes);
        std::ofstream(native, std::ios::binary | std::ios::trunc) << all;
    }

    xpfixtures::XpTempDir temp;
};

TEST_F(XpDiskCacheTest, RecordsLieAtTheirOffsetsAndTheIndexSurvivesAnOrderlyShutdown)
{
    {
        auto cache = open();
        EXPECT_TRUE(cache->IsEnabled());
        EXPECT_EQ(cache->GetLoadResult(), XP_OK);
        EXPECT_EQ(std::filesystem::file_size(dataNative()), 0u);
        EXPECT_FALSE(cache->WasLoadedFromIndex());
    }
    writeThree();
    // Field by field, from the data file's bytes.
    const std::string data = xpfixtures::XpTempDir::ReadFile(dataNative());
    ASSERT_EQ(data.size(), size_t(3 * kSlotSize));
    XpDateTime created;
    XpDateTime modified;
    ASSERT_EQ(XpFile(source("b.jpg")).GetTimes(&created, &modified, nullptr), XP_OK);
    // Slots are filled in the order of writing, so b.jpg, the second record, starts at 6144. Its
    // path field takes 512 units, or 1024 bytes.
    const size_t b = size_t(kSlotSize);
    EXPECT_EQ(text(data, b + 0, 512), std::u16string(source("b.jpg").GetView()));
    EXPECT_NE(le64(data, b + 1024), 0u);
    EXPECT_EQ(int64_t(le64(data, b + 1032)), created.ToTime64());
    EXPECT_EQ(int64_t(le64(data, b + 1040)), modified.ToTime64());
    EXPECT_EQ(le64(data, b + 1048), 0u);
    EXPECT_EQ(le64(data, b + 1056), 13u);
    EXPECT_EQ(text(data, b + 1064, 32), u"Thumbnail");
    EXPECT_EQ(data.substr(b + 2048, 13), "data of b.jpg");
    // The kind field of 32 units starts at 1064 and ends at 1128; the 920 bytes from there to the
    // data area at 2048 must be zero.
    EXPECT_EQ(std::string(data, b + 1128, 920), std::string(920, '\0'));

    // The index file: three records, the data file's last-write time, 0600.
    ASSERT_TRUE(std::filesystem::exists(indexNative()));
    EXPECT_EQ(std::filesystem::file_size(indexNative()), 3u * 2056u);
    // The next open accepts the index on this equality; later steps break first the time and then
    // the record count.
    EXPECT_EQ(seconds(indexNative()), seconds(dataNative()));
    struct stat info {};
    ASSERT_EQ(::stat(indexNative().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dataNative().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    {
        auto cache = open();
        EXPECT_TRUE(cache->WasLoadedFromIndex());
        // Loading consumes the index, so none lies on disk while the open cache changes the data
        // file.
        EXPECT_FALSE(std::filesystem::exists(indexNative()));
        EXPECT_TRUE(cache->Contains(source("a.jpg"), u"Thumbnail"));
        EXPECT_EQ(get(*cache, source("c.jpg"), u"Thumbnail"), "data of c.jpg");
    }
    // Touched after the shutdown: scanned, and everything is still found.
    setSeconds(dataNative(), seconds(dataNative()) + 100);
    {
        auto cache = open();
        EXPECT_FALSE(cache->WasLoadedFromIndex());
        EXPECT_EQ(cache->GetRecordCount(), 3u);
    }
    // A slot more than the index has records, at the same time: scanned.
    const int64_t stamp = seconds(dataNative());
    // The scanned cache wrote a fresh index on closing, so both files agree again. A fourth slot
    // of zeros makes 24576 bytes, four slots against three index records, and with the old stamp
    // restored only the count differs. The zero slot is not taken for a record.
    patch(dataNative(), size_t(3 * kSlotSize), std::string(size_t(kSlotSize), '\0'));
    setSeconds(dataNative(), stamp);
    ASSERT_EQ(seconds(indexNative()), stamp);
    {
        auto cache = open();
        EXPECT_FALSE(cache->WasLoadedFromIndex());
        EXPECT_EQ(cache->GetRecordCount(), 3u);
    }
}

// Damage to the index costs no record, because the data file can still be scanned; damage to a
// slot costs that slot's record alone.
TEST_F(XpDiskCacheTest, DamagedFilesLoseOnlyTheDamagedRecords)
{
    // The fixed seed repeats the same noise in each run. Its length is that of a true index for
    // three records, so the size does not give it away.
    std::mt19937 random(7);
    std::string noise(3 * 2056, '\0');
    for (char& c : noise)
        c = char(random());
    // 1024 bytes fill all 512 units of the path field and leave no zero unit to end it.
    const std::string fullPath(1024, 'A');
    struct Case {
        const char* what;
        std::function<void(XpDiskCacheTest&)> damage;
        std::vector<const char*> present;
    };
    // Record b is second in both files. In the index each record is 2056 bytes long, and its last
    // eight, from 2048, hold the slot offset.
    const size_t slotB = size_t(kSlotSize);
    const size_t recordB = 2056;
    // The patched numbers are little-endian: 01 18 is 6145, one past a slot boundary; 00 00 01 is
    // 65536, beyond the 18432 bytes of data; 01 10 is 4097. Cutting the file to 12388 bytes leaves
    // 100 bytes of the third slot. The torn slot changes four data bytes while path, kind, size
    // and times stay, so the loss has to be noticed from the content. Strings with zero bytes need
    // an explicit length, or they would end at the first one.
    const std::vector<Case> cases = {
        {"slot cut short",
         [](XpDiskCacheTest& t) { std::filesystem::resize_file(t.dataNative(), 2 * kSlotSize + 100); },
         {"a.jpg", "b.jpg"}},
        {"index offset off a slot boundary",
         [&](XpDiskCacheTest& t) { patch(t.indexNative(), recordB + 2048, std::string("\x01\x18\0\0\0\0\0\0", 8)); },
         {"a.jpg", "b.jpg", "c.jpg"}},
        {"index offset beyond the data",
         [&](XpDiskCacheTest& t) { patch(t.indexNative(), recordB + 2048, std::string("\0\0\x01\0\0\0\0\0", 8)); },
         {"a.jpg", "b.jpg", "c.jpg"}},
        {"index path without its zero unit",
         [&](XpDiskCacheTest& t) { patch(t.indexNative(), 0, fullPath); },
         {"a.jpg", "b.jpg", "c.jpg"}},
        {"slot kind without its zero unit",
         [&](XpDiskCacheTest& t) { patch(t.dataNative(), slotB + 1064, std::string(64, 'K')); },
         {"a.jpg", "c.jpg"}},
        {"slot size above 4,096",
         [&](XpDiskCacheTest& t) { patch(t.dataNative(), slotB + 1056, std::string("\x01\x10\0\0\0\0\0\0", 8)); },
         {"a.jpg", "c.jpg"}},
        {"torn slot", [&](XpDiskCacheTest& t) { patch(t.dataNative(), slotB + 2050, "torn"); }, {"a.jpg", "c.jpg"}},
        {"index of random bytes",
         [&](XpDiskCacheTest& t) { std::ofstream(t.indexNative(), std::ios::binary | std::ios::trunc) << noise; },
         {"a.jpg", "b.jpg", "c.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cache of the previous round wrote its files when the loop body ended, so both are
        // removed to start each case empty.
        std::filesystem::remove(dataNative());
        std::filesystem::remove(indexNative());
        writeThree();
        const int64_t stamp = seconds(dataNative());
        c.damage(*this);
        // The damage must not be told apart by the time stamps alone.
        setSeconds(dataNative(), stamp);
        if (std::filesystem::exists(indexNative()))
            setSeconds(indexNative(), stamp);
        auto cache = open();
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            const bool expected = std::find_if(c.present.begin(), c.present.end(), [&](const char* p) {
                                      return std::strcmp(p, name) == 0;
                                  }) != c.present.end();
            EXPECT_EQ(cache->Contains(source(name), u"Thumbnail"), expected) << name;
            EXPECT_EQ(get(*cache, source(name), u"Thumbnail") == std::string("data of ") + name, expected) << name;
        }
        // A damaged record can be written again.
        EXPECT_EQ(put(*cache, source("b.jpg"), u"Thumbnail", "again"), XP_OK);
        EXPECT_EQ(get(*cache, source("b.jpg"), u"Thumbnail"), "again");
    }
}

TEST_F(XpDiskCacheTest, AViewStaysInsideItsDataArea)
{
    auto cache = open();
    const XpSharedPtr<XpAbstractFile> view = cache->OpenEntry(source("a.jpg"), u"Thumbnail", false);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->Open(XP_FILE_WRITE, XP_SHARE_READ), XP_OK);
    const std::string full(4096, 'x');
    uint64_t written = 0;
    EXPECT_EQ(view->Write(full.data(), full.size(), &written), XP_OK);
    EXPECT_EQ(written, 4096u);
    EXPECT_EQ(view->Write("y", 1, &written), 0x8109);
    EXPECT_EQ(view->GetSize(), 4096);
    EXPECT_EQ(view->Tell(), 4096);

    char buffer[10];
    uint64_t read = 0;
    // Four bytes before the end is 4092, so a read of 10 succeeds with the 4 that remain, and the
    // next one returns 0x8103. A null buffer gives 0x8102 at the same position, so the argument is
    // checked before the end.
    ASSERT_EQ(view->Seek(-4, XP_SEEK_END), XP_OK);
    EXPECT_EQ(view->Read(buffer, 10, &read), XP_OK);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(view->Read(buffer, 10, &read), 0x8103);
    EXPECT_EQ(view->Read(nullptr, 10, &read), 0x8102);

    EXPECT_EQ(view->Seek(-1, XP_SEEK_BEGIN), 0x8102);
    EXPECT_EQ(view->Seek(4097, XP_SEEK_BEGIN), 0x8102);
    EXPECT_EQ(view->Seek(1, XP_SEEK_END), 0x8102);
    EXPECT_EQ(view->Tell(), 4096);
    EXPECT_EQ(view->SetLength(4097), 0x8109);
    EXPECT_EQ(view->SetLength(10), XP_OK);
    EXPECT_EQ(view->GetSize(), 10);
    // Growing again from 10 to 20 must yield zero bytes, not the x bytes that lay there before the
    // cut.
    EXPECT_EQ(view->SetLength(20), XP_OK);
    EXPECT_EQ(view->GetSize(), 20);
    view->Close();
    EXPECT_EQ(get(*cache, source("a.jpg"), u"Thumbnail"), std::string(10, 'x') + std::string(10, '\0'));
}

TEST_F(XpDiskCacheTest, SlotsAreMadeOnlyForRecordsThatFit)
{
    // A data file of 6,150 bytes: the next slot starts at 12,288.
    std::ofstream(dataNative(), std::ios::binary) << std::string(6150, '\0');
    ::chmod(dataNative().c_str(), 0600);
    // 6150 bytes are one slot and 6 bytes, so the offset rounds up to 2 * 6144 = 12288, and the
    // new slot ends at 18432.
    auto cache = open();
    ASSERT_EQ(put(*cache, source("a.jpg"), u"Thumbnail", "t"), XP_OK);
    EXPECT_EQ(std::filesystem::file_size(dataNative()), 18432u);
    const XpSharedPtr<XpAbstractFile> view = cache->OpenEntry(source("a.jpg"), u"Thumbnail", true);
    ASSERT_TRUE(view);
    EXPECT_EQ(static_cast<XpDiskCacheFile*>(view.get())->GetSlotOffset(), 12288);

    // 512 units fill the path field and 32 the kind field, with no room for the closing zero unit.
    // The unchanged file size shows that the refusal comes before a slot is added.
    const XpString longPath = XpString(std::u16string(512, u'p').c_str());
    EXPECT_FALSE(cache->OpenEntry(longPath, u"Thumbnail", false));
    EXPECT_FALSE(cache->OpenEntry(source("a.jpg"), XpString(std::u16string(32, u'k').c_str()), false));
    EXPECT_EQ(std::filesystem::file_size(dataNative()), 18432u);

    ASSERT_EQ(put(*cache, source("a.jpg"), u"Histogram", "h"), XP_OK);
    // Swaps the last five characters for A.jpg. Path case and kind both tell records apart, so two
    // more slots are added.
    XpString upper = source("a.jpg");
    upper = upper.Left(upper.GetLength() - 5) + u"A.jpg";
    ASSERT_EQ(put(*cache, upper, u"Thumbnail", "T"), XP_OK);
    EXPECT_EQ(std::filesystem::file_size(dataNative()), 18432u + 2u * 6144u);
    EXPECT_EQ(cache->GetRecordCount(), 3u);
    EXPECT_EQ(get(*cache, source("a.jpg"), u"Thumbnail"), "t");
    EXPECT_EQ(get(*cache, source("a.jpg"), u"Histogram"), "h");

    EXPECT_EQ(cache->Remove(source("a.jpg"), u"Histogram"), XP_OK);
    EXPECT_EQ(cache->Remove(source("a.jpg"), u"Histogram"), 0x8105);
    EXPECT_EQ(get(*cache, source("a.jpg"), u"Thumbnail"), "t");
    EXPECT_EQ(cache->GetRecordCount(), 2u);
}

TEST_F(XpDiskCacheTest, TheCacheMovesToAnotherFolderWithItsRecords)
{
    auto cache = open();
    ASSERT_EQ(put(*cache, source("a.jpg"), u"Thumbnail", "t"), XP_OK);
    // A refused move leaves the cache usable where it was; the record is still there for the move
    // that succeeds.
    EXPECT_EQ(cache->Relocate(temp.Path("nowhere")), 0x8114);
    std::filesystem::create_directory(temp.Native("moved"));
    ::chmod(temp.Native("moved").c_str(), 0700);
    ASSERT_EQ(cache->Relocate(temp.Path("moved")), XP_OK);
    EXPECT_FALSE(std::filesystem::exists(dataNative()));
    EXPECT_EQ(cache->GetDataPath(), temp.Path("moved/.Vize_tessaro_BrowserDiskCache"));
    EXPECT_EQ(get(*cache, source("a.jpg"), u"Thumbnail"), "t");
    ASSERT_EQ(put(*cache, source("b.jpg"), u"Thumbnail", "u"), XP_OK);
    EXPECT_EQ(std::filesystem::file_size(temp.Native("moved/.Vize_tessaro_BrowserDiskCache")), 2u * 6144u);
}

TEST_F(XpDiskCacheTest, ARecordIsValidWhileItsSourceKeepsItsTimes)
{
    auto cache = open();
    ASSERT_EQ(put(*cache, source("a.jpg"), u"Thumbnail", "t"), XP_OK);
    EXPECT_TRUE(cache->Contains(source("a.jpg"), u"Thumbnail"));
    // Written with no times of its own, the record carries those read when
    // it was opened for writing.
    XpDateTime modified;
    ASSERT_EQ(XpFile(source("a.jpg")).GetTimes(nullptr, &modified, nullptr), XP_OK);
    {
        const XpSharedPtr<XpAbstractFile> view = cache->OpenEntry(source("a.jpg"), u"Thumbnail", true);
        ASSERT_TRUE(view);
        XpDateTime recorded;
        view->GetTimes(nullptr, &recorded, nullptr);
        EXPECT_EQ(recorded.ToTime64(), modified.ToTime64());
    }
    // The source becomes older, not newer, so a record is valid only while the times are equal.
    setSeconds(temp.Native("src/a.jpg"), modified.ToTime64() - 1000);
    EXPECT_FALSE(cache->Contains(source("a.jpg"), u"Thumbnail"));
    EXPECT_FALSE(cache->OpenEntry(source("a.jpg"), u"Thumbnail", true));
    EXPECT_FALSE(cache->Contains(source("nothing.jpg"), u"Thumbnail"));
}

TEST_F(XpDiskCacheTest, TheCacheLiesInAPrivateFolderOrNowhere)
{
    // The variable belongs to the whole process and is put back at the end. Its value is copied at
    // once, because setenv may invalidate the string getenv returned.
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_CACHE_HOME", temp.Native("home-cache").c_str(), 1);
    const XpString place = XpDiskCache::PrivateCacheFolder(u"vize/tessaro");
    EXPECT_EQ(place, temp.Path("home-cache/vize/tessaro"));
    struct stat info {};
    ASSERT_EQ(::stat(temp.Native("home-cache/vize/tessaro").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    {
        XpDiskCache cache(place, u"Vize", u"tessaro", u"BrowserDiskCache");
        EXPECT_TRUE(cache.IsEnabled());
        EXPECT_EQ(put(cache, source("a.jpg"), u"Thumbnail", "t"), XP_OK);
    }
    EXPECT_TRUE(std::filesystem::exists(temp.Native("home-cache/vize/tessaro/.Vize_tessaro_BrowserDiskCache")));

    // A link planted at the folder's name turns the cache off.
    std::filesystem::create_directories(temp.Native("elsewhere"));
    std::filesystem::create_directories(temp.Native("planted/vize"));
    std::filesystem::create_directory_symlink(temp.Native("elsewhere"), temp.Native("planted/vize/tessaro"));
    ::setenv("XDG_CACHE_HOME", temp.Native("planted").c_str(), 1);
    const XpString refused = XpDiskCache::PrivateCacheFolder(u"vize/tessaro");
    EXPECT_TRUE(refused.IsEmpty());
    {
        XpDiskCache cache(refused, u"Vize", u"tessaro", u"BrowserDiskCache");
        EXPECT_FALSE(cache.IsEnabled());
        EXPECT_FALSE(cache.OpenEntry(source("a.jpg"), u"Thumbnail", false));
        EXPECT_FALSE(cache.Contains(source("a.jpg"), u"Thumbnail"));
    }
    // Nor through a link given as the folder itself.
    {
        // This path does not go through PrivateCacheFolder, so the constructor itself has to
        // notice the link. The target folder, still empty, shows that nothing was written through
        // it.
        XpDiskCache cache(temp.Path("planted/vize/tessaro"), u"Vize", u"tessaro", u"BrowserDiskCache");
        EXPECT_FALSE(cache.IsEnabled());
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.Native("elsewhere")));
    if (saved)
        ::setenv("XDG_CACHE_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

} // namespace

} // namespace xp_disk_cache_test
