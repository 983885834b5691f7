/*
 * Shows the commands of a squad's members as rows of icon buttons and links two commands when one
 * icon is dropped on another. The window's Update drives it all: it rebuilds the lines when
 * commands or the squad changed, refreshes the links, and lays the icons out last, because linked
 * icons share a column that depends on all lines. Elements hold what is drawn, while their drag
 * containers hold the character and command numbers that drops and links work with. The icons are
 * created once and afterwards only shown, hidden and moved.
 */
#include "interface/PlayerCommandLines.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "display/DspTexture.h"
#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"
#include "interface/InventorySlots.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/world/WorldCharacter.h"
#include "ui/UIFontOutput.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

namespace Client::Interface {

namespace {

using LogicCommand = Logic::Kv::CPlayerCommand;

constexpr uint32_t kCommandTag = MakeOwnerTag("comm");
constexpr const char* kIconOutput = "ButtonCombatActionIcon";
constexpr const char* kItemOutput = "TextToolTip";
constexpr const char* kMarkerOutput = "Small";
constexpr const char* kPortraitName = "PCATL_Portrait";
// Tool tips are formatted into this many UTF-16 units.
constexpr size_t kToolTipUnits = 511;
constexpr int16_t kPortraitInset = 16;
// A dragged icon's colour while no target takes it.
constexpr uint32_t kUnacceptedColour = 0xE68080FFu;

// Column and row count cells in the icon texture. The third field is the number of a help text,
// and a negative value means that the icon has no tool tip.
struct SIconEntry {
    int16_t column, row;
    int32_t help;
};

// The cell, the source rectangle and the tool tip of a command all come from this one table, so a
// new command kind needs an entry only here. A kind without a case gets cell 0, 0 and no tool tip.
SIconEntry IconEntry(const LogicCommand& command)
{
    switch (command.kind) {
    case LogicCommand::TakeStance: {
        // Indexed by the stance in the command's target: target 2 gives column 2, row 0 and help
        // text 25. The range test protects the array access, and any other target falls back to
        // cell 0, 0 with help text 32.
        constexpr SIconEntry kStances[] = {{5, 0, 27}, {4, 0, 26}, {2, 0, 25}, {3, 0, 24}};
        if (command.target >= 0 && command.target < 4)
            return kStances[command.target];
        return {0, 0, 32};
    }
    case LogicCommand::ChangeArmament:
        return {4, 6, 33};
    case LogicCommand::ChangeOutfit:
        return {5, 6, 34};
    case LogicCommand::Goto:
        return {0, 0, 35};
    case LogicCommand::Heal:
        return {3, 3, 28};
    case LogicCommand::Repair:
        return {5, 3, 54};
    case LogicCommand::Disarm:
        return {7, 3, 29};
    case LogicCommand::HandleDoor:
        // Parameters 0 and 1 share an entry. An unknown parameter keeps help text 48 but takes the
        // icon in cell 0, 0.
        switch (command.param) {
        case 0:
        case 1:
            return {0, 3, 48};
        case 2:
            return {1, 3, 49};
        case 3:
            return {6, 4, 50};
        case 4:
            return {5, 4, 51};
        default:
            return {0, 0, 48};
        }
    case LogicCommand::RotateTo:
        return {0, 2, 37};
    case LogicCommand::Attack:
        return {1, 5, 38};
    case LogicCommand::AttackPlayer:
        return {1, 5, 39};
    case LogicCommand::AttackRepeated:
        return {1, 5, 40};
    case LogicCommand::Reload:
        return {0, 6, 41};
    case LogicCommand::ThrowGrenade:
        return {2, 5, 42};
    case LogicCommand::MeleeAttack:
        return {1, 4, 43};
    case LogicCommand::PlantExplosives:
        return {4, 4, 45};
    case LogicCommand::TriggerRemote:
        return {5, 4, 46};
    case LogicCommand::PlantMine:
        return {3, 4, 47};
    case LogicCommand::SetFireMode: {
        // The modes differ only in their icons; none has a tool tip. A target outside 0 to 2 takes
        // column 0 of the same row.
        constexpr SIconEntry kModes[] = {{1, 6, -1}, {2, 6, -1}, {3, 6, -1}};
        if (command.target >= 0 && command.target < 3)
            return kModes[command.target];
        return {0, 6, -1};
    }
    default:
        return {0, 0, -1};
    }
}

uint32_t TemplateColour(const CDesktop& desktop, uint32_t id)
{
    const CUITemplates* templates = desktop.GetTemplates();
    return templates != nullptr ? templates->GetColor(id).colorA : kUIColorUnset;
}

}  // namespace

SUIPoint GetCommandIconCell(const LogicCommand& command)
{
    const SIconEntry entry = IconEntry(command);
    return {entry.column, entry.row};
}

SUIRect GetCommandIcon(const LogicCommand& command)
{
    const SIconEntry entry = IconEntry(command);
    // The inset moves the rectangle inside its cell on both axes. A reload command, in column 0
    // and row 6, starts at the inset horizontally and at six cells plus the inset vertically.
    const int16_t left = int16_t(kCommandIconCell * entry.column + kCommandIconInset);
    const int16_t top = int16_t(kCommandIconCell * entry.row + kCommandIconInset);
    return {left, top, int16_t(left + kCommandIconSize), int16_t(top + kCommandIconSize)};
}

int32_t GetCommandToolTip(const LogicCommand& command)
{
    return IconEntry(command).help;
}

// Decides whether two neighbouring commands share one icon with a count. Only attacks on a player
// and melee attacks can merge, and the former need the same param as well as the same target.
// Every other pair stays apart, even when both commands are identical.
bool CommandsMerge(const LogicCommand& previous, const LogicCommand& next)
{
    if (previous.kind == LogicCommand::AttackPlayer && next.kind == LogicCommand::AttackPlayer)
        return previous.target == next.target && previous.param == next.param;
    if (previous.kind == LogicCommand::MeleeAttack && next.kind == LogicCommand::MeleeAttack)
        return previous.target == next.target;
    return false;
}

uint32_t CommandPulseColour(uint32_t base, float time)
{
    // Two sine waves of different speed are combined: the first moves the pulse between black and
    // grey, the second sets how strongly the pulse covers the base colour. The waves repeat after
    // about 1.0 and 1.4 units of time. At time 0 the weights are 127 and 75; the second stays
    // between 50 and 100, so the pulse is always mixed in.
    const uint32_t w1 = uint32_t((0.5f + 0.5f * std::sin(6.25f * time)) * 255.0f);
    const uint32_t pulse = UIColorLerp(0xFF000000u, 0xFF8C8C8Cu, w1);
    const uint32_t w2 = uint32_t((0.5f + 0.5f * (0.5f + 0.5f * std::sin(4.5f * time))) * 100.0f);
    return UIColorLerp(base, pulse, w2);
}

uint32_t WithAlpha(uint32_t colour, uint32_t alpha)
{
    // Alpha has to lie in 0 to 255, since higher bits are lost in the shift. Colour 0xFF102030
    // with alpha 90 becomes 0x5A102030.
    return (colour & 0x00FFFFFFu) | (alpha << 24);
}

// --- the element ---------------------------------------------------------------------

CPlayerCommandLineElement::CPlayerCommandLineElement(CDesktop& desktop, const SUIRect& rect, uint32_t lineIndex,
                                                     uint32_t index, uint8_t baseLayer)
    : CUIWindowButtonElement(rect, desktop.GetFontOutput(kIconOutput), kFirstCommand + lineIndex),
      desktop(desktop),
      iconTexture(desktop.FindTexture(kCommandIconTexture))
{
    // The command number carries the line and the parameter carries the column, so a press
    // identifies one icon by the two together.
    parameter = index;
    layer = baseLayer;
}

void CPlayerCommandLineElement::SetCommand(const LogicCommand& command)
{
    shown = command;
    // The count starts again at one, because Rebuild raises it for each further command merged
    // into this icon.
    count = 1;
    imageRect = GetCommandIcon(command);
    const int32_t help = GetCommandToolTip(command);
    // The sign is tested before the cast, as -1 would otherwise turn into a huge text number.
    toolTip = help >= 0 ? desktop.GetText(CDesktop::kHelpText, uint32_t(help)) : std::u16string();
}

// The disabled colour wins over everything else. Otherwise the line decides the colour, and an
// icon being dragged is darkened first and given its alpha last, so the blend cannot change that
// alpha.
uint32_t CPlayerCommandLineElement::IconColour() const
{
    if (flags & WF_DISABLED)
        return kDisabledColour;
    uint32_t c = TemplateColour(desktop, currentLine ? kCurrentColour : kOtherColour);
    if (beingDragged)
        c = WithAlpha(UIColorLerp(c, 0xFF000000u, 80), 90);
    return c;
}

// The parts are stacked by layer: the pressed image at the bottom, then the link colour, the icon
// and the count. A disabled icon shows neither pressed image nor link colour, but keeps its
// picture and count.
void CPlayerCommandLineElement::Draw(CUIDisplay& display)
{
    const bool enabled = !(flags & WF_DISABLED);
    const uint32_t c = IconColour();
    const CUITemplates* templates = desktop.GetTemplates();
    if (enabled && (flags & WF_PRESSED) && templates != nullptr)
        if (const SUITemplateImage* pressed = templates->FindImage(kPressedImage))
            display.AddQuad(rect, pressed->texture, pressed->rect, SUIColorRecord(c), true, layer);
    if (enabled && linked)
        display.AddQuad({rect.left, int16_t(rect.top - 2), rect.right, int16_t(rect.bottom + 2)}, nullptr, SUIRect{},
                        linkColour, true, layer + 1);
    if (iconTexture != nullptr) {
        const SUIRect icon = CentredImageRect();
        display.AddQuad(icon, iconTexture, imageRect, SUIColorRecord(c), true, layer + 2);
    }
    if (count > 1 && fontOutput != nullptr) {
        const SUIRect icon = CentredImageRect();
        fontOutput->layerOffset = uint8_t(layer + 3);
        fontOutput->SetSize(fontOutput->styleSize);
        fontOutput->SetLineHeight(fontOutput->lineSpacing);
        fontOutput->colors[0] = fontOutput->GetColor(1);
        fontOutput->OutputTextInRect(2, BaseFormat(u"%d", count), icon, 1);
    }
}

CUIWindow::EInputPass CPlayerCommandLineElement::InputPass() const
{
    return PassOf<CPlayerCommandLineElement>(EInputPass::Button);
}

// --- drag and drop -------------------------------------------------------------------

CPlayerCommandLineDragDropItem::CPlayerCommandLineDragDropItem(CDesktop& desktop, CUIFontOutput* fontOutput)
    : desktop(desktop), fontOutput(fontOutput), icon(desktop.FindTexture(kCommandIconTexture))
{
    tag = kCommandTag;
}

void CPlayerCommandLineDragDropItem::Draw(CUIDisplay& display)
{
    // The numbers are -1 until BeginDrag has filled the item, and nothing is drawn before that.
    if (icon == nullptr || commandNumber == -1 || characterId == -1)
        return;
    const uint32_t shownColour = CommandPulseColour(overTarget ? colour : kUnacceptedColour, dragTime);
    // The picture is centred on the drag position. The right and bottom edges are computed from
    // the left and top, so an odd size is kept: at x 100 a width of 33 covers 84 to 117.
    const int16_t w = int16_t(iconRect.right - iconRect.left), h = int16_t(iconRect.bottom - iconRect.top);
    const SUIRect screen{int16_t(position.x - w / 2), int16_t(position.y - h / 2), int16_t(position.x - w / 2 + w),
                         int16_t(position.y - h / 2 + h)};
    display.AddQuad(screen, icon, iconRect, SUIColorRecord(shownColour), true, 1);
}

CPlayerCommandLineDragDropContainer::CPlayerCommandLineDragDropContainer(CDesktop& desktop,
                                                                         CPlayerCommandLineElement& element,
                                                                         CPlayerCommandLine& line)
    : element(element), line(line)
{
    canDrag = 1;
    acceptsDrops = 1;
    tag = kCommandTag;
    this->desktop = &desktop;
    // Element and container now point at each other. The line owns the container and has to clear
    // this pointer before the container goes, which its destructor does.
    element.dragContainer = this;
    element.flags |= WF_DRAG_SOURCE | WF_DROP_TARGET;
}

CUIDragDropItem* CPlayerCommandLineDragDropContainer::CreateItem()
{
    // The cast holds because the constructor stored a CDesktop in this pointer.
    auto& game = static_cast<CDesktop&>(*desktop);
    return new CPlayerCommandLineDragDropItem(game, game.GetFontOutput(kItemOutput));
}

bool CPlayerCommandLineDragDropContainer::BeginDrag(CUIDragDropItem* dragged)
{
    auto* item = dynamic_cast<CPlayerCommandLineDragDropItem*>(dragged);
    if (item == nullptr || !CanDrag())
        return false;
    // The item gets its own copies, so a rebuild of the line during the drag does not change the
    // picture under the pointer. Drop does not read them; it takes the numbers from the source
    // container.
    item->commandNumber = commandNumber;
    item->characterId = characterId;
    item->iconRect = element.imageRect;
    element.beingDragged = true;
    return true;
}

bool CPlayerCommandLineDragDropContainer::Drop(CUIDragDropItem* /*item*/, CUIDragDropContainer* source)
{
    auto* from = dynamic_cast<CPlayerCommandLineDragDropContainer*>(source);
    Logic::Kv::CSharedCommands* shared = line.GetLines().GetSharedCommands();
    // Every check comes before the shared commands are touched, so a refused drop changes nothing.
    if (from == nullptr || shared == nullptr || !CanDrag() || !from->CanDrag())
        return false;
    // A drop within one character's line dissolves that character's link instead of making one.
    // Between characters the receiving side is passed first: command 12 of character 3 dropped on
    // command 7 of character 5 calls Link(5, 7, 3, 12).
    if (from->characterId == characterId)
        shared->RemoveCharacter(characterId);
    else
        shared->Link(characterId, commandNumber, from->characterId, from->commandNumber);
    // Linking and unlinking report the same command without any numbers, so the receiver has to
    // look up the new state itself.
    line.HandleCommand(0, doneCommand, 0);
    return true;
}

// --- one line ------------------------------------------------------------------------

const std::array<const char*, CPlayerCommandLine::kElementCount> CPlayerCommandLine::kElementNames = {
    "PCATL_Name", "PCATL_Cancel", "PCATL_RemoveAll"};

CPlayerCommandLine::CPlayerCommandLine(CDesktop& desktop, CPlayerCommandLines& lines, const SUIRect& rect,
                                       uint32_t index, CCharacterPreview* preview)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kElementNames.data(), uint32_t(kElementNames.size())),
      lines(lines),
      index(index),
      preview(preview)
{
    // This fills the slot table and the portrait pointer, so the parameters below can be set only
    // afterwards.
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, 0);
    // Every line comes from the same templates: its buttons name its member.
    for (uint32_t slot : {kCancel, kRemoveAll})
        if (CUIWindowButtonElement* button = elements.Button(slot))
            button->parameter = index;
    if (portraitButton != nullptr)
        portraitButton->parameter = index;
    const uint8_t base = lines.GetElementLayer();
    // A template set without the icons' font output gives lines without icons.
    const bool icons = desktop.GetFontOutput(kIconOutput) != nullptr;
    // Without icons the array keeps its null entries, which is why the later loops stop at or skip
    // a null element.
    for (uint32_t j = 0; j < kElements && icons; ++j) {
        const int16_t left = int16_t(rect.left + kIconLeft + kIconPitch * int16_t(j));
        commandElements[j] = new CPlayerCommandLineElement(
            desktop, SUIRect{left, int16_t(rect.top + 2), int16_t(left + 32), int16_t(rect.top + 34)}, index, j, base);
        AddChild(commandElements[j]);
        // Each icon gets a container of its own, kept at the same index, so element j and
        // container j always describe the same command.
        containers[j] = std::make_unique<CPlayerCommandLineDragDropContainer>(desktop, *commandElements[j], *this);
        SetVisible(commandElements[j], false);
    }
    if (CUIFontOutput* output = desktop.GetFontOutput(kMarkerOutput)) {
        marker = new CUIWindowImageView(SUIRect{rect.left, rect.top, int16_t(rect.left + 35), rect.bottom}, output);
        marker->flags |= WF_PASSIVE;
        marker->layer = uint8_t(base + 2);
        // The marker starts without an image and gets one only if the templates have it. A missing
        // template image thus leaves an empty marker rather than a missing one.
        marker->image = nullptr;
        if (const CUITemplates* templates = desktop.GetTemplates()) {
            if (const SUITemplateImage* image = templates->FindImage(kMarkerImage)) {
                marker->image = image->texture;
                marker->imageRect = image->rect;
            }
            marker->imageColor = templates->GetColor(kMarkerColour);
        }
        AddChild(marker);
        SetVisible(marker, false);
    }
}

