#include "framework/BfViewBatch.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/XpDir.h"
#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionList.h"
#include "framework/BfApplication.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfDocumentPath.h"
#include "framework/BfDocumentReader.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"

namespace {

// The answer given for the batch's own prompts: Yes, never a wait.
constexpr int32_t kBatchAnswer = bfPromptYes;
// How long the run waits for its progress dialog to start watching.
constexpr int32_t kProgressStartSeconds = 3;

struct NoCaseLess {
    bool operator()(const XpString& a, const XpString& b) const { return a.CompareNoCase(b.GetString()) < 0; }
};
using NoCaseSet = std::set<XpString, NoCaseLess>;

// A refusal of the preparation: a warning nobody waits for.
void warn(const XpString& message)
{
    XpSharedPtr<BfNotificationWarning> warning(
        new BfNotificationWarning(XpSharedPtr<BfDocument>(), bfOperationBatchPreparation, XpSharedPtr<BfObject>()));
    warning->setMessage(message);
    bfPostNotification(warning);
}

// The deepest folder (with its closing separator) that holds every path.
XpString sharedFolder(const std::vector<XpString>& paths)
{
    XpString shared = XpFileOperation::GetFolder(paths.front());
    for (const XpString& path : paths) {
        const XpString folder = XpFileOperation::GetFolder(path);
        int32_t same = 0;
        const int32_t limit = std::min(shared.GetLength(), folder.GetLength());
        while (same < limit && shared[same] == folder[same])
            ++same;
        if (same == shared.GetLength())
            continue;
        // Back to the end of the last whole folder name they share.
        while (same > 0 && shared[same - 1] != XpFileOperation::kSeparator)
            --same;
        shared = shared.Left(same);
    }
    return shared;
}

// The development values of the version stored at the position of the
// file's own list of versions copied into parameters; false when the file
// holds none there.
bool storedVersionValues(BfDocument& document, int32_t position, BfDevelopmentParameters& parameters)
{
    RawImageFile* file = document.rawFile();
    const vize_moriva::RawVersionList* list = file ? file->versions() : nullptr;
    const RawVersion* stored = list && position >= 0 && position < list->count() ? list->at(position) : nullptr;
    if (!stored)
        return false;
    BfVersionData version;
    version.fillFromRawVersion(*stored);
    parameters.CopyDevelopmentValues(version.parameters());
    return true;
}

// A question of the preparation; the button chosen.
int32_t ask(const XpString& message, uint32_t buttons)
{
    XpSharedPtr<BfNotificationWarning> question(
        new BfNotificationWarning(XpSharedPtr<BfDocument>(), bfOperationBatchPreparation, XpSharedPtr<BfObject>()));
    question->setMessage(message);
    question->setButtons(buttons);
    bfPostNotification(question);
    if (question->waitForResult(-1) != XP_OK)
        return bfPromptCancel;
    return question->getResult();
}

void postInternal(bfNotificationCode code)
{
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(XpSharedPtr<BfDocument>(), code, XpSharedPtr<BfObject>(), false, true)));
}

// name with text inserted before its extension.
XpString beforeExtension(const XpString& name, const XpString& text)
{
    const XpString extension = XpFileOperation::GetExtension(name);
    return name.Left(name.GetLength() - extension.GetLength()) + text + extension;
}

// The suffix that tells outputs of one name apart by their input's format.
const char16_t* formatSuffix(const XpString& input)
{
    const XpString extension = XpFileOperation::GetExtension(input);
    if (extension.CompareNoCase(u".QMT") == 0)
        return u"_QMT";
    if (extension.CompareNoCase(u".VZK") == 0)
        return u"_VZK";
    return u"_QM2";
}

// The characters refused in names, each followed by a blank, as the
// refusals list them.
XpString invalidCharacterList()
{
    XpString list;
    for (const char16_t ch : XpFileOperation::GetInvalidNameChars()) {
        list += ch;
        list += u' ';
    }
    return list;
}

