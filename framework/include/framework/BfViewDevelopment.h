#pragma once
// BfViewDevelopment: the one view through which every development palette
// of the converter reads and changes the development parameters of the
// current document.
//
// Reading goes to the view's own copy of slot 0's parameters, refreshed
// when the document announces a change (20010, 20023) or becomes current
// (20001, 20005). Writing never touches the copy: each change clones slot
// 0's live parameters, changes the clone and executes an undoable command
// on the document, wrapped in a BfCommandUnfinished while the user is still
// dragging (the palette commits it when the drag ends). The document then
// answers with 20010, which refreshes the copy. A setter whose value equals
// the copy's makes no command.
//
// The view follows the current, non-batch document by itself and lets it go
// when it is closed (20004), keeping its last copy: the getters then go on
// answering the closed document's values. News of any other document, or of
// a batch document, is ignored.
//
// Threads: every operation but notify runs on the user-interface thread
// (the palettes). notify runs on the bus's dispatcher threads; it never
// executes a command there: a grey point picked in the image window (20020)
// becomes a command posted to the user-interface thread (the thread that
// built the view, unless setUserInterfaceThread names another) through the
// platform's message pump, where the event loop runs it. The copy and the
// tone-curve order are guarded by the view's lock; the document's access
// lock is always taken before it, never after, and neither is held while a
// command runs or the colour-mode prompt waits.
//
// Ownership: the palette manager creates the view with new and hands it
// back with BfView::detach; the bus deletes it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/XpGeometry.h"
#include "base/XpResult.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfHistogramImage.h"
#include "framework/BfView.h"
#include "records/UserAdjuster.h"

class BfCommand;
class BfConfiguration;
class BfDocument;
class BfPixmapCache;
class XpToneCurve;

class BfViewDevelopment : public BfView {
public:
    // The private message that carries a picked grey point to the
    // user-interface thread. It lies outside the range a waiting thread
    // pumps, so that the edit never runs inside another operation's wait.
    static constexpr uint32_t kGrayPointMessage = 0x806D;
    // The longest name a stored parameter set may have.
    static constexpr int32_t kMaxParameterSetName = 60;

    // One entry of the tone-curve order: the channel (0 red, 1 green, 2
    // blue, 3 master) and the colour its curve is drawn in.
    struct ToneCurveChannel {
        int32_t channel;
        uint8_t red, green, blue;
    };

    BfViewDevelopment();
    ~BfViewDevelopment() override;

    // The thread that runs the edits a dispatcher thread cannot run (the
    // grey point); the constructing thread unless set.
    void setUserInterfaceThread(std::thread::id thread);
    // How the view's commands run: bfExecuteCommand (the document's command
    // processor) unless set; an empty executor goes back to it.
    using CommandExecutor = std::function<void(const XpSharedPtr<BfCommand>& command)>;
    void setCommandExecutor(CommandExecutor executor);
    // The configuration whose parameter pool the view edits; the
    // application's unless set (null: the application's again).
    void setConfiguration(BfConfiguration* configuration) { m_configuration.store(configuration); }

    // --- Values of the copy ---------------------------------------------------
    // 0 without a copy unless stated otherwise.

    int32_t getColorTemperature() const;
    int32_t getTemperatureAdjust() const;
    int32_t getColorRendering() const;
    int32_t getExposure() const;
    int32_t getApConGain() const;
    int32_t getThreshold() const;
    int32_t getOverShoot() const;
    int32_t getUnderShoot() const;
    int32_t getEnableNR() const;
    int32_t getNrGain() const;
    int32_t getNrChroma() const;
    int32_t getNrEdge() const;
    int32_t getSaturation() const;
    int32_t getHue() const;
    int32_t getFlagHueTurnBlock() const;
    int32_t getContrast() const;
    // "enableKLV", "KLVAnkle", "KLVShoulder"; without a copy the out-values
    // stay as they are. Any of them may be null.
    void getKLV(int32_t* enable, int32_t* ankle, int32_t* shoulder) const;
    int32_t getColorModeByNum() const;
    // The special effect as the palette counts it: "EffectMode" 1..6 give
    // 0..5; anything else (and no copy) -1.
    int32_t getEffectMode() const;
    // The palette's white-balance choice: 0 (mode 1), 1 (mode 2, colour
    // temperature), 2 (mode 3, grey point), 3 (a preset), -1 (modes 0 and
    // 14, and no copy).
    int32_t getWhiteBalanceChoice() const;
    // The preset index 0..13 of the copy's mode; the remembered preset for
    // the fixed choices and for modes without a preset; 4 without a copy.
    int32_t getWhiteBalancePreset() const;

