/*
 * Builds the main window's toolbar and keeps its buttons enabled or disabled to match the
 * program's settings. The model is a set of pointers to live configuration values, and the
 * commands are functions that CommandLink ties to the buttons' clicks. The constructor creates the
 * buttons, lays them out in two groups, subscribes to the model's values and then calls updateUI
 * for the first state. Painting adds only the background and the edge lines.
 */
#include "pellora/app/MainToolbar.h"

#include <utility>

#include "pellora/common/LfConfiguration.h"
#include "pellora/common/PlFramework.h"
#include "pellora/common/PlSystemColors.h"
#include "pellora/preview/PreviewToolbar.h"
#include "uikit/LfControlPainter.h"
#include "uikit/LfLayout.h"
#include "uikit/LfLink.h"

namespace pellora {

// Takes addresses, not copies, so the configuration has to outlive the model and any toolbar built
// from it.
MainToolbarModel MainToolbarModel::fromConfiguration(LfConfiguration& configuration)
{
    MainToolbarModel model;
    model.layoutMode = &configuration.layoutMode();
    model.showVersion = &configuration.showVersion();
    model.selectionToggle = &configuration.selectionToggle();
    model.hasSelection = &configuration.hasSelection();
    model.selectionAllRaw = &configuration.selectionAllRaw();
    model.selectionRotatable = &configuration.selectionRotatable();
    model.activePaneHasPreview = &configuration.activePaneHasPreview();
    return model;
}

namespace {

// A link that runs one of the toolbar's commands.
class CommandLink final : public LfLink<bool> {
public:
    // Holds its own copy of the function, so the link does not depend on the object the command
    // came from.
    explicit CommandLink(std::function<void()> command) : m_command(std::move(command)) {}
    bool invoke(const bool&) override
    {
        // An empty function is allowed: the click then does nothing and still counts as handled.
        if (m_command)
            m_command();
        return true;
    }
    bool isAlive() const override { return true; }
    LfLink<bool>* clone() const override { return new CommandLink(*this); }

private:
    std::function<void()> m_command;
};

struct ButtonSpec {
    const char16_t* bitmap;
    const char16_t* toolTip;
};

// Indexed by MainToolbar::Button, so the rows must keep the order of that enumeration. A new
// button without a row would still compile, but its two pointers would be null when the
// constructor loads the picture and the tool tip.
constexpr ButtonSpec kSpecs[MainToolbar::ButtonCount] = {
    {u"ButtonOpenCollection", u"ToolTip/WSPOpen"},
    {u"ButtonSaveCollection", u"ToolTip/WSPSave"},
    {u"ButtonAddDirectory", u"ToolTip/OpenFolder"},
    {u"ButtonAddFile", u"ToolTip/OpenFile"},
    {u"ButtonCopy", u"ToolTip/Copy"},
    {u"ButtonRemoveFromCollection", u"ToolTip/WSPDelete"},
    {u"ButtonOpenByTessaro", u"ToolTip/OpenTessaro"},
    {u"ButtonDevelop", u"ToolTip/Batch"},
    {u"ButtonRotateLeft", u"ToolTip/RotateL"},
    {u"ButtonRotateRight", u"ToolTip/RotateR"},
    {u"ButtonLayoutPreview", u"ToolTip/Preview"},
    {u"ButtonLayoutThumbnail", u"ToolTip/Thumbnail"},
};

} // namespace

// The commands are moved into m_commands before the body runs, so the body has to read the member;
// the parameter may already be empty.
MainToolbar::MainToolbar(MainToolbarModel model, MainToolbarCommands commands)
    : PlColorPanel(&systemColors().buttonFace), m_model(model), m_commands(std::move(commands))
{
    setClipChildren(true);
    auto buttons = xpMakeShared<LfFlowLayout>(0);
    auto layoutButtons = xpMakeShared<LfFlowLayout>(0);
    // Each panel is registered twice: the flow gives it its place, and addChild makes it part of
    // the toolbar. The buttons below are handled the same way.
    auto separator = [&](const XpSharedPtr<LfFlowLayout>& flow) {
        auto panel = lfCreate<PlSeparatorPanel>(XpRect(0, 0, 2, 32), &systemColors().darkShadow3d);
        flow->addItem(panel, LfFlowLayout::ALIGN_TOP, XpRect(1, 1, 0, 4), false);
        addChild(panel);
    };

    // Runs parallel to the buttons from Open to RotateRight, as the loop below uses one index for
    // both. A button put between them needs its command at the same position here.
    const std::function<void()>* pushCommands[] = {&m_commands.open,      &m_commands.save,       &m_commands.addFolder,
                                                    &m_commands.addFile,   &m_commands.copy,       &m_commands.remove,
                                                    &m_commands.converter, &m_commands.batch,      &m_commands.rotateLeft,
                                                    &m_commands.rotateRight};
    for (int32_t i = Open; i <= RotateRight; ++i) {
        auto button = lfCreate<PlButton>();
        button->clicked.add(CommandLink(*pushCommands[i]));
        buttons->addItem(button, LfFlowLayout::ALIGN_TOP, XpRect(1, 1, 0, 4), false);
        addChild(button);
        m_buttons[i] = button;
        // Counting Open as 0, a separator follows buttons 1, 3, 5, 7 and 9, which sets the ten
        // push buttons in pairs.
        if (i % 2 == 1)
            separator(buttons);
    }

    separator(layoutButtons);
    auto preview = lfCreate<PlValueButton<LfValue<bool, 1, 1>>>(true);
    auto thumbnail = lfCreate<PlValueButton<LfValue<bool, 1, 1>>>(false);
    preview->clicked.add(CommandLink(m_commands.viewPreview));
    thumbnail->clicked.add(CommandLink(m_commands.viewThumbnail));
    // Both buttons are bound to the same value, one built for true and the other for false.
    // Without a layoutMode they stay unbound, yet their clicks still run the commands.
    if (m_model.layoutMode) {
        preview->linkedValue.bind(*m_model.layoutMode, true);
        thumbnail->linkedValue.bind(*m_model.layoutMode, true);
    }
    m_buttons[PreviewLayout] = preview;
    m_buttons[ThumbnailLayout] = thumbnail;
    for (const auto& button : {preview, thumbnail}) {
        layoutButtons->addItem(button, LfFlowLayout::ALIGN_TOP, XpRect(3, 1, 0, 4), false);
        addChild(button);
    }

    // Has to wait until both groups are built, since it reaches through every slot of m_buttons.
    for (int32_t i = 0; i < ButtonCount; ++i) {
        m_buttons[i]->loadPixmap(kSpecs[i].bitmap);
        m_buttons[i]->setToolTip(getLocalizedString(kSpecs[i].toolTip), false);
    }

    // The push buttons, a spacer of 10 pixels, the layout buttons.
    auto row = xpMakeShared<LfFlowLayout>(0);
    row->addItem(xpMakeShared<LfSubLayout>(buttons), LfFlowLayout::ALIGN_TOP, XpRect(0, 0, 10, 0), false);
    row->addItem(xpMakeShared<LfSubLayout>(layoutButtons), LfFlowLayout::ALIGN_TOP, XpRect(0, 0, 0, 0), false);
    setLayout(row);
    setMinimumSize(XpSize(-1, 42));

    // The enable states follow every setting they depend on, the active
    // pane's showing an item included.
    for (LfValue<bool, 1, 1>* value : {m_model.layoutMode, m_model.showVersion, m_model.selectionToggle,
                                       m_model.activePaneHasPreview, m_model.hasSelection, m_model.selectionAllRaw,
                                       m_model.selectionRotatable})
        if (value)
            value->changeLinks().add(LfDelegate<MainToolbar, bool, &MainToolbar::settingChanged>(this));
    // Gives the buttons their first state, before any value has changed.
    updateUI();
}

// In the preview layout the active pane decides, in the thumbnail layout the selection. Showing
// versions there turns off the item and rotate buttons but not Batch: with a RAW selection and
// showVersion set, item is false and raw is true. Buttons not named here keep the state they have.
void MainToolbar::updateUI()
{
    const bool previewLayout = valueOf(m_model.layoutMode);
    const bool item = previewLayout ? valueOf(m_model.activePaneHasPreview)
                                    : valueOf(m_model.hasSelection) && !valueOf(m_model.showVersion);
    const bool raw = previewLayout ? valueOf(m_model.activePaneHasPreview) && valueOf(m_model.selectionAllRaw)
                                   : valueOf(m_model.hasSelection) && valueOf(m_model.selectionAllRaw);
    const bool rotate = item && valueOf(m_model.selectionRotatable);
    for (Button b : {Copy, Remove, Converter})
        m_buttons[b]->setEnabled(item);
    m_buttons[Batch]->setEnabled(raw);
    m_buttons[RotateLeft]->setEnabled(rotate);
    m_buttons[RotateRight]->setEnabled(rotate);
}

void MainToolbar::paintContents(LfPainter* painter)
{
    // The fills need LfControlPainter; with any other painter nothing is drawn.
    auto* own = dynamic_cast<LfControlPainter*>(painter);
    if (!own)
        return;
    const int32_t w = bounds().right - bounds().left;
    const int32_t h = bounds().bottom - bounds().top;
    own->fillRect(XpRect(0, 0, w, 1), systemColors().buttonShadow);
    own->fillRect(XpRect(0, 1, w, 2), XpColor(255, 255, 255));
    // The face leaves two rows free above and three below. At a height of 42 it covers rows 2 to
    // 38, and the loop draws rows 39, 40 and 41.
    own->fillRect(XpRect(0, 2, w, h - 3), systemColors().buttonFace);
    const XpColor bottom[3] = {XpColor(205, 202, 187), XpColor(172, 168, 153), XpColor(113, 111, 100)};
    for (int32_t i = 0; i < 3; ++i)
        own->fillRect(XpRect(0, h - 3 + i, w, h - 2 + i), bottom[i]);
}

} // namespace pellora