// The image windows' documents (never a batch's own) that read or save
// into the file: by its path, by the path a RAW file that is kept beside a
// new .VZK saves into, or as the same file under another path (a link).
std::vector<XpSharedPtr<BfDocument>> documentsOwning(const XpString& path)
{
    std::vector<XpSharedPtr<BfDocument>> out;
    BfDocumentManager* documents = bfDocumentManager();
    if (!documents)
        return out;
    uint64_t device = 0;
    uint64_t node = 0;
    const bool exists = XpFileOperation::GetIdentity(path, &device, &node);
    for (int32_t i = 0; i < documents->documentCount(); ++i) {
        const XpSharedPtr<BfDocument> document = documents->documentAt(i);
        if (!document || document->isBatchDocument())
            continue;
        const auto names = [&](const XpString& file) {
            uint64_t d = 0;
            uint64_t n = 0;
            return bfSameDocumentPath(file, path) ||
                   (exists && XpFileOperation::GetIdentity(file, &d, &n) && d == device && n == node);
        };
        // Whether the RAW file is kept (which may take reading its tags) is
        // asked only when the .VZK beside it is the file in question.
        const XpString& filePath = document->filePath();
        if (names(filePath) || names(document->readPath()) ||
            (names(BfDocumentManager::outputPath(filePath, BfExportParameters::kTypeRaw)) &&
             document->requiresRawConversionOnSave()))
            out.push_back(document);
    }
    return out;
}

// Whether an image window (never a batch's own document) shows the file
// with changes that are not saved into it.
bool hasUnsavedWindow(const XpString& path)
{
    BfDocumentManager* documents = bfDocumentManager();
    if (!documents)
        return false;
    for (int32_t i = 0; i < documents->documentCount(); ++i) {
        const XpSharedPtr<BfDocument> document = documents->documentAt(i);
        if (document && !document->isBatchDocument() && bfSameDocumentPath(document->filePath(), path) &&
            document->commandHistory().isModified())
            return true;
    }
    return false;
}

} // namespace

// --- BfBatchThreadGroup --------------------------------------------------------------------

BfBatchThreadGroup::BfBatchThreadGroup(XpThread* thread)
{
    addThread(thread);
    if (thread)
        setGroupPriority(thread->GetPriority());
}

const void* BfBatchThreadGroup::groupKey()
{
    static const char key = 0;
    return &key;
}

// --- BfViewBatch -----------------------------------------------------------------------------

BfViewBatch::BfViewBatch() = default;

BfViewBatch::~BfViewBatch()
{
    m_cancelRequested.store(true, std::memory_order_release);
    m_progressStarted.Set(true);
    joinFinishedThread(true);
}

XpThread* BfViewBatch::batchThread() const
{
    std::lock_guard<std::mutex> guard(m_threadLock);
    return m_thread;
}

void BfViewBatch::postMessage(const XpSharedPtr<BfDocument>& document, const XpString& text)
{
    bfPostNotification(XpSharedPtr<BfNotification>(new BfNotificationInternal(
        document, bfNotificationBatchMessage, XpSharedPtr<BfObject>(new BfData<XpString>(text)), false, true)));
}

// --- Preparation ---------------------------------------------------------------------------

