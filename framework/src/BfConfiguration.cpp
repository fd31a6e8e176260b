/*
 * Holds the program's preferences under one mutex and stores them as one section of an ini
 * dictionary. A setter changes the value under m_lock, releases the lock and passes on a Change, a
 * function that repeats the edit on another record. The change handler receives it at once or,
 * while a ChangeGroup is open, together with the others of the group. updateFile replays a Change
 * on a record freshly read from the file, so that settings stored by another program survive. A
 * Change locks the record it is applied to, so it must not run while that lock is held.
 */
#include "framework/BfConfiguration.h"

#include <new>
#include <utility>

#include "base/XpFileLock.h"
#include "base/XpFileOperation.h"
#include "base/XpIniElement.h"
#include "imaging/XpCmmManager.h"

namespace {

constexpr const char16_t* kSectionKey = u"Configuration";

// A missing node and a node of another type both give null; the type check has to come before the
// static_cast.
XpIniDict* asDict(XpIniElement* node)
{
    return node && node->GetType() == XP_INI_DICT ? static_cast<XpIniDict*>(node) : nullptr;
}

// The prefix u"ParameterPool" with index 2 gives "ParameterPool_2". loadList and saveList both
// build their keys here, so the two stay in step.
XpString numberedKey(const char16_t* prefix, int32_t index)
{
    XpString key;
    key.Format(u"%s_%d", prefix, index);
    return key;
}

// The engine's vector paths need MMX, SSE and SSE2 together.
bool processorHasSimd()
{
#if defined(__x86_64__) || defined(__i386__)
    // Fills in the data that __builtin_cpu_supports reads, which may not have happened yet if this
    // runs very early in start-up.
    __builtin_cpu_init();
    return __builtin_cpu_supports("mmx") && __builtin_cpu_supports("sse") && __builtin_cpu_supports("sse2");
#else
    // On other processors useSIMD therefore starts as false.
    return false;
#endif
}

// The display's profile, when it has one that describes itself.
XpString displayProfilePath()
{
    const auto [description, path] = xpGetMonitorProfileName();
    return description.IsEmpty() ? XpString() : path;
}

// Reads the entries "<prefix>_0" to "<prefix>_<count - 1>" into records.
// False when an entry is missing; an entry that does not load as a record is
// left out.
template <class Record>
bool loadList(XpIniDict& section, const char16_t* prefix, int32_t count, std::vector<Record>& out)
{
    // A count of zero or less reads nothing and counts as success.
    for (int32_t i = 0; i < count; ++i) {
        XpIniElement* entry = section.Find(numberedKey(prefix, i));
        if (!entry)
            return false;
        XpIniDict* dict = asDict(entry);
        Record record;
        // Skipping a record closes the gap: if entry 1 of 0, 1 and 2 does not load, entry 2 ends
        // up at index 1, and out is shorter than count.
        if (dict && record.Load(*dict) == XP_OK)
            out.push_back(record);
    }
    return true;
}

// Writes record i under "<prefix>_<i>", as loadList expects it. The first failure stops the loop
// and leaves the earlier entries in the section, so the caller should not store the dictionary
// then.
template <class Record>
bool saveList(XpIniDict& section, const char16_t* prefix, std::vector<Record>& records)
{
    for (size_t i = 0; i < records.size(); ++i) {
        const XpString key = numberedKey(prefix, static_cast<int32_t>(i));
        if (section.Add(key, XP_INI_DICT) != XP_OK)
            return false;
        XpIniDict* dict = asDict(section.Find(key));
        if (!dict || records[i].Save(*dict) != XP_OK)
            return false;
    }
    return true;
}

// The return value tells whether the key was there, not what the flag is. Without the key, value
// is left untouched; with it, a number other than 0 means true.
bool getFlag(const XpIniDict& section, const char16_t* key, bool* value)
{
    int32_t number = 0;
    if (!XpSerialize::GetLong(section, key, &number))
        return false;
    *value = number != 0;
    return true;
}

} // namespace

// These two values depend on the machine and are worked out for each new record. A successful load
// replaces them with the stored ones.
BfConfiguration::BfConfiguration() : m_simdAvailable(processorHasSimd())
{
    m_values.monitorProfilePath = displayProfilePath();
    m_values.useSIMD = m_simdAvailable;
}

BfConfiguration::~BfConfiguration() = default;

// --- Stored form ------------------------------------------------------------------