CPlayerCommandLine::~CPlayerCommandLine()
{
    // The elements are children and go after the containers: unhook them.
    for (CPlayerCommandLineElement* element : commandElements)
        if (element != nullptr)
            element->dragContainer = nullptr;
}

void CPlayerCommandLine::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CPlayerCommandLine::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

CUIWindowButtonElement* CPlayerCommandLine::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                              CUIFontOutput* fontOutput, uint32_t command)
{
    auto* button = new CUIWindowImageButton(rect, fontOutput, command);
    // The portrait is not among kElementNames, so this is the place where it is recognised and
    // remembered. The stretch style fits the preview texture to the button's rectangle.
    if (UINameEquals(kPortraitName, name)) {
        portraitButton = button;
        button->style |= CUIWindowElement::kStyleStretchImage;
    }
    return button;
}

void CPlayerCommandLine::SetCurrent(bool value)
{
    current = value;
    if (marker != nullptr)
        SetVisible(marker, value);
    // Hidden icons get the flag too. SetCommand leaves it alone, so an icon that Rebuild shows
    // later already has the right colour.
    for (CPlayerCommandLineElement* element : commandElements)
        if (element != nullptr)
            element->currentLine = value;
}

// Empties a line that has no member. The controls are only hidden and serve the next member, and
// they come back through Rebuild.
void CPlayerCommandLine::Clear()
{
    for (CPlayerCommandLineElement* element : commandElements)
        if (element != nullptr)
            SetVisible(element, false);
    if (portraitButton != nullptr)
        SetVisible(portraitButton, false);
    elements.SetAllVisible(false);
    if (marker != nullptr)
        SetVisible(marker, false);
    // Without this reset the empty line would still carry the link of its last member.
    linkedIndex = -1;
    linkGroup = -1;
}

