#pragma once
// XpDevelopmentParameters: one complete development setting of a RAW image.
//
// A name, the 26 adjustment values of the engine's UserAdjuster and four tone
// curves (red, green, blue, luminance). It is what the development palettes
// edit, what the converter renders with, what the configuration keeps as
// parameter pools and what is copied between documents and files through the
// clipboard.
//
// Colour mode 1 keeps its own record: every record set while colour mode 1 is
// selected is remembered, and switching back to colour mode 1 from another
// mode brings those values back. Load, Assign, Clone and CopyDevelopmentValues
// neither read nor write the kept record.
//
// Extra values are integer key/value pairs that travel with the set in
// memory (the colour space of each colour mode the file supports, for
// instance); they are never stored and never compared.
//
// Stored form: Save adds to the given dictionary
//   "DevelopmentParameters" = {
//       "Name": string,
//       "Adjuster": { the 26 keys of the adjustment values, integers },
//       "ToneCurve_R", "ToneCurve_G", "ToneCurve_B", "ToneCurve_Y":
//           { "ToneCurve": the curve (see XpToneCurve) } }
// Load reads the same, all or nothing: any missing key, value of another
// kind or curve failure answers 0x8000 and changes nothing. Since a put never
// overwrites, a set is saved into a fresh dictionary.
//
// On the clipboard a set is the property-list text of a root dictionary
// holding only "DevelopmentParameters", under the format named
// "Vize Raw Format Development Parameters".
//
// Locking: the set's lock guards every operation that reads or writes more
// than one value. Load, Save, SetName, GetName, GetColorMode and
// GetAdjusterUnlocked are meant for the thread that owns the set. The
// pointers GetAdjuster and GetToneCurve answer stay valid as long as the set.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/XpIniElement.h"
#include "base/XpResult.h"
#include "base/XpSerialize.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "records/UserAdjuster.h"
#include "imaging/XpToneCurve.h"

class XpDevelopmentParameters : public XpSerialize {
public:
    static constexpr int32_t kCurveCount = 4;
    // Curve indices.
    static constexpr int32_t kCurveRed = 0;
    static constexpr int32_t kCurveGreen = 1;
    static constexpr int32_t kCurveBlue = 2;
    static constexpr int32_t kCurveLuminance = 3;
    // The colour mode whose settings are kept aside.
    static constexpr int32_t kKeptColorMode = 1;

    // The clipboard format name and its number in this process.
    static constexpr const char* kClipboardFormatName = "Vize Raw Format Development Parameters";
    static int32_t ClipboardFormat();

    // The key of adjustment value i (0-based, record order) in the stored
    // form; null outside 0..25.
    static const char16_t* AdjusterKey(int32_t index);

    // No name, the engine's default values, identity curves.
    XpDevelopmentParameters();
    // A new set, then Assign from other (so the kept record has defaults).
    XpDevelopmentParameters(const XpDevelopmentParameters& other);
    // Assign.
    XpDevelopmentParameters& operator=(const XpDevelopmentParameters& other);
    ~XpDevelopmentParameters() override;

    XpResult Load(XpIniDict& dict) override;
    XpResult Save(XpIniDict& dict) override;

    // Reads a set from the clipboard format (see ClipboardFormat): 0, the
    // clipboard's or Load's code, or 0x8401 without memory.
    XpResult LoadFromClipboard(int32_t format);
    // Puts the set on the clipboard in that format: 0, Save's or the
    // clipboard's code, or 0x8401 without memory.
    XpResult SaveToClipboard(int32_t format);

    void SetName(const XpString& name);
    XpString GetName() const;

    // Copies the record into the current one and, when its colour mode is 1,
    // into the kept record.
    void SetAdjuster(const UserAdjuster& record);
    // Sets the current colour mode. Switching to colour mode 1 from another
    // mode first brings back the kept colour-mode-1 record, when there is one.
    void SetColorMode(int32_t mode);
    int32_t GetColorMode() const;

    // The current record (never null).
    UserAdjuster* GetAdjuster();
    const UserAdjuster* GetAdjuster() const;
    UserAdjuster* GetAdjusterUnlocked() { return &m_current; }
    const UserAdjuster* GetAdjusterUnlocked() const { return &m_current; }

    // Curve 0..3 (red, green, blue, luminance); SetToneCurve ignores and
    // GetToneCurve answers null for another index.
    void SetToneCurve(int32_t index, const XpToneCurve& curve);
    XpToneCurve* GetToneCurve(int32_t index);
    const XpToneCurve* GetToneCurve(int32_t index) const;

    // Copies the other set's current record and curves (not the name, the
    // kept record or the extra values).
    void CopyDevelopmentValues(const XpDevelopmentParameters& other);
    // Whether the current records are equal (UserAdjuster::equals) and the
    // curves have the same control points: the values CopyDevelopmentValues
    // copies, so the two sets develop alike.
    bool EqualsDevelopmentValues(const XpDevelopmentParameters& other) const;
    // Copies name, current record, extra values and curves (not the kept
    // record); nothing for itself.
    void Assign(const XpDevelopmentParameters& other);
    // A new set with the same name, current record, extra values and curves;
    // null when out of memory.
    std::unique_ptr<XpDevelopmentParameters> Clone() const;

    // Sets the value of a key, replacing an earlier value of that key (a new
    // key goes to the end of the list).
    void SetExtraValue(int32_t key, int32_t value);
    // The value of the key, 0 when there is none.
    int32_t GetExtraValue(int32_t key) const;
    std::vector<std::pair<int32_t, int32_t>> GetExtraValues() const;

    // Waits until an operation running under the lock has finished.
    void Synchronize() const;

    // Display texts of the current values.
    XpString FormatTemperatureAdjust() const;  // "%+d"
    XpString FormatColorRendering() const;     // "%+d"
    XpString FormatExposure() const;           // "%+.2fEV", 300 units per EV
    XpString FormatSaturation() const;         // "%+d"
    XpString FormatContrast() const;           // "%+d"
    XpString FormatHue() const;                // "%+d"
    XpString FormatApConGain() const;          // "%+d"
    XpString FormatOverShoot() const;          // "%+d"
    XpString FormatUnderShoot() const;         // "%+d"
    XpString FormatThreshold() const;          // "%+d"
    XpString FormatNrGain() const;             // (value + 100) / 2
    XpString FormatNrEdge() const;             // (value + 100) / 2
    XpString FormatNrChroma() const;           // (value + 100) / 2

    // Copies every value of one record into another.
    static void CopyAdjuster(UserAdjuster& to, const UserAdjuster& from);

private:
    struct Snapshot;
    Snapshot TakeSnapshot() const;
    XpString FormatSigned(int32_t UserAdjuster::* field) const;
    XpString FormatHalf(int32_t UserAdjuster::* field) const;

    XpString m_name;
    UserAdjuster m_current;
    UserAdjuster m_kept;
    std::vector<std::pair<int32_t, int32_t>> m_extra;
    XpToneCurve m_curves[kCurveCount];
    mutable XpCriticalSection m_lock;
};
