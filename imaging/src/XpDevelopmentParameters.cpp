/*
 * Keeps one set of image adjustment values: a name, the current UserAdjuster record, four tone
 * curves and a list of extra number pairs. Save and Load move the name, record and curves to and
 * from an XpIniDict tree, and the clipboard methods wrap these two around a temporary dictionary.
 * Copies and comparisons between two sets go through a Snapshot, taken under the lock of the
 * source before the target's own lock is taken. A second record, m_kept, remembers the settings of
 * one colour mode, so that SetColorMode can restore them. The Format methods at the end turn
 * single values into display text.
 */
#include "imaging/XpDevelopmentParameters.h"

#include <algorithm>
#include <new>

#include "platform/XpClipboard.h"

namespace {

// The stored keys of the adjustment values, in record order.
constexpr const char16_t* kAdjusterKeys[UserAdjuster::kFieldCount] = {
    u"ColorModeByNum", u"EffectMode", u"WhiteBalanceMode", u"ColorTemperature", u"TemperatureAdjust",
    u"ColorRendering", u"Exposure",   u"Saturation",       u"Contrast",         u"Hue",
    u"ApConGain",      u"OverShoot",  u"UnderShoot",       u"Threshold",        u"enableNR",
    u"nrGain",         u"nrEdge",     u"nrChroma",         u"enableKLV",        u"KLVAnkle",
    u"KLVShoulder",    u"FlagHueTurnBlock", u"GrayPointX0", u"GrayPointY0",     u"GrayPointX1",
    u"GrayPointY1",
};

// Saving and loading go through the values in record order, except that
// saturation and contrast come before exposure.
constexpr int32_t kStoreOrder[UserAdjuster::kFieldCount] = {0,  1,  2,  3,  4,  5,  7,  8,  6,  9,  10, 11, 12,
                                                            13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};

// The keys of the four curves, in curve order.
constexpr const char16_t* kCurveKeys[XpDevelopmentParameters::kCurveCount] = {
    u"ToneCurve_R", u"ToneCurve_G", u"ToneCurve_B", u"ToneCurve_Y"};

// 1/300 as the display has always shown it: in single precision.
constexpr float kExposurePerUnit = 0.0033333334f;

// The dictionary under the key, or null when there is none of that kind.
XpIniDict* FindDict(XpIniDict& dict, const char16_t* key)
{
    // The cast relies on the type test before it: an element of another kind under the key counts
    // as no dictionary at all.
    XpIniElement* node = dict.Find(key);
    return node && node->GetType() == XP_INI_DICT ? static_cast<XpIniDict*>(node) : nullptr;
}

// Adds a dictionary under the key (an existing one is reused) and answers it.
XpIniDict* AddDict(XpIniDict& dict, const char16_t* key)
{
    // The answer of Add is not looked at; the lookup that follows decides, so a key that does not
    // hold a dictionary afterwards gives null and makes Save fail.
    dict.Add(key, XP_INI_DICT);
    return FindDict(dict, key);
}

// The form of std::equal with two end iterators also compares the lengths, so a curve of three
// points never equals one of four. Points are compared pairwise in their stored order.
bool SamePoints(const XpToneCurve& a, const XpToneCurve& b)
{
    const std::vector<XpSerialize::Point> pa = a.GetControlPoints();
    const std::vector<XpSerialize::Point> pb = b.GetControlPoints();
    return std::equal(pa.begin(), pa.end(), pb.begin(), pb.end(),
                      [](const XpSerialize::Point& p, const XpSerialize::Point& q) { return p.x == q.x && p.y == q.y; });
}

} // namespace

// What Assign and Clone copy, taken under the source's lock alone, so that
// no operation ever holds the locks of two sets.
struct XpDevelopmentParameters::Snapshot {
    // Load uses the same structure as a staging area for what it reads. The record in m_kept is
    // not part of it, so a copied set does not take over the source's kept settings.
    XpString name;
    UserAdjuster current;
    // Only Assign, and through it Clone and the copy operations, passes these on;
    // CopyDevelopmentValues and EqualsDevelopmentValues leave them out, and Save and Load do not
    // handle them.
    std::vector<std::pair<int32_t, int32_t>> extra;
    XpToneCurve curves[kCurveCount];
};

int32_t XpDevelopmentParameters::ClipboardFormat()
{
    // The static is initialised once, on the first call, and the language makes that hold across
    // threads; later calls answer the same number without registering again.
    static const int32_t format = xpRegisterClipboardFormat(kClipboardFormatName);
    return format;
}

// The index is the position in the record, not the position in kStoreOrder: 6 gives u"Exposure",
// although exposure is stored after 7 and 8. An index of -1 or kFieldCount gives null.
const char16_t* XpDevelopmentParameters::AdjusterKey(int32_t index)
{
    return index >= 0 && index < UserAdjuster::kFieldCount ? kAdjusterKeys[index] : nullptr;
}