XpResult BfViewBatch::prepare(BatchSettings& settings)
{
    BfDocumentManager* documents = bfDocumentManager();
    const XpString invalid = invalidCharacterList();
    settings.declined.clear();

    if (settings.numberedNames) {
        settings.namePrefix = XpFileOperation::TrimLeadingSpaces(settings.namePrefix);
        if (!XpFileOperation::IsValidFileName(settings.namePrefix)) {
            warn(bfFormatString(u"Errors/File/InvalidFileName", invalid));
            return XP_E_FAIL;
        }
    }

    // The inputs.
    std::vector<XpString> inputs;
    if (settings.useFileList) {
        // Chosen files may lie in several folders (a workspace gathers them
        // from anywhere): the source is the folder they share, each input
        // its path below it.
        if (!settings.files.empty())
            settings.sourceFolder = sharedFolder(settings.files);
        for (const XpString& file : settings.files)
            inputs.push_back(file.Mid(settings.sourceFolder.GetLength()));
    } else {
        if (!XpFileOperation::FolderExists(settings.sourceFolder)) {
            warn(bfGetErrorString(XP_E_FILE_PATH_NOT_FOUND, settings.sourceFolder));
            return XP_E_FILE_PATH_NOT_FOUND;
        }
        collectFiles(settings.sourceFolder, XpString(), settings.includeSubfolders, inputs);
    }
    // Each chosen file keeps the version it was chosen with.
    std::vector<int32_t> versions;
    if (settings.useFileList)
        versions = settings.versions;
    versions.resize(inputs.size(), -1);
    settings.files.clear();
    settings.versions.clear();
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (BfDocumentManager::documentKindOf(inputs[i]) == BfDocumentManager::kRaw) {
            settings.files.push_back(inputs[i]);
            settings.versions.push_back(versions[i]);
        }
    }

    // A source open in an image window is converted from its file, as it
    // was last saved: a window that holds changes not saved is asked about
    // by its name, and the batch leaves that file out on No.
    for (size_t i = 0; i < settings.files.size();) {
        const XpString source = XpFileOperation::JoinPath(settings.sourceFolder, settings.files[i]);
        if (!hasUnsavedWindow(source)) {
            ++i;
            continue;
        }
        const XpString name = XpFileOperation::GetLastComponent(settings.files[i]);
        const int32_t answer = ask(bfFormatString(u"Messages/Batch/SourceUnsaved", name),
                                   bfPromptCancel | bfPromptYes | bfPromptNo);
        if (answer == bfPromptYes) {
            ++i;
        } else if (answer == bfPromptCancel) {
            return XP_E_FAIL;
        } else {
            settings.declined.push_back({name, XpString()});
            settings.files.erase(settings.files.begin() + static_cast<ptrdiff_t>(i));
            settings.versions.erase(settings.versions.begin() + static_cast<ptrdiff_t>(i));
        }
    }

    // The destination.
    const XpString& destination = settings.destinationFolder;
    if (destination.IsEmpty()) {
        warn(bfGetString(u"Errors/MakeFolder/InvalidName"));
        return XP_E_FAIL;
    }
    for (int32_t start = 0; start <= destination.GetLength();) {
        int32_t end = destination.FindChar(XpFileOperation::kSeparator, start);
        if (end < 0)
            end = destination.GetLength();
        const XpString component = destination.Mid(start, end - start);
        if (!component.IsEmpty() && !XpFileOperation::IsValidFileName(component)) {
            warn(bfFormatString(u"Errors/File/InvalidFolderName", invalid));
            return XP_E_FAIL;
        }
        start = end + 1;
    }
    if (!XpFileOperation::FolderExists(destination)) {
        if (ask(bfFormatString(u"Warnings/MakeFolder/NotExists", destination), bfPromptOk | bfPromptCancel) !=
            bfPromptOk)
            return XP_E_FAIL;
        const XpResult made = XpFileOperation::EnsureFolder(destination);
        if (made != XP_OK) {
            warn(bfGetErrorString(made, destination));
            return made;
        }
    }

    settings.outputNames = makeOutputNames(settings);
    for (const XpString& output : settings.outputNames) {
        if (documents && documents->findDocument(XpFileOperation::JoinPath(destination, output))) {
            warn(bfFormatString(u"Messages/Batch/AlreadyOpened", XpFileOperation::GetLastComponent(output)));
            return XP_E_FILE_ALREADY_OPEN;
        }
    }

    // Files that would be replaced. A file an image window reads or saves
    // into is asked about by itself, naming the window, whatever was
    // answered for the others.
    bool yesToAll = false;
    for (size_t i = 0; i < settings.files.size();) {
        const XpString target = XpFileOperation::JoinPath(destination, settings.outputNames[i]);
        const std::vector<XpSharedPtr<BfDocument>> owners = documentsOwning(target);
        const bool asked = !owners.empty() || (!yesToAll && XpFileOperation::FileExists(target));
        if (!asked) {
            ++i;
            continue;
        }
        const int32_t answer =
            !owners.empty()
                ? ask(bfFormatString(u"Messages/Batch/OverWriteOpened", XpFileOperation::GetLastComponent(target),
                                     owners.front()->fileName()),
                      bfPromptCancel | bfPromptYes | bfPromptNo)
                : ask(bfFormatString(u"Messages/Batch/OverWrite", XpFileOperation::GetLastComponent(target)),
                      bfPromptCancel | bfPromptYes | bfPromptNo | bfPromptFifth);
        if (answer == bfPromptFifth) {
            yesToAll = true;
            ++i;
        } else if (answer == bfPromptYes) {
            ++i;
        } else if (answer == bfPromptCancel) {
            return XP_E_FAIL;
        } else {
            settings.declined.push_back({XpFileOperation::GetLastComponent(settings.files[i]),
                                         XpFileOperation::GetLastComponent(target)});
            settings.files.erase(settings.files.begin() + static_cast<ptrdiff_t>(i));
            settings.versions.erase(settings.versions.begin() + static_cast<ptrdiff_t>(i));
            settings.outputNames.erase(settings.outputNames.begin() + static_cast<ptrdiff_t>(i));
        }
    }

    if (settings.files.empty()) {
        warn(bfGetString(u"Messages/Batch/EmptyFile"));
        return XP_E_FAIL;
    }
    return XP_OK;
}