    // --- Changes -----------------------------------------------------------------
    // Silent: nothing without a document, for a value equal to the copy's,
    // or when the live parameters cannot be cloned.

    // Also selects white-balance mode 2 in the same command.
    void setColorTemperature(int32_t value);
    void setTemperatureAdjust(int32_t value);
    void setColorRendering(int32_t value);
    void setSaturation(int32_t value);
    void setContrast(int32_t value);
    void setExposure(int32_t value);
    void setApConGain(int32_t value);
    void setOverShoot(int32_t value);
    void setUnderShoot(int32_t value);
    void setThreshold(int32_t value);
    void setNrGain(int32_t value);
    void setNrEdge(int32_t value);
    void setHue(int32_t value);
    void setNrChroma(int32_t value);
    void setFlagHueTurnBlock(int32_t value);
    // One command for every changed value; the strengths change only while
    // noise reduction is on (enable non-zero), so switching it off keeps
    // them. The command's code is that of the last value changed in the
    // order enable, gain, chroma, edge.
    void setNoiseReduction(int32_t enable, int32_t gain, int32_t chroma, int32_t edge);
    // The same for the dynamic-range adjustment: the strengths change only
    // with enable exactly 1; order enable, shoulder, ankle. id is not used.
    void setKLV(int32_t enable, int32_t ankle, int32_t shoulder, int32_t id);
    // Choice 0..2 selects mode 1..3 (while dragging: wrapped); choice 2 also
    // starts grey-point picking in the image window (view mode 1), even when
    // the mode is already 3. Choice 3 selects the remembered preset as a
    // finished command.
    void setWhiteBalanceChoice(int32_t choice);
    // Preset index 0..13; a finished command when the live mode differs.
    void setWhiteBalancePreset(int32_t index);
    // Special effect 0..5 ("EffectMode" 1..6), a finished command.
    void setEffectMode(int32_t index);
    // White balance from the grey area (image coordinates, right and bottom
    // exclusive) of a loaded document: mode 3 and the inclusive corners, an
    // unfinished command. Nothing for an empty rectangle. User-interface
    // thread only.
    void setGrayPoint(const XpRect& rect);
    // Asks the user (prompt 10024, answers 4 accept and 8 decline) and
    // executes the colour-mode command when accepted: 0. Declined: the
    // applied version's modification time is renewed and 0x8000 answered.
    // 0 without a document or copy, or when the mode is already set.
    XpResult setColorMode(int32_t mode);
    // The edit in progress becomes an ordinary undo step.
    void commitUnfinishedCommand();

    // --- Grey-point picking in the image window ---------------------------------

    // The document's view mode; 0 without a document.
    int32_t getViewMode() const;
    void resetViewMode();
    // 3 while picking, 2 otherwise.
    void setGrayPointPickMode(bool picking);

    // --- Colour modes the copy allows -------------------------------------------

    int32_t allowedColorModeCount() const;
    // 0 out of range.
    int32_t allowedColorModeAt(int32_t index) const;

    // --- Tone curves ---------------------------------------------------------------
    // The palette edits the curves of the copy in place, holding copyLock()
    // while it does, and then pushes them. The curves stay where they are
    // for the view's lifetime (a refresh copies into them), so a palette may
    // keep a pointer; they are null until the first refresh.

    XpCriticalSection& copyLock() { return m_lock; }
    // Curve 0..3 of the copy (red, green, blue, master).
    XpToneCurve* toneCurve(int32_t channel);
    // The curve of the front channel; null unless the document is loaded.
    XpToneCurve* activeToneCurve();
    // The curve and colour of position 0..3 of the order (0 the active one).
    XpToneCurve* toneCurveAt(int32_t position);
    void toneCurveColorAt(int32_t position, uint8_t* red, uint8_t* green, uint8_t* blue) const;
    // 4 while the document is loaded, else 0.
    int32_t toneCurveChannelCount() const;
    // The channel (and the histogram's channel) to the front; nothing when
    // it is there already, unless forced.
    void selectToneCurveChannel(int32_t channel, bool force);
    // The active curve has fewer than 9 control points.
    bool canAddToneCurvePoint() const;
    // The copy's four curves as an unfinished command (10021).
    void applyToneCurves();
    // Applied and committed: the end of a drag that moved a point.
    void commitToneCurves();
    // A click that moved nothing: the unfinished tone-curve command goes,
    // leaving nothing on the undo stack.
    void finishToneCurveEdit();
    // Every curve, or the active one, back to the identity; committed.
    void resetToneCurves();
    void resetActiveToneCurve();
    // The current order, front first.
    std::vector<ToneCurveChannel> toneCurveChannels() const;