XpResult BfConfiguration::Load(XpIniDict& parent)
{
    // For use by the running program: a monitor profile whose file is gone is switched off in
    // memory.
    return load(parent, false);
}

// Reads everything into locals and moves it into the record at the end, so a missing section, list
// entry or key fails without changing the record. With storedAsItIs the profile flag is kept even
// if the profile's file is absent; updateFile needs this, or rewriting the section would store the
// flag as off.
XpResult BfConfiguration::load(XpIniDict& parent, bool storedAsItIs)
{
    XpIniDict* section = asDict(parent.Find(kSectionKey));
    if (!section)
        return XP_E_FAIL;
    try {
        std::vector<BfExportParameters> applications;
        std::vector<BfDevelopmentParameters> pool;
        Values read;
        int32_t count = 0;
        if (!GetLong(*section, u"RegisteredApplicationCount", &count) ||
            !loadList(*section, u"RegisteredApplication", count, applications))
            return XP_E_FAIL;
        if (!GetLong(*section, u"ParameterPoolCount", &count) ||
            !loadList(*section, u"ParameterPool", count, pool))
            return XP_E_FAIL;
        if (!GetLong(*section, u"WorkingColorSpace", &read.workingColorSpace) ||
            !getFlag(*section, u"UseMonitorProfile", &read.useMonitorProfile) ||
            !GetString(*section, u"MonitorProfilePath", &read.monitorProfilePath) ||
            !getFlag(*section, u"UseTransparentPalette", &read.useTransparentPalette) ||
            !GetLong(*section, u"ActivePaletteAlpha", &read.activePaletteAlpha) ||
            !GetLong(*section, u"InactivePaletteAlpha", &read.inactivePaletteAlpha) ||
            !getFlag(*section, u"UseSIMD", &read.useSIMD) ||
            !getFlag(*section, u"UseOldEngine", &read.useOldEngine) ||
            !getFlag(*section, u"UsePreDevelopment", &read.usePreDevelopment) ||
            !getFlag(*section, u"UseMemoryCache", &read.useMemoryCache) ||
            !getFlag(*section, u"UseCameraDevParam", &read.useCameraDevParam))
            return XP_E_FAIL;
        // A profile that was removed since is not used; its path stays so
        // that the preferences still show it.
        if (!storedAsItIs)
            read.useMonitorProfile =
                read.useMonitorProfile && XpFileOperation::FileExists(read.monitorProfilePath);

        // Taken after the parsing is done, so other threads wait just for the swaps.
        std::lock_guard<std::mutex> guard(m_lock);
        m_registeredApplications.swap(applications);
        m_parameterPool.swap(pool);
        m_values = std::move(read);
        // The old lists are freed here, under the lock; they hold no locks
        // of their own that anyone else could be waiting for.
    } catch (const std::bad_alloc&) {
        return XP_E_FAIL;
    }
    return XP_OK;
}

XpResult BfConfiguration::Save(XpIniDict& parent)
{
    // The result of Add is not looked at; whether the Find below yields a dictionary decides.
    parent.Add(kSectionKey, XP_INI_DICT);
    XpIniDict* section = asDict(parent.Find(kSectionKey));
    if (!section)
        return XP_E_FAIL;
    try {
        // Held for the whole write, so that the counts match the lists and the values come from
        // one moment.
        std::lock_guard<std::mutex> guard(m_lock);
        const Values& v = m_values;
        // The chain stops at the first failure and leaves a partly written section behind. Flags
        // are written as 1 or 0, which getFlag reads back.
        const bool written =
            PutLong(*section, u"RegisteredApplicationCount", static_cast<int32_t>(m_registeredApplications.size())) &&
            saveList(*section, u"RegisteredApplication", m_registeredApplications) &&
            PutLong(*section, u"ParameterPoolCount", static_cast<int32_t>(m_parameterPool.size())) &&
            saveList(*section, u"ParameterPool", m_parameterPool) &&
            PutLong(*section, u"WorkingColorSpace", v.workingColorSpace) &&
            PutLong(*section, u"UseMonitorProfile", v.useMonitorProfile ? 1 : 0) &&
            PutString(*section, u"MonitorProfilePath", v.monitorProfilePath) &&
            PutLong(*section, u"UseTransparentPalette", v.useTransparentPalette ? 1 : 0) &&
            PutLong(*section, u"ActivePaletteAlpha", v.activePaletteAlpha) &&
            PutLong(*section, u"InactivePaletteAlpha", v.inactivePaletteAlpha) &&
            PutLong(*section, u"UseSIMD", v.useSIMD ? 1 : 0) &&
            PutLong(*section, u"UseOldEngine", v.useOldEngine ? 1 : 0) &&
            PutLong(*section, u"UsePreDevelopment", v.usePreDevelopment ? 1 : 0) &&
            PutLong(*section, u"UseMemoryCache", v.useMemoryCache ? 1 : 0) &&
            PutLong(*section, u"UseCameraDevParam", v.useCameraDevParam ? 1 : 0);
        return written ? XP_OK : XP_E_FAIL;
    } catch (const std::bad_alloc&) {
        return XP_E_FAIL;
    }
}

