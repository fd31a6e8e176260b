#pragma once
// The undoable operations on a RAW document's version stack: adding
// (10026), switching the version being edited (10027, done at once and never
// recorded), changing the current version (10028) and deleting (10029).
// They belong to no version (getVersionId answers -1) and never merge: every
// version operation is a step of its own.

#include <utility>

#include "framework/BfCommand.h"

class BfVersionData;

class BfCommandVersion : public BfCommand {
public:
    explicit BfCommandVersion(XpSharedPtr<BfDocument> document) : BfCommand(std::move(document)) {}

    int32_t getVersionId() const override { return -1; }
    XpResult redo() override { return execute(); }
    XpResult merge(XpSharedPtr<BfCommand> next) override;
};

class BfCommandVersionAdd final : public BfCommandVersion {
public:
    // Records the current and applied version ids of now.
    BfCommandVersionAdd(XpSharedPtr<BfDocument> document, int32_t sourceId);

    int32_t getId() const override;
    // Adds a copy of the source version and keeps the id it got (a redo may
    // get another id than the first execution).
    XpResult execute() override;
    XpResult undo() override;

    int32_t addedId() const { return m_addedId; }

private:
    int32_t m_sourceId = 0;
    int32_t m_addedId = 0;
    int32_t m_currentId = 0;
    int32_t m_appliedId = 0;
};

class BfCommandVersionEdit final : public BfCommandVersion {
public:
    BfCommandVersionEdit(XpSharedPtr<BfDocument> document, int32_t id);

    int32_t getId() const override;
    XpResult execute() override;
    XpResult undo() override;

private:
    int32_t m_oldId = 0;
    int32_t m_newId = 0;
};

class BfCommandVersionChangeCurrent final : public BfCommandVersion {
public:
    BfCommandVersionChangeCurrent(XpSharedPtr<BfDocument> document, int32_t id);

    int32_t getId() const override;
    XpResult execute() override;
    XpResult undo() override;

private:
    int32_t m_oldId = 0;
    int32_t m_newId = 0;
};

class BfCommandVersionDelete final : public BfCommandVersion {
public:
    // Keeps the version's record (empty when there is none) and the current
    // and applied ids of now, for the undo.
    BfCommandVersionDelete(XpSharedPtr<BfDocument> document, int32_t id);
    ~BfCommandVersionDelete() override;

    int32_t getId() const override;
    XpResult execute() override;
    XpResult undo() override;

private:
    int32_t m_deletedId = 0;
    int32_t m_currentId = 0;
    int32_t m_appliedId = 0;
    XpSharedPtr<BfVersionData> m_deleted;
};