XpDevelopmentParameters::XpDevelopmentParameters() = default;

// The members start with their defaults and are then filled by Assign, which reads the other set
// under its lock; this set has a lock of its own.
XpDevelopmentParameters::XpDevelopmentParameters(const XpDevelopmentParameters& other) : XpSerialize(other)
{
    Assign(other);
}

XpDevelopmentParameters& XpDevelopmentParameters::operator=(const XpDevelopmentParameters& other)
{
    Assign(other);
    return *this;
}

XpDevelopmentParameters::~XpDevelopmentParameters() = default;

void XpDevelopmentParameters::CopyAdjuster(UserAdjuster& to, const UserAdjuster& from)
{
    to.assign(&from);
}

// Writes one dictionary holding the name, an "Adjuster" dictionary and one dictionary for each
// curve. The first failure ends the work, and what was written until then stays in dict, so the
// caller should drop the dictionary on an error.
XpResult XpDevelopmentParameters::Save(XpIniDict& dict)
{
    XpIniDict* root = AddDict(dict, u"DevelopmentParameters");
    if (!root || !PutString(*root, u"Name", m_name))
        return XP_E_FAIL;
    XpIniDict* adjuster = AddDict(*root, u"Adjuster");
    if (!adjuster)
        return XP_E_FAIL;
    // Around the exception this writes ColorRendering (5), Saturation (7), Contrast (8), Exposure
    // (6) and then Hue (9).
    for (int32_t index : kStoreOrder) {
        if (!PutLong(*adjuster, kAdjusterKeys[index], m_current.value(index)))
            return XP_E_FAIL;
    }
    for (int32_t i = 0; i < kCurveCount; ++i) {
        XpIniDict* curve = AddDict(*root, kCurveKeys[i]);
        if (!curve || m_curves[i].Save(*curve) != XP_OK)
            return XP_E_FAIL;
    }
    return XP_OK;
}

// Everything is read into a Snapshot first, so a missing key, a value of the wrong kind or a curve
// that fails to load leaves this set as it was. All the adjuster keys and all four curves are
// required; none falls back to a default.
XpResult XpDevelopmentParameters::Load(XpIniDict& dict)
{
    XpIniDict* root = FindDict(dict, u"DevelopmentParameters");
    // A found adjuster implies a found root, so the single test below covers both pointers and
    // root may be dereferenced later on.
    XpIniDict* adjuster = root ? FindDict(*root, u"Adjuster") : nullptr;
    if (!adjuster)
        return XP_E_FAIL;
    try {
        Snapshot read;
        if (!GetString(*root, u"Name", &read.name))
            return XP_E_FAIL;
        for (int32_t index : kStoreOrder) {
            int32_t value = 0;
            if (!GetLong(*adjuster, kAdjusterKeys[index], &value))
                return XP_E_FAIL;
            read.current.setValue(index, value);
        }
        for (int32_t i = 0; i < kCurveCount; ++i) {
            XpIniDict* curve = FindDict(*root, kCurveKeys[i]);
            if (!curve || read.curves[i].Load(*curve) != XP_OK)
                return XP_E_FAIL;
        }
        // The lock is needed only from here on, as the reading above touched nothing but local
        // data.
        XpSingleLock lock(&m_lock);
        m_name = read.name;
        CopyAdjuster(m_current, read.current);
        for (int32_t i = 0; i < kCurveCount; ++i)
            m_curves[i].Assign(read.curves[i]);
    } catch (const std::bad_alloc&) {
        return XP_E_FAIL;
    }
    return XP_OK;
}

XpResult XpDevelopmentParameters::LoadFromClipboard(int32_t format)
{
    XpIniDict* root = XpIniDict::Create();
    if (!root)
        return XP_E_OUT_OF_MEMORY;
    // Load runs only on a dictionary the clipboard has filled, and the first error is the one
    // answered. The temporary dictionary is released on either path.
    XpResult result = root->LoadClipboard(format);
    if (result == XP_OK)
        result = Load(*root);
    XpIniDict::Release(root);
    return result;
}

XpResult XpDevelopmentParameters::SaveToClipboard(int32_t format)
{
    XpIniDict* root = XpIniDict::Create();
    if (!root)
        return XP_E_OUT_OF_MEMORY;
    XpResult result = Save(*root);
    // The clipboard is not touched unless the whole set could be written to the dictionary.
    if (result == XP_OK)
        result = root->SaveClipboard(format);
    XpIniDict::Release(root);
    return result;
}

void XpDevelopmentParameters::SetName(const XpString& name)
{
    m_name = name;
}

XpString XpDevelopmentParameters::GetName() const
{
    return m_name;
}