// --- Changes and the file ------------------------------------------------------------

BfConfiguration::ChangeGroup::ChangeGroup(BfConfiguration* record) : m_record(record)
{
    // Groups nest by counting: with two open, closing the inner one takes m_groups from 2 to 1 and
    // sends nothing; the outer one takes it to 0 and sends what was held. A null record makes the
    // group do nothing.
    if (m_record) {
        std::lock_guard<std::mutex> guard(m_record->m_lock);
        ++m_record->m_groups;
    }
}

// Sends the held changes as one Change when the last open group ends, so three edits in a group
// reach the handler in a single call. They are replayed in the order they were made, which lets
// the last value set for a field win.
BfConfiguration::ChangeGroup::~ChangeGroup()
{
    if (!m_record)
        return;
    std::vector<Change> held;
    ChangeHandler handler;
    {
        std::lock_guard<std::mutex> guard(m_record->m_lock);
        if (--m_record->m_groups > 0 || m_record->m_grouped.empty())
            return;
        // The swap leaves m_grouped empty for the next group. Changes and handler are taken out
        // under the lock but used after it, because the handler may run them on this very record,
        // and std::mutex cannot be locked twice by one thread.
        held.swap(m_record->m_grouped);
        handler = m_record->m_changeHandler;
    }
    // Without a handler the held changes are dropped.
    if (handler)
        handler([held = std::move(held)](BfConfiguration& record) {
            for (const Change& change : held)
                change(record);
        });
}

// changed and ~ChangeGroup call a copy of the handler outside the lock, so the previous handler
// can still be running after this returns. What it captures has to live that long.
void BfConfiguration::setChangeHandler(ChangeHandler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_changeHandler = std::move(handler);
}

// Must be called without m_lock, which it takes itself. A change made while a group is open waits
// for the group's end; otherwise the handler gets it before this returns.
void BfConfiguration::changed(Change change)
{
    ChangeHandler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_groups > 0) {
            m_grouped.push_back(std::move(change));
            return;
        }
        handler = m_changeHandler;
    }
    if (handler)
        handler(change);
}

// Brings one change into the stored file by reading it, replaying the change on what it holds and
// writing it back. Writing this record out whole instead would undo what another program has
// stored since. Afterwards this record takes over the file's parameter pool, but not its other
// values.
XpResult BfConfiguration::updateFile(const XpString& path, const Change& change)
{
    if (path.IsEmpty())
        return XP_E_FILE_ARG;
    // Beside the file, hidden: its own hold would stay with the file a
    // rename replaces.
    XpFileLock turn;
    // For "settings.ini" the lock file is ".settings.ini.lock" in the same folder. turn lives to
    // the end of the method, so that reading, changing and writing form one step.
    const XpResult locked = turn.TakeWaiting(XpFileOperation::JoinPath(
        XpFileOperation::GetFolder(path), u"." + XpFileOperation::GetFileName(path) + u".lock"));
    if (locked != XP_OK)
        return locked;
    XpIniDict* dict = XpIniDict::Create();
    if (!dict)
        return XP_E_OUT_OF_MEMORY;
    XpResult result = XP_OK;
    try {
        // A scratch record: a failure on the way leaves this record's own values alone.
        BfConfiguration stored;
        if (XpFileOperation::FileExists(path)) {
            result = dict->Load(path.GetString());
            if (result == XP_OK)
                result = stored.load(*dict, true);
            // An empty change is allowed; the section is then just read and written again.
            if (result == XP_OK && change)
                change(stored);
            // The rest of the file stays as it is; the section is written anew.
            if (result == XP_OK) {
                // Numbered entries could otherwise outlive their records: a pool that shrinks from
                // three sets to two would leave "ParameterPool_2" behind.
                dict->Remove(kSectionKey);
                result = stored.Save(*dict);
            }
        } else {
            // With no file yet there is nothing to merge with, so this record is written in full
            // and change is not run. The setters store a value here before they pass on its
            // change, so it is already included.
            result = Save(*dict);
            // Fills stored from what was just written; otherwise the swap below would exchange
            // this record's pool for that of a fresh record.
            if (result == XP_OK)
                result = stored.load(*dict, true);
        }
        // Reached with a failed result too, in which case the file is not written.
        if (result == XP_OK)
            result = dict->Save(path.GetString());
        if (result == XP_OK) {
            // std::lock takes both mutexes without risk of deadlock whatever order other threads
            // use; the two guards adopt them and just see to the release.
            std::lock(m_lock, stored.m_lock);
            std::lock_guard<std::mutex> mine(m_lock, std::adopt_lock);
            std::lock_guard<std::mutex> theirs(stored.m_lock, std::adopt_lock);
            // Sets stored by other programs become visible here. Indexes obtained earlier may now
            // refer to other sets.
            m_parameterPool.swap(stored.m_parameterPool);
        }
    } catch (const std::bad_alloc&) {
        result = XP_E_OUT_OF_MEMORY;
    }
    // Comes after the catch, so the dictionary is released when memory ran out as well.
    XpIniDict::Release(dict);
    return result;
}

