#pragma once
// The converter's program settings: the external applications the user
// registered (each with its export settings), the pool of saved development
// parameters, the colour management of the display, the opacity of the tool
// palettes and the switches of the development engine.
//
// The application object owns one and loads it from "config.xml" at
// start-up; the main window writes each change into the file as it is made
// (below). Stored form: a dictionary
// "Configuration" inside the file's root holding, in this order,
//   "RegisteredApplicationCount"   integer
//   "RegisteredApplication_<i>"    dictionary of one BfExportParameters
//   "ParameterPoolCount"           integer
//   "ParameterPool_<i>"            dictionary of one BfDevelopmentParameters
//   "WorkingColorSpace"            integer
//   "UseMonitorProfile"            0 or 1
//   "MonitorProfilePath"           string
//   "UseTransparentPalette"        0 or 1
//   "ActivePaletteAlpha"           integer (percent opacity)
//   "InactivePaletteAlpha"         integer
//   "UseSIMD", "UseOldEngine", "UsePreDevelopment", "UseMemoryCache",
//   "UseCameraDevParam"            0 or 1
//
// Changes reach the file as they are made: the change handler (the main
// window's) hands each one to updateFile, which makes it again in what the
// file holds at that moment. A change is kept as an edit that can be made in
// another record (a set stored or removed by its name, a preference that
// changed, the registered applications as a whole), so that writing it
// never puts this record's older copy of the rest over what another
// program wrote since. A scalar set to the value it has is no change.
//
// Loading is all or nothing: a missing section, a missing or mistyped key,
// or a missing registered application or pooled set answers 0x8000 and
// changes nothing. A pooled set or registered application that does not
// load by itself is dropped and the others are kept in order. The monitor
// profile is used only when its file still exists.
//
// Threads: the user-interface thread changes the record while the engine's
// workers read the switches, so every access runs under the record's lock,
// and the lists hand out copies, never references into themselves.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "base/XpResult.h"
#include "base/XpSerialize.h"
#include "base/XpString.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfExportParameters.h"

class BfConfiguration : public XpSerialize {
public:
    // Asked to develop every open RAW document again.
    using RedevelopHandler = std::function<void()>;
    // A change, as it is made again in another record.
    using Change = std::function<void(BfConfiguration& record)>;
    // Told of every change after it was stored (outside the record's lock).
    using ChangeHandler = std::function<void(const Change& change)>;

    // While one lives, the record's changes are held and told as one change
    // when the last one ends (a dialog that sets many values at once).
    class ChangeGroup {
    public:
        explicit ChangeGroup(BfConfiguration* record);
        ~ChangeGroup();
        ChangeGroup(const ChangeGroup&) = delete;
        ChangeGroup& operator=(const ChangeGroup&) = delete;

    private:
        BfConfiguration* m_record;
    };

    // The defaults: no registered applications, an empty pool, working
    // colour space 0, monitor profile off with the display's profile as its
    // path, opaque palettes at 100 and 70 percent, SIMD when the processor
    // offers it, new engine, pre-development and memory cache on, camera
    // development parameters off.
    BfConfiguration();
    ~BfConfiguration() override;
    BfConfiguration(const BfConfiguration&) = delete;
    BfConfiguration& operator=(const BfConfiguration&) = delete;

    // Reads the "Configuration" dictionary of parent; 0 or 0x8000.
    XpResult Load(XpIniDict& parent) override;
    // Adds "Configuration" to parent and writes every key; 0, or 0x8000 at
    // the first write that fails (what was written stays in parent).
    XpResult Save(XpIniDict& parent) override;

    // Called (outside the record's lock, after the new value is stored) when
    // the old-engine or memory-cache switch changes. The document manager
    // installs its re-development here.
    void setRedevelopHandler(RedevelopHandler handler);
    // Null tells nobody.
    void setChangeHandler(ChangeHandler handler);

    // Makes the change in what the property-list file at path holds now and
    // writes the file back (hidden temporary renamed over it), under a lock
    // that has the programs writing it this way take turns; the pool the
    // file then holds becomes this record's pool, so that sets another
    // program stored meanwhile show here too. A missing file is written whole
    // from this record, which holds the change already. The file's values
    // are kept as stored (a monitor profile that is missing for a while stays
    // chosen). 0; the file family's code, or 0x8000 for a file that exists
    // but does not load, which is left as it is.
    XpResult updateFile(const XpString& path, const Change& change);