// Fills the whole line from the control's present state: enabled state, name, portrait and icons.
// Icon positions and link colours are not set here, so UpdateLinks and then Layout have to follow.
void CPlayerCommandLine::Rebuild(const Logic::Kv::CPlayerControl& control)
{
    const Logic::Kv::CPlayer& player = control.GetPlayer();
    const Logic::Kv::CWorldCharacter& character = player.GetCharacter();
    const uint32_t down = Logic::Kv::CWorldCharacter::FLAG_DYING | Logic::Kv::CWorldCharacter::FLAG_DEAD;
    const bool able = (character.GetFlags() & down) == 0;
    // This has to come before the icons are filled, because each shown icon gets its own enabled
    // state further down.
    SetEnabled(able, true);

    elements.SetAllVisible(true);
    for (uint32_t j = 0; j < kElements && commandElements[j] != nullptr; ++j) {
        SetVisible(commandElements[j], false);
        // Numbers of -1 mark a container without a command, so an icon left over from the previous
        // state cannot match a link.
        containers[j]->characterId = -1;
        containers[j]->commandNumber = -1;
    }
    const std::u16string name = BaseStringToWString(character.GetName());
    elements.SetText(kName, name);

    if (portraitButton != nullptr) {
        SetVisible(portraitButton, true);
        // Without a preview or a texture the button keeps the image it had. The inset trims all
        // four sides: a texture of 128 by 128 shows the part from 16 to 112.
        if (CDspTexture* texture = preview != nullptr ? preview->GetTexture() : nullptr) {
            portraitButton->image = texture;
            portraitButton->imageRect = {kPortraitInset, kPortraitInset,
                                         int16_t(int32_t(texture->GetWidth()) - kPortraitInset),
                                         int16_t(int32_t(texture->GetHeight()) - kPortraitInset)};
        }
        std::u16string tip = BaseFormat(
            std::u16string_view(desktop.GetText(CDesktop::kHelpText, uint32_t(kPortraitHelp))), name);
        if (tip.size() > kToolTipUnits)
            tip.resize(kToolTipUnits);
        portraitButton->toolTip = tip;
    }

    // The running command stands in front; an empty or guard command is no
    // command to show.
    std::deque<LogicCommand> commands = control.GetQueue();
    const LogicCommand& running = control.GetCurrentCommand();
    const bool withRunning = player.GetAction() != nullptr && running.kind != LogicCommand::Guard &&
                             running.kind != LogicCommand::None;
    // The queue was copied above, so putting the running command in front changes only what is
    // shown, not the control's orders.
    if (withRunning)
        commands.push_front(running);

    LogicCommand previous;
    // Index of the icon filled last; -1 means that none is filled yet.
    int32_t e = -1;
    for (size_t k = 0; k < commands.size(); ++k) {
        const LogicCommand& command = commands[k];
        // A skipped guard command does not become the previous one, so two equal attacks with a
        // guard between them still merge.
        if (command.kind == LogicCommand::Guard)
            continue;
        // The running command keeps an icon to itself, because that icon is disabled while queued
        // ones can be used. If a melee attack on target 7 runs and two more on 7 are queued, the
        // first icon counts one and the second counts two.
        const bool intoRunning = e == 0 && withRunning;
        if (e >= 0 && CommandsMerge(previous, command) && !intoRunning) {
            ++commandElements[size_t(e)]->count;
        } else {
            ++e;
            // Commands that do not fit into the row are not shown; they stay in the queue.
            if (e >= int32_t(kElements) || commandElements[size_t(e)] == nullptr)
                break;
            CPlayerCommandLineElement& element = *commandElements[size_t(e)];
            element.SetCommand(command);
            SetVisible(&element, true);
            // A dying or dead mercenary's icons stay disabled with the line.
            element.SetEnabled(able && !(e == 0 && withRunning), false);
            containers[size_t(e)]->characterId = character.GetId();
            // A merged icon keeps the number of its first command, so dragging and linking refer
            // to that one and the followers only raise the count.
            containers[size_t(e)]->commandNumber = command.id;
        }
        previous = command;
    }
    // Guard has no icon but can still be cancelled, so the buttons may appear on a line without
    // icons.
    const bool any = !commands.empty() || running.kind == LogicCommand::Guard;
    elements.SetVisible(kCancel, any);
    elements.SetVisible(kRemoveAll, any);
}