// --- Scalars ------------------------------------------------------------------------

template <class T>
T BfConfiguration::get(T Values::* field) const
{
    // The value is copied while the lock is held, so a string returned to the caller cannot change
    // under it.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_values.*field;
}

// Stores one field and passes on a Change that touches the same field alone, so replaying it
// leaves the other record's remaining values as they are.
template <class T>
void BfConfiguration::set(T Values::* field, const T& value)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Setting the value already held sends no change, so the handler is not called for
        // nothing.
        if (m_values.*field == value)
            return;
        m_values.*field = value;
    }
    // The inner scope has released m_lock by now; changed locks it again. The lambda owns a copy
    // of value, since it may be held in a group long after the caller's argument is gone.
    changed([field, value](BfConfiguration& record) {
        std::lock_guard<std::mutex> guard(record.m_lock);
        record.m_values.*field = value;
    });
}

void BfConfiguration::setRedevelopHandler(RedevelopHandler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_redevelop = std::move(handler);
}

// Works like set and then has the documents developed again. The value is stored first, the change
// passed on next, and the redevelop handler called last.
void BfConfiguration::setRedevelopingSwitch(bool Values::* field, bool value)
{
    RedevelopHandler redevelop;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_values.*field == value)
            return;
        // Stored before the documents are developed again, so that the new
        // development already sees the new value.
        m_values.*field = value;
        redevelop = m_redevelop;
    }
    changed([field, value](BfConfiguration& record) {
        std::lock_guard<std::mutex> guard(record.m_lock);
        record.m_values.*field = value;
    });
    // Called without the lock, because a development that reads these settings needs it. An open
    // ChangeGroup delays the change but not this call.
    if (redevelop)
        redevelop();
}