    int32_t getWorkingColorSpace() const;
    void setWorkingColorSpace(int32_t colorSpace);
    bool getUseMonitorProfile() const;
    void setUseMonitorProfile(bool use);
    XpString getMonitorProfilePath() const;
    void setMonitorProfilePath(const XpString& path);
    bool getUseTransparentPalette() const;
    void setUseTransparentPalette(bool use);
    int32_t getActivePaletteAlpha() const;
    void setActivePaletteAlpha(int32_t alpha);
    int32_t getInactivePaletteAlpha() const;
    void setInactivePaletteAlpha(int32_t alpha);
    bool getUseSIMD() const;
    void setUseSIMD(bool use);
    // Whether the processor offers MMX, SSE and SSE2; measured once.
    bool isSIMDAvailable() const { return m_simdAvailable; }
    bool getUseOldEngine() const;
    // Redevelops the open RAW documents when the value changes.
    void setUseOldEngine(bool use);
    bool getUsePreDevelopment() const;
    void setUsePreDevelopment(bool use);
    bool getUseMemoryCache() const;
    // Redevelops the open RAW documents when the value changes.
    void setUseMemoryCache(bool use);
    bool getUseCameraDevParam() const;
    void setUseCameraDevParam(bool use);

    // Registered applications, in order. An index outside the list reads a
    // default record and changes nothing.
    int32_t registeredApplicationCount() const;
    BfExportParameters registeredApplicationAt(int32_t index) const;
    void setRegisteredApplication(int32_t index, const BfExportParameters& parameters);
    // Appends a copy; its index.
    int32_t addRegisteredApplication(const BfExportParameters& parameters);
    void removeRegisteredApplication(int32_t index);
    void clearRegisteredApplications();

    // The parameter pool, in order, with the same rules.
    int32_t parameterPoolCount() const;
    BfDevelopmentParameters parameterPoolAt(int32_t index) const;
    void setParameterPool(int32_t index, const BfDevelopmentParameters& parameters);
    int32_t addParameterPool(const BfDevelopmentParameters& parameters);
    // Replaces the first set of the same name, or appends the set; its index.
    int32_t storeParameterPool(const BfDevelopmentParameters& parameters);
    void removeParameterPool(int32_t index);

private:
    // The stored scalars, copied whole by Load.
    struct Values {
        int32_t workingColorSpace = 0;
        bool useMonitorProfile = false;
        XpString monitorProfilePath;
        bool useTransparentPalette = false;
        int32_t activePaletteAlpha = 100;
        int32_t inactivePaletteAlpha = 70;
        bool useSIMD = false;
        bool useOldEngine = false;
        bool usePreDevelopment = true;
        bool useMemoryCache = true;
        bool useCameraDevParam = false;
    };

    // Reads the section; stored as it is keeps a chosen monitor profile
    // whose file is missing.
    XpResult load(XpIniDict& parent, bool storedAsItIs);
    // Tells the change handler, or holds the change while a group lives.
    void changed(Change change);
    // The registered applications as a change that sets them whole.
    Change registeredApplicationsChange() const;
    // The same set in another pool: the n-th of the sets named as the set at
    // index; -1 when none is.
    static int32_t sameSetIn(const std::vector<BfDevelopmentParameters>& pool, const XpString& name,
                             int32_t occurrence);
    int32_t occurrenceOf(int32_t index) const;

    // Stores the switch; redevelops when it changed.
    void setRedevelopingSwitch(bool Values::* field, bool value);
    template <class T>
    T get(T Values::* field) const;
    template <class T>
    void set(T Values::* field, const T& value);

    mutable std::mutex m_lock;
    std::vector<BfExportParameters> m_registeredApplications;
    std::vector<BfDevelopmentParameters> m_parameterPool;
    Values m_values;
    const bool m_simdAvailable;
    RedevelopHandler m_redevelop;
    ChangeHandler m_changeHandler;
    int32_t m_groups = 0;
    std::vector<Change> m_grouped;
};
