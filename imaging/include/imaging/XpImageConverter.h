#pragma once
// The client of the maker's RAW conversion program, which turns the ".VZK"
// files of one camera model into ".QM2" files before they can be developed.
//
// The program is started with the source and destination paths as its two
// arguments, its standard input and output redirected to pipes. It reports
// on its standard output, one byte at a time:
//   '+'  one more step done;
//   'C'  conversion complete;
//   'E'  an error, followed by a three-digit decimal code or by 'F';
//   anything else is ignored.
// Its error codes become result codes: 'F' 0x8602; 102 0x810D; 201-205
// 0x8602; 301-303 and 401-403 0x8111; 304 0x8401; any other 0x8600.
//
// What the program does inside is its own affair; any program that takes
// the two paths and speaks this protocol will do.

#include "base/XpProcess.h"
#include "base/XpResult.h"
#include "base/XpString.h"

// The file name of the maker's conversion program in the program folder.
inline constexpr const char16_t* XP_RAW_CONVERTER_FILE_NAME = u"zidedidav.exe";

// Progress of a conversion.
class IXpImageConverterZX7ToQM2Progress {
public:
    virtual ~IXpImageConverterZX7ToQM2Progress() = default;
    // The number of steps reported so far (1.0, 2.0, ...); called on the
    // thread that runs Convert.
    virtual void Progress(double count) = 0;
};

class XpImageConverterZX7ToQM2 : public XpProcess {
public:
    // Runs the program installed in the program folder.
    XpImageConverterZX7ToQM2() = default;
    // Runs the program at converterPath instead.
    explicit XpImageConverterZX7ToQM2(const XpString& converterPath) : m_converterPath(converterPath) {}
    ~XpImageConverterZX7ToQM2() override = default;

    // The program folder joined with XP_RAW_CONVERTER_FILE_NAME.
    static XpString GetDefaultConverterPath();
    // The program this object runs: the path it was given, else the default.
    XpString GetConverterPath() const;

    // Converts source into destination and blocks until the program has
    // ended. progress may be null. 0 when the program reported completion;
    // 0x8105 (nothing started) when the source does not exist; the start's
    // code when the program cannot be started; the mapped code of an error
    // the program reported; the read's code (0x8103) when its output ends
    // without completion or error. The destination is whatever the program
    // left.
    virtual XpResult Convert(const XpString& source, const XpString& destination,
                             IXpImageConverterZX7ToQM2Progress* progress);

    // The result code of one of the program's three-digit error codes.
    static XpResult MapErrorCode(int32_t code);

private:
    XpString m_converterPath;
};