void BfViewBatch::collectFiles(const XpString& base, const XpString& relative, bool recursive,
                               std::vector<XpString>& out)
{
    std::vector<XpString> files;
    std::vector<XpString> folders;
    {
        XpDir dir(relative.IsEmpty() ? base : XpFileOperation::JoinPath(base, relative));
        if (dir.FindFirst(XP_DIR_ALL, XpString()) != XP_OK)
            return;
        while (const XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext()) {
            const XpString name = XpFileOperation::GetLastComponent(entry->GetPath());
            const XpString path = relative.IsEmpty() ? name : XpFileOperation::JoinPath(relative, name);
            (entry->IsDirectory() ? folders : files).push_back(path);
        }
    }
    const auto logical = [](const XpString& a, const XpString& b) { return xpCompareFileNamesLogical(a, b) < 0; };
    std::stable_sort(files.begin(), files.end(), logical);
    out.insert(out.end(), files.begin(), files.end());
    if (!recursive)
        return;
    std::stable_sort(folders.begin(), folders.end(), logical);
    for (const XpString& folder : folders)
        collectFiles(base, folder, true, out);
}

std::vector<XpString> BfViewBatch::makeOutputNames(const BatchSettings& settings)
{
    const int32_t type = settings.exportParameters.type();
    const size_t count = settings.files.size();
    std::vector<XpString> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Chosen files all go into the destination itself, whatever folder
        // each came from.
        const XpString input =
            settings.useFileList ? XpFileOperation::GetLastComponent(settings.files[i]) : settings.files[i];
        if (settings.numberedNames) {
            XpString name;
            name.Format(u"%s%05d%s", settings.namePrefix, static_cast<int32_t>(i + 1),
                        XpFileOperation::GetExtension(input));
            names.push_back(BfDocumentManager::outputPath(XpFileOperation::GetFolder(input) + name, type));
        } else {
            names.push_back(BfDocumentManager::outputPath(input, type));
        }
    }

    // Names of several inputs tell their formats apart.
    if (!settings.numberedNames) {
        std::multiset<XpString, NoCaseLess> all(names.begin(), names.end());
        for (size_t i = 0; i < count; ++i)
            if (all.count(names[i]) > 1)
                names[i] = beforeExtension(names[i], formatSuffix(settings.files[i]));
    }

    // A name still taken gets a running number: two inputs of one title and
    // format ("a.QMT" and "a.qmt"), or a suffixed name equal to another
    // input's, would otherwise write one file, the later replacing the
    // earlier. The first keeps the name; numbers avoid every name of the
    // run, so names that never clashed stay as they are.
    const NoCaseSet original(names.begin(), names.end());
    NoCaseSet taken;
    for (XpString& name : names) {
        if (taken.insert(name).second)
            continue;
        for (int32_t n = 2;; ++n) {
            XpString number;
            number.Format(u"_%d", n);
            const XpString candidate = beforeExtension(name, number);
            if (!original.count(candidate) && taken.insert(candidate).second) {
                name = candidate;
                break;
            }
        }
    }
    return names;
}