// Finds the line's group and marks the icon whose command is the linked one. It compares the
// numbers that Rebuild put into the containers, so it has to run after Rebuild.
void CPlayerCommandLine::UpdateLinks(int32_t characterId, const Logic::Kv::CSharedCommands* shared)
{
    int32_t group = shared != nullptr ? shared->FindGroupOfCharacter(characterId) : -1;
    // The lines have colours and columns for three groups: a line in any
    // other group shows unlinked.
    if (group < 0 || group >= kLinkGroups)
        group = -1;
    linkGroup = group;
    const int32_t linkedCommand = shared != nullptr && group >= 0 ? shared->FindCommandOfCharacter(characterId) : -1;
    // Stays -1 if the linked command has no visible icon of its own, for example because it did
    // not fit into the row. Layout then shifts nothing.
    linkedIndex = -1;
    const CUITemplates* templates = desktop.GetTemplates();
    // A line's icons take one of two colours, the plain and its group's:
    // each is looked up and dimmed once, when the first icon needs it.
    std::array<std::optional<SUIColorRecord>, 2> dimmed;
    for (uint32_t j = 0; j < kElements && commandElements[j] != nullptr; ++j) {
        CPlayerCommandLineElement& element = *commandElements[j];
        if (!element.IsVisible())
            continue;
        const CPlayerCommandLineDragDropContainer& container = *containers[j];
        const bool isLinked = container.characterId != -1 && container.commandNumber != -1 && group >= 0 &&
                              container.commandNumber == linkedCommand;
        if (isLinked)
            linkedIndex = int32_t(j);
        element.linked = isLinked;
        std::optional<SUIColorRecord>& colour = dimmed[isLinked ? 1 : 0];
        if (!colour) {
            // The groups' colours have consecutive numbers, so group 2 uses kLinkColour + 2.
            // Unlinked icons store the first colour, but Draw does not use it for them.
            const uint32_t id = kLinkColour + uint32_t(isLinked ? group : 0);
            colour = templates != nullptr ? templates->GetColor(id) : SUIColorRecord();
            colour->ScaleAlpha(0.5f);
        }
        element.linkColour = *colour;
    }
}

