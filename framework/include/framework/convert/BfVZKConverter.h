#pragma once
// BfVZKConverter: turns a ".VZK" file that cannot be developed directly into
// a ".QM2" file in the user's temporary folder, with the maker's conversion
// program (XpImageConverterZX7ToQM2), on a worker thread of its own.
//
// start picks a new name in the temporary folder (the source's title, an
// 8-digit counter from 00000000 and ".QM2"), creates that file empty so
// that no other conversion takes the name, and starts the worker. While
// the program runs, its progress reaches the application's bus as
// BfNotificationProgress notifications with the code
// bfNotificationVzkConversionProgress (20039, no document, the percentage
// truncated to an integer); when it has ended, a BfNotificationInternal with
// the code bfNotificationVzkConversionFinished (20040, no document) follows,
// whatever the outcome. The window side then calls wait for the result and
// opens the ".QM2" file when it is 0. A failed conversion leaves the output
// file as the program left it, for the caller to remove.
//
// One conversion per object at a time: start, wait and the destructor are
// called from one thread (the caller's); the worker only reads the two
// paths set before it started and posts notifications.

#include <cstdint>

#include "base/XpResult.h"
#include "base/XpString.h"
#include "framework/IBfVzkConversion.h"
#include "imaging/XpImageConverter.h"

class XpThread;

class BfVZKConverter : public IBfVzkConversion, public IXpImageConverterZX7ToQM2Progress {
public:
    // Runs the maker's program from the program folder and writes into the
    // user's temporary folder. A program path or an output folder given here
    // replaces the one the empty text stands for.
    explicit BfVZKConverter(const XpString& converterPath = XpString(), const XpString& outputFolder = XpString());
    // Waits for a running conversion.
    ~BfVZKConverter() override;
    BfVZKConverter(const BfVZKConverter&) = delete;
    BfVZKConverter& operator=(const BfVZKConverter&) = delete;

    // Starts converting source; output receives the path of the ".QM2" file
    // being written. 0; 0x8100 when no output file could be created in the
    // folder (nothing is started, output is left alone); 0x8200 when the
    // worker thread cannot be started (the output file is removed again);
    // 0x8000 while an earlier conversion has not been waited for.
    XpResult start(const XpString& source, XpString& output) override;

    // Waits for the conversion to end and answers its result (that of
    // XpImageConverterZX7ToQM2::Convert); 0 when no conversion was started
    // since the last wait.
    XpResult wait() override;

    // The source and output of the last start.
    const XpString& sourcePath() const { return m_sourcePath; }
    const XpString& outputPath() const { return m_outputPath; }

    // Called by the program's client on the worker thread with the
    // conversion's progress in per cent; posts it.
    void Progress(double percent) override;

protected:
    // Starts the worker running run(converter); null when it cannot be
    // started. A subclass whose worker may still run when it is destroyed
    // calls wait in its own destructor.
    virtual XpThread* createWorker();

private:
    static uint32_t run(void* converter);

    XpString m_sourcePath;
    XpString m_outputPath;
    XpString m_outputFolder;
    XpThread* m_thread = nullptr;
    XpImageConverterZX7ToQM2 m_converter;
};