// --- The run -----------------------------------------------------------------------------

XpResult BfViewBatch::start(const BatchSettings& settings)
{
    // The run reads one output name per input.
    if (settings.outputNames.size() < settings.files.size())
        return XP_E_INVALID_ARG;
    if (!joinFinishedThread(false))
        return XP_E_FAIL;
    m_settings = settings;
    m_running.store(true, std::memory_order_release);
    m_finished.store(false, std::memory_order_release);
    m_stopped.store(false, std::memory_order_release);
    m_stoppedByFailure = false;
    m_cancelRequested.store(false, std::memory_order_release);
    m_progressStarted.Set(false);

    std::lock_guard<std::mutex> guard(m_threadLock);
    // One step below its creator from its first instruction on: an
    // ordinary process cannot raise it again, and the thread ends with the
    // run.
    m_thread = XpThread::Create(&BfViewBatch::threadEntry, this, XpThread::CurrentPriority() - 1);
    if (!m_thread) {
        m_running.store(false, std::memory_order_release);
        return XP_E_SYNC_SYSTEM;
    }
    m_group = new BfBatchThreadGroup(m_thread);
    if (BfApplication* application = bfApplication())
        application->getThreadGroupManager()->addGroup(m_group);
    return XP_OK;
}

bool BfViewBatch::joinFinishedThread(bool wait)
{
    XpThread* thread = nullptr;
    BfBatchThreadGroup* group = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        if (!m_thread)
            return true;
        if (!wait && !m_finished.load(std::memory_order_acquire))
            return false;
        std::swap(thread, m_thread);
        std::swap(group, m_group);
    }
    if (BfApplication* application = bfApplication())
        application->getThreadGroupManager()->removeGroup(group);
    delete group;
    XpThread::Join(thread);
    return true;
}

uint32_t BfViewBatch::threadEntry(void* view)
{
    static_cast<BfViewBatch*>(view)->run();
    return 0;
}

void BfViewBatch::reached(Step, int32_t) {}

void BfViewBatch::setStepWatcher(std::function<void(Step, int32_t)> watcher)
{
    m_stepWatcher = std::move(watcher);
}

void BfViewBatch::passStep(Step step, int32_t index)
{
    reached(step, index);
    if (m_stepWatcher)
        m_stepWatcher(step, index);
}

void BfViewBatch::run()
{
    m_progressStarted.TimedLock(kProgressStartSeconds);
    const int32_t count = static_cast<int32_t>(m_settings.files.size());
    int32_t index = 0;
    int32_t converted = 0;
    int32_t skipped = static_cast<int32_t>(m_settings.declined.size());
    std::vector<XpString> failed;
    for (const BatchSettings::Declined& kept : m_settings.declined)
        postMessage(XpSharedPtr<BfDocument>(),
                    kept.output.IsEmpty() ? bfFormatString(u"Messages/Batch/SkipProcessing", kept.file)
                                          : bfFormatString(u"Messages/Batch/SkipExisting", kept.file, kept.output));
    for (; index < count && !shouldStop(); ++index) {
        const Outcome outcome = convertFile(index);
        if (outcome == Outcome::converted) {
            ++converted;
        } else {
            // A file given up because the run was cancelled is skipped, and
            // named so; a file that failed (its write stopping the run)
            // failed.
            const XpString name = XpFileOperation::GetLastComponent(m_settings.files[size_t(index)]);
            if (outcome == Outcome::skipped || (!m_stoppedByFailure && shouldStop())) {
                ++skipped;
                if (outcome != Outcome::skipped)
                    postMessage(XpSharedPtr<BfDocument>(), bfFormatString(u"Messages/Batch/SkipProcessing", name));
            } else {
                failed.push_back(name);
            }
            postInternal(bfNotificationBatchItemFinished);
        }
        // Between two files the batch gives way while an image window is
        // active.
        std::lock_guard<std::mutex> guard(m_threadLock);
        if (m_group)
            m_group->yieldIfInactive();
    }
    // The files left: not converted after a failure, skipped after a
    // cancel.
    const int32_t left = count - index;
    const bool failure = m_stoppedByFailure && !isCancelRequested();
    for (; index < count; ++index)
        postMessage(XpSharedPtr<BfDocument>(),
                    bfFormatString(failure ? u"Messages/Batch/NotProcessed" : u"Messages/Batch/SkipProcessing",
                                   XpFileOperation::GetLastComponent(m_settings.files[size_t(index)])));
    if (!failure)
        skipped += left;
    postMessage(XpSharedPtr<BfDocument>(), bfGetString(u"Messages/Batch/BatchComplete"));
    postMessage(XpSharedPtr<BfDocument>(), summaryText(converted, failed, skipped, failure ? left : 0));
    postInternal(bfNotificationBatchFinished);
    m_finished.store(true, std::memory_order_release);
}