// Places the visible icons from left to right and the cancel button behind them. The column must
// not be smaller than linkedIndex, or the linked icon would move back over earlier ones; Update
// ensures this by passing the group's maximum.
void CPlayerCommandLine::Layout(int32_t linkColumn)
{
    const int16_t left = rect.left, top = rect.top;
    int16_t x = int16_t(left + kIconLeft);
    for (uint32_t j = 0; j < kElements && commandElements[j] != nullptr; ++j) {
        CPlayerCommandLineElement& element = *commandElements[j];
        // Rebuild fills the icons without gaps, so the first hidden one ends the row.
        if (!element.IsVisible())
            break;
        // The linked icon jumps to the shared column and the rest follow it. With three icons,
        // linkedIndex 1 and column 3, the icons stand in columns 0, 3 and 4 and the cancel button
        // in column 5.
        if (int32_t(j) == linkedIndex)
            x = int16_t(left + kIconLeft + kIconPitch * linkColumn);
        element.rect = {x, int16_t(top + 2), int16_t(x + 32), int16_t(top + 34)};
        x = int16_t(x + kIconPitch);
    }
    if (CUIWindowElement* cancel = elements.Element(kCancel)) {
        // Only the position changes; width and height are taken over from the old rectangle.
        const SUIRect r = cancel->rect;
        cancel->rect = {x, int16_t(top + 5), int16_t(x + r.right - r.left), int16_t(top + 5 + r.bottom - r.top)};
    }
}

