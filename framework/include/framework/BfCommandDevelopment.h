#pragma once
// A new development parameter set of slot 0 as an undoable command. The code
// names the edited parameter (10006..10023, 10031..10038) and decides what
// is computed again (bfDevelopmentEffectFlags): 3 for sharpening and noise
// reduction strengths, 2 for tone curves, 7 for everything else.
//
// While a slider is dragged every value travels wrapped in a
// BfCommandUnfinished; commands of one code merge, keeping the parameters
// from before the drag, so the drag is one undo step.

#include <memory>

#include "framework/BfCommand.h"

class BfDevelopmentParameters;

class BfCommandDevelopment final : public BfCommand {
public:
    // The new parameters are a copy of parameters; the old ones a copy of
    // slot 0's parameters now.
    BfCommandDevelopment(XpSharedPtr<BfDocument> document, int32_t id, const BfDevelopmentParameters& parameters);
    ~BfCommandDevelopment() override;

    // The effect flags of a command code.
    static int32_t effectFlagsOf(int32_t id);

    int32_t getId() const override;
    // Slot 0 takes the new parameters (and the applied version keeps them);
    // 0x8000 without them. Code 10020 (taking over the comparison image's
    // parameters, which the controller has already set) only posts 20010.
    XpResult execute() override;
    XpResult redo() override;
    // Slot 0 takes the old parameters; 0x8000 without them.
    XpResult undo() override;
    // Takes a later command of the same code's new parameters and flags;
    // 0x8000 for anything else.
    XpResult merge(XpSharedPtr<BfCommand> next) override;

    int32_t effectFlags() const { return m_effectFlags; }
    const BfDevelopmentParameters* oldParameters() const { return m_oldParameters.get(); }
    const BfDevelopmentParameters* newParameters() const { return m_newParameters.get(); }

private:
    const int32_t m_id;
    std::unique_ptr<BfDevelopmentParameters> m_oldParameters;
    std::unique_ptr<BfDevelopmentParameters> m_newParameters;
    int32_t m_effectFlags;
};
