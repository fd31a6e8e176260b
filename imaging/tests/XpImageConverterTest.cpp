/*
 * Checks how the converter object drives an outside program and turns what that program prints
 * into progress calls and a result code. The fixture makes a folder, a source file and a shell
 * script that takes the program's place; a test hands the script's path to the converter, calls
 * Convert and then looks at the result, the recorded counts or the noted arguments. The script has
 * to be written before Convert runs, and Arguments has something to read only after the script has
 * run. The last test starts no program and compares paths only.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/XpSystem.h"
#include "imaging/XpImageConverter.h"

namespace xp_image_converter_test {

namespace {

namespace fs = std::filesystem;

class Recorder : public IXpImageConverterZX7ToQM2Progress {
public:
    void Progress(double count) override { counts.push_back(count); }
    std::vector<double> counts;
};

// Each run gets a stand-in for the maker's program: a shell script that
// notes its two arguments and writes the protocol bytes it is given.
class XpImageConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char folder[] = "/tmp/xpconverter.XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        // The blank in the name makes a path that was split or quoted on its way to the program
        // show up in the noted arguments.
        m_source = m_folder + "/IMG 0001.VZK";
        std::ofstream(m_source) << "raw";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    XpString Converter(const std::string& output)
    {
        const std::string script = m_folder + "/converter.sh";
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete before it is run. The output stands between single quotes in the script and
        // therefore must not hold one itself.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "printf '%s\\n%s\\n' \"$1\" \"$2\" > '" << m_folder << "/arguments'\n"
                              << "printf '%s' '" << output << "'\n";
        ::chmod(script.c_str(), 0755);
        return XpString::FromUtf8(script);
    }
    std::string Arguments() const
    {
        std::ifstream in(m_folder + "/arguments");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    XpString Source() const { return XpString::FromUtf8(m_source); }
    XpString Destination() const { return XpString::FromUtf8(m_folder + "/IMG 0001.QM2"); }

    std::string m_folder;
    std::string m_source;
};

} // namespace

TEST_F(XpImageConverterTest, ProtocolBytesBecomeProgressAndResults)
{
    const struct {
        const char* output;
        XpResult result;
        std::vector<double> progress;
    } cases[] = {
        {"+++C", XP_OK, {1.0, 2.0, 3.0}},
        {"+.+x+\nC", XP_OK, {1.0, 2.0, 3.0}}, // other bytes are ignored
        {"C+++", XP_OK, {}},                   // nothing is read after completion
        {"++E201", XP_E_NOT_THIS_FORMAT, {1.0, 2.0}},
        {"E205", XP_E_NOT_THIS_FORMAT, {}},
        {"E304", XP_E_OUT_OF_MEMORY, {}},
        {"E102", XP_E_FILE_OPEN_FAILED, {}},
        {"+E301", XP_E_FILE_CREATE_FAILED, {1.0}},
        {"E403", XP_E_FILE_CREATE_FAILED, {}},
        {"E206", XP_E_IMAGE_DATA, {}},
        {"E999", XP_E_IMAGE_DATA, {}},
        // 'F' decides at once: a client reading two more bytes would meet
        // the end of the output instead.
        {"EF", XP_E_NOT_THIS_FORMAT, {}},
        // The program ends without completion or error: the read fails.
        {"++", XP_E_FILE_EOF, {1.0, 2.0}},
        {"", XP_E_FILE_EOF, {}},
        {"E30", XP_E_FILE_EOF, {}},
    };
    for (const auto& c : cases) {
        XpImageConverterZX7ToQM2 converter(Converter(c.output));
        Recorder recorder;
        EXPECT_EQ(converter.Convert(Source(), Destination(), &recorder), c.result) << c.output;
        EXPECT_EQ(recorder.counts, c.progress) << c.output;
        EXPECT_EQ(converter.GetProcessId(), 0) << "the program has ended: " << c.output;
    }
}

TEST_F(XpImageConverterTest, ProgramGetsBothPathsAsTheyAre)
{
    XpImageConverterZX7ToQM2 converter(Converter("+C"));
    EXPECT_EQ(converter.Convert(Source(), Destination(), nullptr), XP_OK);
    EXPECT_EQ(Arguments(), m_source + "\n" + m_folder + "/IMG 0001.QM2\n");
}

TEST_F(XpImageConverterTest, MissingSourceStartsNothingAndMissingProgramFailsToStart)
{
    XpImageConverterZX7ToQM2 converter(Converter("C"));
    // The script notes its arguments before anything else, so the absent file below proves that it
    // was never started.
    EXPECT_EQ(converter.Convert(XpString::FromUtf8(m_folder + "/missing.VZK"), Destination(), nullptr),
              XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(m_folder + "/arguments"));

    // The source exists this time, so the same code can only come from the missing program.
    XpImageConverterZX7ToQM2 missing(XpString::FromUtf8(m_folder + "/no-such-converter"));
    EXPECT_EQ(missing.Convert(Source(), Destination(), nullptr), XP_E_FILE_NOT_FOUND);
}

TEST_F(XpImageConverterTest, DefaultProgramLivesInTheProgramFolder)
{
    XpImageConverterZX7ToQM2 converter;
    const XpString expected = xpGetSpecialFolderPath(XP_FOLDER_PROGRAM, false) + XpString(u"zidedidav.exe");
    EXPECT_EQ(converter.GetConverterPath(), expected);
    EXPECT_EQ(XpImageConverterZX7ToQM2::GetDefaultConverterPath(), expected);
    EXPECT_EQ(XpImageConverterZX7ToQM2(u"/opt/conv").GetConverterPath(), XpString(u"/opt/conv"));
}

} // namespace xp_image_converter_test