XpString BfViewBatch::summaryText(int32_t converted, const std::vector<XpString>& failed, int32_t skipped,
                                  int32_t notConverted)
{
    XpString text;
    if (failed.empty()) {
        text = bfFormatString(u"Messages/Batch/Summary", converted);
    } else {
        XpString names;
        for (const XpString& name : failed) {
            if (!names.IsEmpty())
                names += u", ";
            names += name;
        }
        text = bfFormatString(u"Messages/Batch/SummaryFailed", converted, static_cast<int32_t>(failed.size()), names);
    }
    if (skipped > 0)
        text += u" " + bfFormatString(u"Messages/Batch/SummarySkipped", skipped);
    if (notConverted > 0)
        text += u" " + bfFormatString(u"Messages/Batch/SummaryNotConverted", notConverted);
    return text;
}

BfViewBatch::Outcome BfViewBatch::convertFile(int32_t index)
{
    BfDocumentManager* documents = bfDocumentManager();
    BfDocumentController* controller = bfDocumentController();
    const XpString source = XpFileOperation::JoinPath(m_settings.sourceFolder, m_settings.files[size_t(index)]);
    const XpString name = XpFileOperation::GetLastComponent(source);
    postMessage(XpSharedPtr<BfDocument>(), bfFormatString(u"Messages/Batch/Proccessing", name));
    if (!documents || !controller)
        return Outcome::failed;

    XpResult opened = XP_OK;
    const XpSharedPtr<BfDocument> document = documents->openDocument(source, false, nullptr, &opened, true);
    if (!document) {
        // A failed conversion was reported by the manager.
        if (opened == XP_OK)
            postMessage(XpSharedPtr<BfDocument>(), bfFormatString(u"Errors/DocumentRead/NonSupportedFile", name));
        return Outcome::failed;
    }
    document->setBatchDocument(1);
    setDocument(document);

    Outcome outcome = Outcome::failed;
    const XpSharedPtr<BfDocumentReader> reader = document->reader();
    if (reader && controller->startReading(document) == XP_OK && reader->wait() == XP_OK &&
        document->isLoaded() && !shouldStop())
        outcome = exportDocument(document, index);
    // Closed whatever happened, so that no batch document stays listed.
    controller->closeDocument(document);
    return outcome;
}