void XpDevelopmentParameters::SetAdjuster(const UserAdjuster& record)
{
    // The record replaces the current one as a whole. If it is in kKeptColorMode it also becomes
    // the one SetColorMode returns to; records of other modes leave m_kept alone.
    XpSingleLock lock(&m_lock);
    CopyAdjuster(m_current, record);
    if (record.userSelectColorMode == kKeptColorMode)
        CopyAdjuster(m_kept, record);
}

void XpDevelopmentParameters::SetColorMode(int32_t mode)
{
    // For example, with saturation 10 set in mode 1 and then a mode 2 record with saturation 30,
    // going back to mode 1 shows 10 again. Going from mode 2 to mode 3 instead keeps 30. Setting
    // mode 1 while already in it restores nothing.
    XpSingleLock lock(&m_lock);
    // Only a return to colour mode 1 brings its settings back: what was set
    // in the other modes stays when switching between them.
    if (mode == kKeptColorMode && m_current.userSelectColorMode != kKeptColorMode &&
        m_kept.userSelectColorMode == kKeptColorMode)
        CopyAdjuster(m_current, m_kept);
    // Set in every case, so the mode changes even when there was no kept record to bring back.
    m_current.userSelectColorMode = mode;
}

int32_t XpDevelopmentParameters::GetColorMode() const
{
    return m_current.userSelectColorMode;
}

// Answers the live record, not a copy, so the pointer is good only as long as this set. The lock
// ends with the return and does not cover later use of the pointer. A change made through it does
// not reach m_kept.
UserAdjuster* XpDevelopmentParameters::GetAdjuster()
{
    XpSingleLock lock(&m_lock);
    return &m_current;
}

const UserAdjuster* XpDevelopmentParameters::GetAdjuster() const
{
    XpSingleLock lock(&m_lock);
    return &m_current;
}

void XpDevelopmentParameters::SetToneCurve(int32_t index, const XpToneCurve& curve)
{
    // An index outside 0 to 3 is ignored without notice, while GetToneCurve answers null for it.
    if (index < 0 || index >= kCurveCount)
        return;
    XpSingleLock lock(&m_lock);
    m_curves[index].Assign(curve);
}

XpToneCurve* XpDevelopmentParameters::GetToneCurve(int32_t index)
{
    if (index < 0 || index >= kCurveCount)
        return nullptr;
    XpSingleLock lock(&m_lock);
    return &m_curves[index];
}

const XpToneCurve* XpDevelopmentParameters::GetToneCurve(int32_t index) const
{
    // Shares the range check and the locking of the other overload, which changes no curve; the
    // result becomes const again on return.
    return const_cast<XpDevelopmentParameters*>(this)->GetToneCurve(index);
}

// The lock is released before the caller takes its own. Two threads running a.Assign(b) and
// b.Assign(a) therefore never wait for each other while holding a lock.
XpDevelopmentParameters::Snapshot XpDevelopmentParameters::TakeSnapshot() const
{
    XpSingleLock lock(&m_lock);
    Snapshot s;
    s.name = m_name;
    CopyAdjuster(s.current, m_current);
    s.extra = m_extra;
    for (int32_t i = 0; i < kCurveCount; ++i)
        s.curves[i].Assign(m_curves[i]);
    return s;
}

// Takes over the record and the curves only; the name and the extra values of this set stay.
void XpDevelopmentParameters::CopyDevelopmentValues(const XpDevelopmentParameters& other)
{
    if (&other == this)
        return;
    const Snapshot s = other.TakeSnapshot();
    XpSingleLock lock(&m_lock);
    CopyAdjuster(m_current, s.current);
    for (int32_t i = 0; i < kCurveCount; ++i)
        m_curves[i].Assign(s.curves[i]);
}

// Compares just what CopyDevelopmentValues copies, so sets that differ only in name or extra
// values are equal. The other set is judged as it was when the snapshot was taken.
bool XpDevelopmentParameters::EqualsDevelopmentValues(const XpDevelopmentParameters& other) const
{
    if (&other == this)
        return true;
    const Snapshot s = other.TakeSnapshot();
    XpSingleLock lock(&m_lock);
    if (!m_current.equals(s.current))
        return false;
    for (int32_t i = 0; i < kCurveCount; ++i) {
        if (!SamePoints(m_curves[i], s.curves[i]))
            return false;
    }
    return true;
}

void XpDevelopmentParameters::Assign(const XpDevelopmentParameters& other)
{
    if (&other == this)
        return;
    // Not const, unlike in the two methods above, so that the extra values can be moved out
    // instead of copied again.
    Snapshot s = other.TakeSnapshot();
    XpSingleLock lock(&m_lock);
    m_name = s.name;
    CopyAdjuster(m_current, s.current);
    m_extra = std::move(s.extra);
    for (int32_t i = 0; i < kCurveCount; ++i)
        m_curves[i].Assign(s.curves[i]);
}

