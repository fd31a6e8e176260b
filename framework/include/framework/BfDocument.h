#pragma once
// One open document of the converter. It is always held through
// XpSharedPtr<BfDocument>; the last holder destroys it. The commands in its
// history hold it too: closing the document clears the history, which lets
// it go.

#include <cstdint>

#include "framework/BfCommand.h"
#include "framework/BfObject.h"
#include "framework/BfVersionList.h"
#include "framework/BfViewSettings.h"

class BfDocument : public BfObject {
public:
    explicit BfDocument(int32_t kind);
    ~BfDocument() override;
    BfDocument(const BfDocument&) = delete;
    BfDocument& operator=(const BfDocument&) = delete;

    // The kind of file it was opened from: 1 RAW, 2 JPEG, 3 TIFF.
    int32_t kind() const { return m_kind; }

    // Runs, undoes and redoes the document's commands.
    BfCommandProcessor& commandProcessor() { return m_commandProcessor; }
    // The undo and redo stacks.
    BfCommandHistory& commandHistory() { return m_commandHistory; }
    BfViewSettings& viewSettings() { return m_viewSettings; }
    BfVersionList& versions() { return m_versions; }

private:
    const int32_t m_kind;
    BfCommandProcessor m_commandProcessor;
    BfCommandHistory m_commandHistory;
    BfViewSettings m_viewSettings;
    BfVersionList m_versions;
};