BfViewBatch::Outcome BfViewBatch::exportDocument(const XpSharedPtr<BfDocument>& document, int32_t index)
{
    BfDocumentController* controller = bfDocumentController();
    const XpString target =
        XpFileOperation::JoinPath(m_settings.destinationFolder, m_settings.outputNames[size_t(index)]);
    const XpString name = XpFileOperation::GetLastComponent(m_settings.files[size_t(index)]);
    // The output's own folder below the destination (a subfolder of the
    // source's), made as the first of its files reaches it.
    const XpString folder = XpFileOperation::GetFolder(target);
    if (!XpFileOperation::FolderExists(folder)) {
        const XpResult made = XpFileOperation::EnsureFolder(folder);
        if (made != XP_OK) {
            postMessage(document, bfGetErrorString(made, name));
            return Outcome::failed;
        }
    }

    // A parameter set wins over the version a file was chosen with.
    const size_t at = size_t(index);
    const int32_t version = at < m_settings.versions.size() ? m_settings.versions[at] : -1;
    if (m_settings.useParameterSet || version >= 0) {
        BfDevelopmentParameters parameters;
        bool found = m_settings.useParameterSet;
        {
            BfDocumentReadLock read(*document);
            parameters = document->image(0).developmentParameters();
            if (!m_settings.useParameterSet)
                found = storedVersionValues(*document, version, parameters);
        }
        if (m_settings.useParameterSet)
            parameters.CopyDevelopmentValues(m_settings.developmentParameters);
        // A version the file no longer holds: the file as it is.
        if (found)
            controller->applyDevelopmentParameters(document, 0, parameters, 3, false);
    }

    // The windows whose file this output replaces, found before the write
    // gives the file a new identity.
    const std::vector<XpSharedPtr<BfDocument>> owners = documentsOwning(target);
    passStep(Step::beforeExport, index);
    const XpResult started = controller->exportWithParameters(document, target, m_settings.exportParameters);
    passStep(Step::exportStarted, index);
    if (started != XP_OK) {
        postMessage(document, bfGetErrorString(started, name));
        return Outcome::failed;
    }
    const XpSharedPtr<BfDocumentWriter> writer = document->writer();
    if (!writer)
        return Outcome::failed;
    if (shouldStop()) {
        // The writer started before the request arrived: it is stopped too,
        // so that the file is not replaced after all.
        writer->cancel();
        writer->wait();
        postMessage(document, bfFormatString(u"Messages/Batch/SkipProcessing", name));
        return Outcome::skipped;
    }
    passStep(Step::waitingForWriter, index);
    const XpResult written = writer->wait();
    if (written != XP_OK) {
        m_stopped.store(true, std::memory_order_release);
        if (written == BF_S_WRITE_CANCELLED) {
            // The target stays as it was.
            postMessage(document, bfFormatString(u"Messages/Batch/SkipProcessing", name));
            return Outcome::skipped;
        }
        // The writer's error is told here, in the run's order (notify
        // leaves it to the batch).
        m_stoppedByFailure = true;
        const XpString error = writer->errorMessage();
        postMessage(document, error.IsEmpty() ? bfGetErrorString(written, name) : error);
        return Outcome::failed;
    }
    // Their next save would overwrite what the batch wrote: it is refused.
    for (const XpSharedPtr<BfDocument>& owner : owners)
        owner->markFileReplaced();
    // An output whose name is not the input's own with the new extension
    // (told apart from a namesake, or numbered) is named as written.
    const XpString output = XpFileOperation::GetLastComponent(target);
    if (output != BfDocumentManager::outputPath(name, m_settings.exportParameters.type()))
        postMessage(document, bfFormatString(u"Messages/Batch/CompleteProcessingAs", name, output));
    else
        postMessage(document, bfFormatString(u"Messages/Batch/CompleteProcessing", name));
    return Outcome::converted;
}

bool BfViewBatch::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification || !isRunning())
        return false;
    const XpSharedPtr<BfDocument> about = notification->getDocument();
    const int32_t type = notification->getType();
    const int32_t code = notification->getCode();
    if (about && about.get() == document().get()) {
        if (type == bfNotificationTypeInformation || type == bfNotificationTypeWarning ||
            type == bfNotificationTypeError || type == 5) {
            // Nobody waits at a window for a batch document. The errors of
            // its writer the run tells itself, after the writer ended: told
            // from here they could come after the run's last line.
            if ((type == bfNotificationTypeError || type == 5) && code != BfDocumentWriter::kOperation)
                if (const auto* prompt = dynamic_cast<const BfNotificationWithPrompt*>(notification.get()))
                    postMessage(about, prompt->getMessage());
            notification->setResult(kBatchAnswer);
            notification->setHandled(true);
            return true;
        }
        if (type == bfNotificationTypeInternal && code == bfNotificationOperationCancelled) {
            m_stopped.store(true, std::memory_order_release);
            notification->setHandled(true);
            return true;
        }
    }
    if (type != bfNotificationTypeInternal)
        return false;
    if (code == bfNotificationProgressStarted) {
        m_progressStarted.Set(true);
        return false;
    }
    if (code == bfNotificationCancelRequest) {
        m_cancelRequested.store(true, std::memory_order_release);
        notification->setHandled(true);
        return true;
    }
    return false;
}