int32_t BfConfiguration::getWorkingColorSpace() const { return get(&Values::workingColorSpace); }
void BfConfiguration::setWorkingColorSpace(int32_t colorSpace) { set(&Values::workingColorSpace, colorSpace); }
bool BfConfiguration::getUseMonitorProfile() const { return get(&Values::useMonitorProfile); }
void BfConfiguration::setUseMonitorProfile(bool use) { set(&Values::useMonitorProfile, use); }
XpString BfConfiguration::getMonitorProfilePath() const { return get(&Values::monitorProfilePath); }
void BfConfiguration::setMonitorProfilePath(const XpString& path) { set(&Values::monitorProfilePath, path); }
bool BfConfiguration::getUseTransparentPalette() const { return get(&Values::useTransparentPalette); }
void BfConfiguration::setUseTransparentPalette(bool use) { set(&Values::useTransparentPalette, use); }
int32_t BfConfiguration::getActivePaletteAlpha() const { return get(&Values::activePaletteAlpha); }
void BfConfiguration::setActivePaletteAlpha(int32_t alpha) { set(&Values::activePaletteAlpha, alpha); }
int32_t BfConfiguration::getInactivePaletteAlpha() const { return get(&Values::inactivePaletteAlpha); }
void BfConfiguration::setInactivePaletteAlpha(int32_t alpha) { set(&Values::inactivePaletteAlpha, alpha); }
bool BfConfiguration::getUseSIMD() const { return get(&Values::useSIMD); }
void BfConfiguration::setUseSIMD(bool use) { set(&Values::useSIMD, use); }
bool BfConfiguration::getUseOldEngine() const { return get(&Values::useOldEngine); }
// The setters of useOldEngine and useMemoryCache go through setRedevelopingSwitch; the other value
// setters use plain set.
void BfConfiguration::setUseOldEngine(bool use) { setRedevelopingSwitch(&Values::useOldEngine, use); }
bool BfConfiguration::getUsePreDevelopment() const { return get(&Values::usePreDevelopment); }
void BfConfiguration::setUsePreDevelopment(bool use) { set(&Values::usePreDevelopment, use); }
bool BfConfiguration::getUseMemoryCache() const { return get(&Values::useMemoryCache); }
void BfConfiguration::setUseMemoryCache(bool use) { setRedevelopingSwitch(&Values::useMemoryCache, use); }
bool BfConfiguration::getUseCameraDevParam() const { return get(&Values::useCameraDevParam); }
void BfConfiguration::setUseCameraDevParam(bool use) { set(&Values::useCameraDevParam, use); }

// --- Registered applications ----------------------------------------------------------

namespace {

// The sign is checked before the cast to size_t. An empty list rejects every index.
template <class Record>
bool inList(const std::vector<Record>& list, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

} // namespace

int32_t BfConfiguration::registeredApplicationCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int32_t>(m_registeredApplications.size());
}

// An index out of range gives a default record instead of an error, so callers that must tell the
// two apart compare with registeredApplicationCount.
BfExportParameters BfConfiguration::registeredApplicationAt(int32_t index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return inList(m_registeredApplications, index) ? m_registeredApplications[static_cast<size_t>(index)]
                                                   : BfExportParameters();
}

// Takes a snapshot of the whole list, and replaying it replaces the other record's list. Unlike
// the parameter pool, applications are not matched by name, so entries another program added are
// overwritten. It locks m_lock itself, so the methods below call it after their own scope has
// ended.
BfConfiguration::Change BfConfiguration::registeredApplicationsChange() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return [list = m_registeredApplications](BfConfiguration& record) {
        std::lock_guard<std::mutex> theirs(record.m_lock);
        record.m_registeredApplications = list;
    };
}

void BfConfiguration::setRegisteredApplication(int32_t index, const BfExportParameters& parameters)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A bad index changes nothing and sends no change.
        if (!inList(m_registeredApplications, index))
            return;
        m_registeredApplications[static_cast<size_t>(index)] = parameters;
    }
    changed(registeredApplicationsChange());
}

int32_t BfConfiguration::addRegisteredApplication(const BfExportParameters& parameters)
{
    int32_t index = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_registeredApplications.push_back(parameters);
        index = static_cast<int32_t>(m_registeredApplications.size()) - 1;
    }
    changed(registeredApplicationsChange());
    return index;
}

void BfConfiguration::removeRegisteredApplication(int32_t index)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!inList(m_registeredApplications, index))
            return;
        // Later entries move down: removing index 1 from A, B, C leaves C at index 1.
        m_registeredApplications.erase(m_registeredApplications.begin() + index);
    }
    changed(registeredApplicationsChange());
}

void BfConfiguration::clearRegisteredApplications()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Clearing an empty list sends no change, so the stored list is not replaced either.
        if (m_registeredApplications.empty())
            return;
        m_registeredApplications.clear();
    }
    changed(registeredApplicationsChange());
}

// --- Parameter pool ---------------------------------------------------------------------

int32_t BfConfiguration::parameterPoolCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int32_t>(m_parameterPool.size());
}

BfDevelopmentParameters BfConfiguration::parameterPoolAt(int32_t index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // As with the applications, an index out of range gives a default set.
    return inList(m_parameterPool, index) ? m_parameterPool[static_cast<size_t>(index)] : BfDevelopmentParameters();
}

// Another record's pool may hold other sets (stored by another program) or
// miss some (removed there): a set is found there by its name, the n-th of
// that name for the n-th here.