// --- the lines window ----------------------------------------------------------------

const std::array<const char*, CPlayerCommandLines::kElementCount> CPlayerCommandLines::kElementNames = {
    "PCATL_Squad", "PCATL_RemoveAll", "PCATL_Background"};

CPlayerCommandLines::CPlayerCommandLines(CDesktop& desktop, const SUIRect& rect, Logic::Kv::CSharedCommands* shared,
                                         const std::array<CCharacterPreview*, kLines>& previews)
    : CUIWindow(rect, 0),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kElementNames.data(), uint32_t(kElementNames.size())),
      shared(shared)
{
    CUITemplates* templates = desktop.GetTemplates();
    if (templates != nullptr) {
        templates->Instantiate(kGroup, *this, this, 0);
        // The icons have to lie above the templates of this window. The lines read this value in
        // their constructors, so it must be set before the loop below creates them.
        elementLayer = uint8_t(templates->GetMaxGroupLayer() + 1);
    }
    elements.SetSize(kBackground, Width(), Height());
    for (uint32_t i = 0; i < kLines; ++i) {
        const int16_t top = int16_t(rect.top + kLineTop + kLinePitch * int16_t(i));
        lines[i] = new CPlayerCommandLine(desktop, *this,
                                          SUIRect{rect.left, top, int16_t(rect.left + kLineWidth),
                                                  int16_t(top + kLineHeight)},
                                          i, previews[i]);
        AddChild(lines[i]);
    }
}