    // --- Histogram behind the curves ---------------------------------------------

    XpResult createHistogramPixmap(int32_t width, int32_t height);
    void clearHistogram();
    // Under the document's read lock; nothing without a document or pixmap.
    void redrawHistogram();
    // Empty without one.
    XpSharedPtr<BfPixmapCache> histogramPixmap() const;
    const BfHistogramImage& histogramImage() const { return m_histogram; }
    bool isSelectedAreaHistogramShown() const { return m_selectedAreaHistogramShown.load(); }

    // --- Parameter pool -------------------------------------------------------------

    int32_t parameterPoolCount() const;
    BfDevelopmentParameters parameterPoolAt(int32_t index) const;
    void removeParameterPool(int32_t index);
    // The stored set's values as a finished command (10023); the document's
    // set keeps its name.
    void applyParameterPool(int32_t index);
    // Stores the document's parameters under the name in the pool, replacing
    // a set of the same name. The name is trimmed; 0x8000 without a document
    // or configuration, 0x8102 for an empty name, one longer than 60
    // characters or one holding a character refused in file names (then an
    // error prompt of operation 10036 tells the user), 0x8401 without
    // memory. Nothing is written to a file.
    XpResult exportParameters(const XpString& name);

    // --- Versions ---------------------------------------------------------------------
    // Finished version commands; nothing without a document.

    void addVersion(int32_t versionId);
    void editVersion(int32_t versionId);
    void changeCurrentVersion(int32_t versionId);
    void deleteVersion(int32_t versionId);
    // The applied version's thumbnail from the slot's smallest display
    // pixmap, turned upright; under the document's write lock.
    static void updateVersionThumbnail(const XpSharedPtr<BfDocument>& document, int32_t imageIndex);

    // --- Radio groups of the dynamic-range and noise-reduction palettes --------
    // 0 off, 1 on with every strength 0, 2 on with the palette's strengths.

    int32_t klvChoice() const { return m_klvChoice.load(); }
    void setKLVChoice(int32_t choice) { m_klvChoice.store(choice); }
    int32_t noiseReductionChoice() const { return m_noiseReductionChoice.load(); }
    void setNoiseReductionChoice(int32_t choice) { m_noiseReductionChoice.store(choice); }
    // Both computed from the copy; 0 without one.
    void updateKLVAndNRChoices();
    // Both made true to the copy after its values changed (a paste, a
    // parameter set, an undo): as updateKLVAndNRChoices, except that a
    // group on with every strength 0 stays at 2 when it was there (the user
    // chose the palette's strengths, and they are 0).
    void followKLVAndNRChoices();

    // The copy becomes a copy of the document's slot-0 parameters.
    void refreshParameters(const XpSharedPtr<BfDocument>& document);

    bool notify(XpSharedPtr<BfNotification> notification) override;

private:
    // Reads one field of the copy under the lock.
    int32_t readField(int32_t UserAdjuster::* field, int32_t fallback) const;
    // The setter pattern: one field (and the white-balance mode for the
    // colour temperature) as an unfinished command.
    void setField(int32_t UserAdjuster::* field, int32_t value, int32_t commandId);
    // Follows a document that became current.
    void followDocument(const XpSharedPtr<BfDocument>& document);
    // The histogram's source by the document's selection; whether a
    // selected area is shown.
    bool showHistogramOf(const XpSharedPtr<BfDocument>& document);

    XpToneCurve* curveOfChannelLocked(int32_t channel) const;
    CommandExecutor executor() const;

    std::vector<ToneCurveChannel> m_toneCurveChannels;
    std::unique_ptr<BfDevelopmentParameters> m_parameters;
    int32_t m_whiteBalancePreset = 13;
    BfHistogramImage m_histogram;
    std::atomic<bool> m_selectedAreaHistogramShown{false};
    mutable XpCriticalSection m_lock;
    std::atomic<int32_t> m_klvChoice{0};
    std::atomic<int32_t> m_noiseReductionChoice{0};
    std::atomic<std::thread::id> m_userInterfaceThread;
    std::atomic<BfConfiguration*> m_configuration{nullptr};
    mutable std::mutex m_executorLock;
    CommandExecutor m_executor;
};

// Renews the modification time of the document's applied version, when the
// document's list holds it.
void touchAppliedVersion(const XpSharedPtr<BfDocument>& document);