std::unique_ptr<XpDevelopmentParameters> XpDevelopmentParameters::Clone() const
{
    // Running out of memory becomes a null result, which callers must test for; a half-filled copy
    // is freed by its unique_ptr.
    try {
        auto copy = std::make_unique<XpDevelopmentParameters>();
        copy->Assign(*this);
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void XpDevelopmentParameters::SetExtraValue(int32_t key, int32_t value)
{
    XpSingleLock lock(&m_lock);
    // An existing key is overwritten in place and a new one goes to the end, so keys stay unique
    // and the list keeps the order in which they were first set.
    auto it = std::find_if(m_extra.begin(), m_extra.end(), [key](const auto& pair) { return pair.first == key; });
    if (it != m_extra.end())
        it->second = value;
    else
        m_extra.emplace_back(key, value);
}

int32_t XpDevelopmentParameters::GetExtraValue(int32_t key) const
{
    XpSingleLock lock(&m_lock);
    auto it = std::find_if(m_extra.begin(), m_extra.end(), [key](const auto& pair) { return pair.first == key; });
    // An unknown key reads as 0, just like a stored 0; GetExtraValues tells the two apart.
    return it != m_extra.end() ? it->second : 0;
}

std::vector<std::pair<int32_t, int32_t>> XpDevelopmentParameters::GetExtraValues() const
{
    XpSingleLock lock(&m_lock);
    return m_extra;
}

void XpDevelopmentParameters::Synchronize() const
{
    // Changes nothing: taking the lock waits until an operation holding it is done, and it is
    // released at once.
    XpSingleLock lock(&m_lock);
}

// The field is picked by a member pointer and copied under the lock; the formatting runs after its
// release. The sign is always shown: 5 gives "+5" and 0 gives "+0".
XpString XpDevelopmentParameters::FormatSigned(int32_t UserAdjuster::* field) const
{
    int32_t value;
    {
        XpSingleLock lock(&m_lock);
        value = m_current.*field;
    }
    XpString text;
    text.Format(u"%+d", value);
    return text;
}

// Maps -100 to 0, 0 to 50 and 100 to 100. The value is widened to 64 bits first, so adding 100
// cannot overflow.
XpString XpDevelopmentParameters::FormatHalf(int32_t UserAdjuster::* field) const
{
    int64_t value;
    {
        XpSingleLock lock(&m_lock);
        value = m_current.*field;
    }
    // The halving truncates toward zero: -99 shows 0.
    XpString text;
    text.Format(u"%I64d", (value + 100) / 2);
    return text;
}

XpString XpDevelopmentParameters::FormatExposure() const
{
    int32_t value;
    {
        XpSingleLock lock(&m_lock);
        value = m_current.userExposure;
    }
    // 300 units make one EV: 100 shows as "+0.33EV", -150 as "-0.50EV" and 0 as "+0.00EV".
    const float ev = static_cast<float>(value) * kExposurePerUnit;
    XpString text;
    text.Format(u"%+.2fEV", ev);
    return text;
}

XpString XpDevelopmentParameters::FormatTemperatureAdjust() const { return FormatSigned(&UserAdjuster::userTempAdjust); }
XpString XpDevelopmentParameters::FormatColorRendering() const { return FormatSigned(&UserAdjuster::userColorRendering); }
XpString XpDevelopmentParameters::FormatSaturation() const { return FormatSigned(&UserAdjuster::userSaturation); }
XpString XpDevelopmentParameters::FormatContrast() const { return FormatSigned(&UserAdjuster::userContrast); }
XpString XpDevelopmentParameters::FormatHue() const { return FormatSigned(&UserAdjuster::userHue); }
XpString XpDevelopmentParameters::FormatApConGain() const { return FormatSigned(&UserAdjuster::userApComGain); }
XpString XpDevelopmentParameters::FormatOverShoot() const { return FormatSigned(&UserAdjuster::userOvershoot); }
XpString XpDevelopmentParameters::FormatUnderShoot() const { return FormatSigned(&UserAdjuster::userUndershoot); }
XpString XpDevelopmentParameters::FormatThreshold() const { return FormatSigned(&UserAdjuster::userThreshold); }
// These three show on the halved scale of FormatHalf, unlike the signed values above.
XpString XpDevelopmentParameters::FormatNrGain() const { return FormatHalf(&UserAdjuster::userNRAmout); }
XpString XpDevelopmentParameters::FormatNrEdge() const { return FormatHalf(&UserAdjuster::userNREdge); }
XpString XpDevelopmentParameters::FormatNrChroma() const { return FormatHalf(&UserAdjuster::userNRChroma); }