CPlayerCommandLines::~CPlayerCommandLines() = default;

void CPlayerCommandLines::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CPlayerCommandLines::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

// Works in passes over the lines: content and links first, then the shared columns, then the
// layout. A change of members within the squad already shown is not detected here, so the caller
// has to pass commandsChanged for it.
void CPlayerCommandLines::Update(bool commandsChanged, const Logic::Kv::CPlayerSquad* squad,
                                 const Logic::Kv::CPlayerControl* current)
{
    bool rebuild = commandsChanged;
    // The flag tells "nothing shown yet" from "no squad shown", so the first call rebuilds even
    // when the squad is null.
    if (!squadShown || squad != shownSquad) {
        shownSquad = squad;
        squadShown = true;
        // A negative squad number is formatted as 0.
        if (squad != nullptr)
            elements.SetText(kSquad, desktop.FormatSquadName(std::max(squad->id, 0)));
        rebuild = true;
    }
    const size_t members = squad != nullptr ? squad->members.size() : 0;
    for (uint32_t i = 0; i < kLines; ++i) {
        CPlayerCommandLine& line = *lines[i];
        // A null member leaves its own line empty, and the members after it keep their places.
        if (i < members && squad->members[i] != nullptr) {
            const Logic::Kv::CPlayerControl& control = *squad->members[i];
            line.SetCurrent(&control == current);
            if (rebuild)
                line.Rebuild(control);
            // Links are refreshed on every call, not just after a rebuild, because they can change
            // while the commands stay the same.
            line.UpdateLinks(control.GetCharacterId(), shared);
        } else {
            line.Clear();
        }
    }
    // Each group's column is the largest linked index among its lines, which is known only once
    // every line has updated its links. With linked icons at index 1 in one line and 3 in another,
    // both are placed in column 3. An index of -1 has no effect, as the columns start at 0.
    std::array<int32_t, CPlayerCommandLine::kLinkGroups> columns{};
    for (uint32_t i = 0; i < kLines && i < members; ++i) {
        const CPlayerCommandLine& line = *lines[i];
        if (line.GetLinkGroup() >= 0)
            columns[size_t(line.GetLinkGroup())] =
                std::max(columns[size_t(line.GetLinkGroup())], line.GetLinkedIndex());
    }
    for (uint32_t i = 0; i < kLines && i < members; ++i) {
        CPlayerCommandLine& line = *lines[i];
        // The 0 for a line without a group is a mere filler: its linkedIndex is -1, so no icon is
        // moved to that column.
        line.Layout(line.GetLinkGroup() >= 0 ? columns[size_t(line.GetLinkGroup())] : 0);
    }
}

}  // namespace Client::Interface