int32_t BfConfiguration::sameSetIn(const std::vector<BfDevelopmentParameters>& pool, const XpString& name,
                                   int32_t occurrence)
{
    // The count goes down just when the name matches. For the sets X, Y, X with name X and
    // occurrence 1, the first X lowers it to 0, Y leaves it alone, and index 2 is returned;
    // occurrence 2 would give -1. The caller holds the lock that guards the pool.
    for (size_t i = 0; i < pool.size(); ++i)
        if (pool[i].GetName() == name && occurrence-- == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// Counts the sets of the same name before index: in X, Y, X, index 2 gives 1. The caller holds
// m_lock and has checked the index.
int32_t BfConfiguration::occurrenceOf(int32_t index) const
{
    const XpString name = m_parameterPool[static_cast<size_t>(index)].GetName();
    int32_t before = 0;
    for (int32_t i = 0; i < index; ++i)
        if (m_parameterPool[static_cast<size_t>(i)].GetName() == name)
            ++before;
    return before;
}

void BfConfiguration::setParameterPool(int32_t index, const BfDevelopmentParameters& parameters)
{
    XpString name;
    int32_t occurrence = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!inList(m_parameterPool, index))
            return;
        // Name and occurrence are taken before the set is overwritten, because the new parameters
        // may carry another name while the other record still has the old one.
        name = m_parameterPool[static_cast<size_t>(index)].GetName();
        occurrence = occurrenceOf(index);
        m_parameterPool[static_cast<size_t>(index)] = parameters;
    }
    changed([name, occurrence, parameters](BfConfiguration& record) {
        std::lock_guard<std::mutex> guard(record.m_lock);
        // The index here means nothing in the other pool, so the set is looked up again. If it was
        // removed there, the new parameters are appended, and the edit is not lost.
        const int32_t there = sameSetIn(record.m_parameterPool, name, occurrence);
        if (there >= 0)
            record.m_parameterPool[static_cast<size_t>(there)] = parameters;
        else
            record.m_parameterPool.push_back(parameters);
    });
}

// Appends without looking at the name, so several sets may share one; storeParameterPool is the
// method that replaces by name.
int32_t BfConfiguration::addParameterPool(const BfDevelopmentParameters& parameters)
{
    int32_t index = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_parameterPool.push_back(parameters);
        index = static_cast<int32_t>(m_parameterPool.size()) - 1;
    }
    changed([parameters](BfConfiguration& record) {
        std::lock_guard<std::mutex> guard(record.m_lock);
        record.m_parameterPool.push_back(parameters);
    });
    return index;
}

int32_t BfConfiguration::storeParameterPool(const BfDevelopmentParameters& parameters)
{
    // By its name here and there: the other pool may hold the name where
    // this one does not yet, or no longer.
    const auto store = [](std::vector<BfDevelopmentParameters>& pool, const BfDevelopmentParameters& set) {
        // Occurrence 0 picks the first set of that name; further sets with the same name are left
        // alone.
        const int32_t there = sameSetIn(pool, set.GetName(), 0);
        if (there >= 0) {
            pool[static_cast<size_t>(there)] = set;
            return there;
        }
        pool.push_back(set);
        return static_cast<int32_t>(pool.size()) - 1;
    };
    // Receives the position in this record's pool at the time of storing. The Change below
    // searches the other pool afresh and may use a different position there.
    int32_t index = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        index = store(m_parameterPool, parameters);
    }
    // store captures nothing, so the Change can carry a copy of it and run it after this method
    // has returned.
    changed([store, parameters](BfConfiguration& record) {
        std::lock_guard<std::mutex> guard(record.m_lock);
        store(record.m_parameterPool, parameters);
    });
    return index;
}

void BfConfiguration::removeParameterPool(int32_t index)
{
    XpString name;
    int32_t occurrence = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!inList(m_parameterPool, index))
            return;
        // Both have to be read before the erase; afterwards the index refers to the next set or to
        // none.
        name = m_parameterPool[static_cast<size_t>(index)].GetName();
        occurrence = occurrenceOf(index);
        m_parameterPool.erase(m_parameterPool.begin() + index);
    }
    changed([name, occurrence](BfConfiguration& record) {
        std::lock_guard<std::mutex> guard(record.m_lock);
        // Removing the second X here removes the second X there. If the other pool has no such
        // set, there is nothing left to remove.
        const int32_t there = sameSetIn(record.m_parameterPool, name, occurrence);
        if (there >= 0)
            record.m_parameterPool.erase(record.m_parameterPool.begin() + there);
    });
}
