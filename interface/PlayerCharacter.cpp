/*
 * Drives the character sheet. Bind copies a world character's inventory into a working copy and a
 * reference copy and fills the pages, slots and portrait. Clicks, drags and stack splits edit the
 * working copy; Apply writes it back and compares it with the reference to record what changed.
 * The slots are created by name while the template is instantiated, so their drag containers can
 * be attached only afterwards. Portraits are redrawn in PreRender when marked dirty, and the list
 * and the step buttons both lead to Bind through ShowCharacterById.
 */
#include "interface/PlayerCharacter.h"

#include "base/BaseFormat.h"
#include "base/BaseRandom.h"
#include "base/BaseString.h"
#include "display/DspTexture.h"
#include "game/KvSystem.h"
#include "game/PlayerDisplay.h"
#include "game/PlayerResources.h"
#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"
#include "interface/InterfaceData.h"
#include "interface/ItemCountWindow.h"
#include "interface/PlayerCharacterStats.h"
#include "interface/InventoryPanel.h"
#include "interface/SharedButtons.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldTroopManager.h"
#include "math/MatScalar.h"
#include "ui/UIFontOutput.h"

#include <algorithm>
#include <cmath>

namespace Client::Interface {

namespace {

using Logic::Kv::CWorldCharacter;
using Logic::Kv::CWorldCharacterInventory;

// A name's position here is the slot number the element calls use, so the order has to agree with
// the sheet's slot constants.
const char* const kSheetNames[] = {"CD_BackgroundFrame", "CD_BackgroundTitle", "CD_CloseButton", "CD_Armor_Torso",
                                   "CD_Armor_Head",      "CD_Armor_Legs",      "CD_LoadWeight",  "CD_ItemInfo",
                                   "CD_Name",            "CD_Portrait",        "CP_EP",          "CP_HP",
                                   "CD_Camo_Urban",      "CD_Camo_Night",      "CD_Camo_Jungle", "CD_Camo_Desert",
                                   "CD_ScrollUp",        "CD_ScrollDown",      "CD_PrevMerc",    "CD_NextMerc"};
const char* const kMercNames[] = {"CDI_Portrait", "CDI_Name", "CDI_Location", "CDI_Button"};
const char* const kContainerNames[] = {"CD_Container_Page", "CD_Container_NextPage", "CD_Container_PrevPage",
                                       "CD_TabContainer"};
// The sheet's inventory elements by slot kind.
const char* const kSlotNames[] = {"CD_INV_Primary", "CD_INV_Secondary", "CD_INV_Head", "CD_INV_Glasses",
                                  "CD_INV_Torso",   "CD_INV_Vest",      "CD_INV_Boots", "CD_INV_Legs",
                                  "CD_INV_Primary_Ammo", "CD_INV_Primary_Attachment", "CD_INV_Bag", "CD_INV_Other"};
constexpr const char* kBagName = "CD_INV_Bag";
constexpr const char* kDropName = "CD_INV_Drop";

// A change in one of these slots makes Apply set kChangedOutfit and refresh the headwear on the
// portraits.
constexpr int32_t kOutfitSlots[] = {CWorldCharacterInventory::SLOT_CAP,   CWorldCharacterInventory::SLOT_GLASSES,
                                    CWorldCharacterInventory::SLOT_TORSO, CWorldCharacterInventory::SLOT_VEST,
                                    CWorldCharacterInventory::SLOT_LEGS,  CWorldCharacterInventory::SLOT_FEET};
constexpr int32_t kKnifeClass = 3;
constexpr uint32_t kHintWeaponLike = 618, kHintEquipped = 619, kHintFood = 620, kHintDrug = 621;
constexpr int32_t kSoundSplit = 54, kSoundDropA = 56, kSoundDropB = 57, kSoundEat = 72, kSoundUse = 73;
constexpr int32_t kLoadKind = 5;
constexpr int32_t kChameleonTrait = 30;
constexpr int32_t kChameleonBonus = 20;
constexpr uint32_t kHighlight = WF_SELECTED;
constexpr uint32_t kPageCount = 3;
constexpr int16_t kListSpacing = 40;
constexpr uint32_t kVisibleRows = 16;
// The character template's presentation values the portrait reads.
constexpr int32_t kPortraitValue = 17, kFacialAnimationValue = 18, kEyeColourValue = 20;

Logic::Kv::CSystem* RulesOf(Game::Kv::CSystem* game)
{
    return game != nullptr ? game->GetKvLogicSystem() : nullptr;
}

// The combat of a running tactical level, or null.
Logic::Kv::CCombat* RunningCombat(Game::Kv::CSystem* game)
{
    Logic::Kv::CSystem* rules = RulesOf(game);
    if (rules == nullptr || rules->GetLevelInstance() == nullptr || !IsCombatLevelRunning(game))
        return nullptr;
    return &rules->GetLevelInstance()->GetCombat();
}

}  // namespace

// What the portrait reads of a world character.
SPortraitCharacter PortraitOf(const Logic::Kv::CWorldCharacter& character)
{
    SPortraitCharacter portrait;
    portrait.name = character.GetName();
    portrait.flags = character.GetFlags();
    // The look is the presentation's reading of the template's values: the
    // voice, portrait and facial animation numbers seed the skin, the
    // portrait number is also the model's id and the facial animation the
    // variant of the talk clips.
    const Logic::Kv::SCharacterTemplate& look = character.GetTemplate();
    portrait.bodyKind = Game::Kv::BodyKindOf(look);
    portrait.valueA = look.values[Logic::Kv::SCharacterTemplate::VALUE_VOICE];
    portrait.portraitModel = look.values[kPortraitValue];
    portrait.valueC = look.values[kFacialAnimationValue];
    portrait.portraitVariant = look.values[kFacialAnimationValue];
    portrait.eyeColour = look.values[kEyeColourValue];
    for (int32_t slot = 0; slot < Game::Kv::kBodyPartSlotCount; ++slot)
        portrait.defaultItems[slot] = Game::Kv::DefaultPartItem(look, slot);
    const CWorldCharacterInventory& inventory = character.GetInventory();
    // Only the cap and the glasses come from what is worn; the other body parts keep the
    // template's default items filled in above.
    portrait.equippedCap = inventory.GetEquipment(CWorldCharacterInventory::SLOT_CAP).id;
    portrait.equippedGlasses = inventory.GetEquipment(CWorldCharacterInventory::SLOT_GLASSES).id;
    // Only the address of the item table is stored, so the table must outlive the returned struct.
    portrait.items = &inventory.GetItemTable();
    return portrait;
}

void ShowPortrait(Game::Kv::CSystem* game, CCharacterPreview& preview, const Logic::Kv::CWorldCharacter& character,
                  bool force)
{
    // Without a game or its player resources the preview is left as it was.
    if (game == nullptr || game->GetPlayerResources() == nullptr)
        return;
    preview.SetCharacter(*game->GetPlayerResources(), PortraitOf(character), force);
}

void RenderPortrait(Game::Kv::CSystem* game, CCharacterPreview& preview, float dt, CUINamedElements& elements,
                    uint32_t slot)
{
    if (game != nullptr && game->GetPlayerResources() != nullptr)
        preview.Update(*game->GetPlayerResources(), dt);
    // The texture is handed over even when the update above was skipped; a null texture leaves the
    // element's image alone. The rectangle covers the whole texture.
    if (CDspTexture* texture = preview.GetTexture())
        elements.SetImage(slot, texture,
                          SUIRect{0, 0, int16_t(texture->GetWidth()), int16_t(texture->GetHeight())});
}

// --- the portrait block -------------------------------------------------------------

const char* const CPlayerBasicInfo::kStatusIconNames[kStatusIconCount] = {
    "BPI_StatusBleeding", "BPI_StatusWounded", "BPI_StatusDying", "BPI_StatusStunned", "BPI_Skillpoints",
    "BPI_Overload"};

bool CPlayerBasicInfo::BindStatusIcon(const std::string& name, CUIWindow* window)
{
    // Both names are lowered before the comparison, so the template's spelling may differ in case.
    // An unknown name returns false and binds nothing.
    std::string lower = name;
    BaseStringToLower(lower);
    for (uint32_t i = 0; i < kStatusIconCount; ++i) {
        std::string icon = kStatusIconNames[i];
        BaseStringToLower(icon);
        if (lower == icon) {
            statusIcons[i] = window;
            return true;
        }
    }
    return false;
}

CUIWindowButtonElement* CPlayerBasicInfo::CreateBar(const std::string& name, const SUIRect& rect,
                                                    CUIFontOutput* fontOutput, uint32_t command)
{
    // The match is exact, unlike that of the status icons. Null for other names tells
    // CreateImageButton to go on and make an ordinary image button.
    if (name == "BPI_HP_Bar")
        return healthBar = new CBarButton(fontOutput, &infoDesktop, rect, command);
    if (name == "BPI_EP_Bar")
        return staminaBar = new CBarButton(fontOutput, &infoDesktop, rect, command);
    return nullptr;
}

void CPlayerBasicInfo::Update(const CWorldCharacter& character)
{
    // Health works out its secondary value here as the base maximum less the reduction, never
    // below 0: a maximum of 80 with a reduction of 25 gives 55, and with a reduction of 90 gives
    // 0. Stamina takes its current maximum from the character instead.
    const int32_t healthMaximum = character.GetBaseMaximum(CWorldCharacter::POINTS_HEALTH);
    const int32_t staminaMaximum = character.GetBaseMaximum(CWorldCharacter::POINTS_STAMINA);
    const struct {
        CBarButton* bar;
        int32_t value, maximum, secondary;
    } bars[] = {
        {healthBar, RoundHalfUp(character.GetPoints(CWorldCharacter::POINTS_HEALTH)), healthMaximum,
         std::max(0, healthMaximum - MatRoundToInt(character.GetReduction(CWorldCharacter::POINTS_HEALTH)))},
        {staminaBar, RoundHalfUp(character.GetPoints(CWorldCharacter::POINTS_STAMINA)), staminaMaximum,
         character.GetCurrentMaximum(CWorldCharacter::POINTS_STAMINA)},
    };
    for (const auto& entry : bars) {
        if (entry.bar == nullptr)
            continue;
        // Set first, because the test below clamps against it: a maximum of 80 stays 80 and skips
        // the reset, while 0 or less takes it.
        entry.bar->limit = 100;
        // The previous value out of 100 stays only when the new maximum
        // leaves the text alone; otherwise the second setting writes over
        // all of it.
        if (std::clamp(entry.maximum, 0, entry.bar->limit) <= 0)
            entry.bar->SetValues(entry.bar->value, 100, 100);
        entry.bar->SetValues(entry.value, entry.maximum, entry.secondary);
    }

    // A dead character shows none of the icons, even if its other flags are still set.
    const bool dead = character.HasFlag(CWorldCharacter::FLAG_DEAD);
    // The entries follow the order of kStatusIconNames, since the same index picks both the
    // condition and the window. A new icon has to go into both lists at the same place.
    const bool shown[kStatusIconCount] = {
        character.GetBleeding() != 0,
        character.HasFlag(CWorldCharacter::FLAG_WOUNDED),
        character.HasFlag(CWorldCharacter::FLAG_DYING),
        // The rules keep no stunned time for a world character.
        false,
        character.GetExperience().GetUnspentPoints() != 0,
        character.HasFlag(CWorldCharacter::FLAG_OVERLOADED)};
    for (uint32_t i = 0; i < kStatusIconCount; ++i)
        if (statusIcons[i] != nullptr)
            CUIWindow::SetVisible(statusIcons[i], !dead && shown[i]);
}

// --- a row of the mercenary list ----------------------------------------------------

CPlayerMercItem::CPlayerMercItem(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      preview(std::make_unique<CCharacterPreview>(kPreviewSize, kPreviewSize)),
      elements(kMercNames, uint32_t(std::size(kMercNames)))
{
    // The row is its own visitor, so its elements and button arrive through the callbacks below.
    // Without templates no button is assigned, which is why its users test it for null.
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
}

// Defaulted here, where CCharacterPreview is a complete type, as the unique_ptr member needs in
// order to delete it.
CPlayerMercItem::~CPlayerMercItem() = default;

void CPlayerMercItem::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CPlayerMercItem::OnButtonBound(const std::string& name, CUIWindowButtonElement* created)
{
    // The row keeps the last button bound to it; Set later stores the entry's id in that button.
    button = created;
    if (CInterfaceData* data = desktop.GetInterfaceData())
        data->RegisterWindow(name, created);
}

void CPlayerMercItem::ShowCharacterOnPreview(const CWorldCharacter& character, bool force)
{
    ShowPortrait(desktop.GetGameSystem(), *preview, character, force);
    // Drawing is put off until RenderPreview, so filling the list several times in one frame costs
    // one drawing for the row.
    previewDirty = true;
}

void CPlayerMercItem::Set(const CWorldCharacter& character, int32_t entryId, const std::u16string& location)
{
    ShowCharacterOnPreview(character, false);
    // Bind and Apply find the row of the shown character by comparing this name.
    name = character.GetName();
    elements.SetNarrowText(kName, name.c_str());
    // The id travels as the button's parameter; the sheet's kShowMerc case casts it back to
    // int32_t and looks the entry up.
    if (button != nullptr)
        button->parameter = uint32_t(entryId);
    elements.SetText(kLocation, location);
}

void CPlayerMercItem::RenderPreview(float dt)
{
    if (!previewDirty)
        return;
    RenderPortrait(desktop.GetGameSystem(), *preview, dt, elements, kPortrait);
    previewDirty = false;
}

// --- the container page -------------------------------------------------------------

CPlayerCharacterContainer::CPlayerCharacterContainer(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game,
                                                     CItemInfo* infoBox)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      infoBox(infoBox),
      container(kContainerKind, RulesItemTable(game)),
      access(&desktop, kOwnerContainerPage, true, nullptr, &container, 0),
      elements(kContainerNames, uint32_t(std::size(kContainerNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    // During instantiation CreateImageButton stored each slot with an empty drag container. The
    // containers are made here, and the template's parameter becomes the slot's place in the
    // container.
    for (auto& [slot, drag] : slots) {
        slot->slotIndex = int32_t(slot->parameter);
        drag = std::make_unique<CPlayerInventoryDragDropContainer>(&desktop, &access, slot, this,
                                                                   CPlayerCharacter::kDragDone);
        drag->BindToSlot();
    }
}

CPlayerCharacterContainer::~CPlayerCharacterContainer()
{
    // The slots are children and go with the window base; unhook them first.
    for (auto& [slot, drag] : slots)
        slot->dragContainer = nullptr;
}

void CPlayerCharacterContainer::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CPlayerCharacterContainer::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    if (CInterfaceData* data = desktop.GetInterfaceData())
        data->RegisterWindow(name, button);
}

CUIWindowButtonElement* CPlayerCharacterContainer::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                                     CUIFontOutput* fontOutput, uint32_t command)
{
    // Only the bag name yields an inventory slot that is recorded in slots; other names get a
    // plain button that takes no part in dragging.
    if (name != kBagName)
        return new CUIWindowImageButton(rect, fontOutput, command);
    auto* slot = new CPlayerInventorySlot(fontOutput, &desktop, kSlotKindBackpack, rect, command, infoBox);
    slots.emplace_back(slot, nullptr);
    return slot;
}

// --- the sheet ----------------------------------------------------------------------

CPlayerCharacter::CPlayerCharacter(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : COverlayWindow(&desktop, rect, game),
      CUITemplatesVisitor(&desktop),
      CPlayerBasicInfo(desktop),
      elements(kSheetNames, uint32_t(std::size(kSheetNames))),
      working(RulesItemTable(game)),
      reference(RulesItemTable(game)),
      access(&desktop, kOwnerPlayer, true, nullptr, &working, RulesOf(game))
{
    countWindow = new CItemCountWindow(&desktop, rect);
    AddChild(countWindow);
    SetVisible(countWindow, false);
    preview = std::make_unique<CCharacterPreview>(kPreviewSize, kPreviewSize);
    // The box has to exist before the template is instantiated, because CreateImageButton hands it
    // to every inventory slot it makes.
    itemInfo = new CPlayerItemInfo(&desktop);
    // The box only shows what the hovered slot holds; the slots and
    // buttons beneath it keep the pointer.
    itemInfo->flags |= WF_PASSIVE;
    AddChild(itemInfo);
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    // The template's item info element marks where the box goes, and its rectangle is known only
    // once the template has been instantiated.
    const SUIRect infoAt = elements.GetRect(kItemInfo);
    itemInfo->Place(infoAt.left, infoAt.top);

    for (uint32_t n = 0; n < slots.size(); ++n) {
        SSlotPair& pair = slots[n];
        // access is built on the working copy, not on the character's own inventory, which Apply
        // overwrites later.
        pair.container =
            std::make_unique<CPlayerInventoryDragDropContainer>(&desktop, &access, pair.slot, this, kDragDone);
        pair.container->BindToSlot();
        // The template's parameter is saved as the backpack place before the line below replaces
        // it with the position in slots, which SlotClicked expects. A backpack slot with parameter
        // 3 stored at slots[15] ends up with slotIndex 3 and parameter 15.
        if (pair.slot->slotKind == kSlotKindBackpack)
            pair.slot->slotIndex = int32_t(pair.slot->parameter);
        pair.slot->parameter = n;
    }
    itemInfo->Reset();

    // Of the three pages only this one starts visible; ShowPage switches between them later.
    statsPage = new CPlayerCharacterStats(desktop, rect, game);
    AddChild(statsPage);
    statisticsPage = new CPlayerCharacterStatistics(desktop, rect);
    AddChild(statisticsPage);
    SetVisible(statisticsPage, false);
    containerPage = new CPlayerCharacterContainer(desktop, rect, game, itemInfo);
    AddChild(containerPage);
    SetVisible(containerPage, false);

    const SUIRect frame = elements.GetRect(kBackgroundFrame);
    for (uint32_t i = 0; i < kListSize; ++i) {
        // Rows are kListSpacing apart, starting 8 below the frame's top: with the frame at 100,
        // row 3 starts at 100 + 8 + 120 = 228.
        const int16_t top = int16_t(frame.top + 8 + kListSpacing * int16_t(i));
        const SUIRect at{int16_t(frame.left + 8), top, int16_t(frame.left + 8 + CPlayerMercItem::kWidth),
                         int16_t(top + CPlayerMercItem::kHeight)};
        mercItems[i] = new CPlayerMercItem(desktop, at);
        AddChild(mercItems[i]);
    }
}

CPlayerCharacter::~CPlayerCharacter()
{
    // The slot windows are children and outlive the containers here: unhook them.
    for (SSlotPair& pair : slots)
        pair.slot->dragContainer = nullptr;
}

// Null when the game, its rules or the world is absent; the callers then treat the squads as empty
// or do nothing.
Logic::Kv::CWorldTroopManager* CPlayerCharacter::TroopManager() const
{
    Logic::Kv::CSystem* rules = RulesOf(gameSystem);
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    return world != nullptr ? &world->GetTroopManager() : nullptr;
}

void CPlayerCharacter::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    // The status icons are not in kSheetNames, so they are offered separately to the portrait
    // block.
    elements.Bind(name, element);
    BindStatusIcon(name, element);
}

void CPlayerCharacter::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    if (CInterfaceData* data = COverlayWindow::desktop->GetInterfaceData())
        data->RegisterWindow(name, button);
}

CUIWindowButtonElement* CPlayerCharacter::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                            CUIFontOutput* fontOutput, uint32_t command)
{
    CDesktop* owner = COverlayWindow::desktop;
    // The index in kSlotNames becomes the slot's kind: "CD_INV_Vest" at index 5 makes a slot of
    // kind 5. These slots send kSlotClicked in place of the template's command.
    for (int32_t kind = 0; kind < int32_t(std::size(kSlotNames)); ++kind) {
        if (name != kSlotNames[kind])
            continue;
        auto* slot = new CPlayerInventorySlot(fontOutput, owner, kind, rect, kSlotClicked, itemInfo);
        SSlotPair pair;
        // The pair's container stays empty until the constructor has finished instantiating the
        // template.
        pair.slot = slot;
        slots.push_back(std::move(pair));
        return slot;
    }
    if (name == kDropName)
        return drop.Create(this, owner, fontOutput, rect, kDropped);
    if (CUIWindowButtonElement* bar = CreateBar(name, rect, fontOutput, command))
        return bar;
    return new CUIWindowImageButton(rect, fontOutput, command);
}

bool CPlayerCharacter::HasChangeFlag(const std::string& name, uint32_t bits) const
{
    // Looks the name up with find so that a mere question adds no entry to the map; an unknown
    // name counts as unchanged.
    const auto found = changeFlags.find(name);
    return found != changeFlags.end() && (found->second & bits) != 0;
}

void CPlayerCharacter::FillMercList()
{
    listCount = 0;
    // The vector holds raw pointers to squad members, so it has to be rebuilt before it is used
    // again when the squads have changed.
    navigation.clear();
    uint32_t filled = 0;
    if (Logic::Kv::CWorldTroopManager* troops = TroopManager()) {
        for (const auto& squad : troops->GetPlayerSquads()) {
            const std::u16string location = COverlayWindow::desktop->FormatSquadName(squad->GetId());
            for (Logic::Kv::CWorldObjectPlayer* member : squad->GetMembers()) {
                CWorldCharacter* merc = member->GetCharacter();
                // Members are counted even when they get no row, because the scroll limits need
                // the full length of the list.
                const uint32_t index = listCount++;
                const bool living =
                    !merc->HasFlag(CWorldCharacter::FLAG_DEAD) && !merc->HasFlag(CWorldCharacter::FLAG_DYING);
                // With listOffset 2 the members at index 0 and 1 are only counted, and the one at
                // index 2 fills row 0. Once the rows run out, the walk goes on just for the count
                // and the navigation.
                if (index >= listOffset && filled < kListSize) {
                    CPlayerMercItem* item = mercItems[filled++];
                    item->Set(*merc, member->GetId(), location);
                    SetVisible(item, true);
                    // Dead and dying members keep their row but cannot be chosen from it.
                    item->SetEnabled(living, true);
                }
                // Living members are added whether or not they have a row, so stepping reaches
                // those scrolled out of view and passes over the dead and the dying.
                if (living)
                    navigation.push_back(member);
            }
        }
    }
    for (uint32_t i = filled; i < kListSize; ++i)
        SetVisible(mercItems[i], false);
    elements.SetEnabled(kScrollUp, listOffset > 0);
    // With 20 members the button is enabled at offset 3, as 3 + 16 is below 20, and disabled at
    // offset 4.
    elements.SetEnabled(kScrollDown, listOffset + kVisibleRows < listCount);
    elements.SetEnabled(kPrevMerc, listCount > 1);
    elements.SetEnabled(kNextMerc, listCount > 1);
}

void CPlayerCharacter::ShowPreview(CCharacterPreview& shown, const CWorldCharacter& shownCharacter, bool force)
{
    ShowPortrait(gameSystem, shown, shownCharacter, force);
}

void CPlayerCharacter::ShowCharacter(CWorldCharacter* shown, const CMatVector3& where)
{
    // Starts a fresh record, so that HasChangeFlag answers for changes applied since the sheet was
    // given this character. Moving to another mercenary goes through Bind and keeps the flags.
    changeFlags.clear();
    listOffset = 0;
    // The list comes before Bind, which highlights the matching row by name and visibility.
    FillMercList();
    Bind(shown, where);
    ShowPage(0);
}

void CPlayerCharacter::Bind(CWorldCharacter* shown, const CMatVector3& where)
{
    // Apply uses this position for the stacks it drops in a running combat.
    position = where;
    character = shown;
    // With no character the old contents stay on display, while UpdateValues, Apply and
    // SlotClicked return without acting.
    if (character == nullptr)
        return;
    // Both copies start equal, so the first Apply finds only what the player has changed since.
    // Edits in the working copy that were not applied are lost here.
    working = character->GetInventory();
    reference = working;
    elements.SetNarrowText(kName, character->GetName().c_str());
    RefreshSlots();
    UpdateValues();

    // The character is set first because the calls after it take none and work on the one the page
    // holds.
    statsPage->SetCharacter(character);
    statsPage->FillValues();
    statsPage->UpdateTrainingButtons();
    statsPage->FillTraits();
    statsPage->UpdateFinishButton();
    statisticsPage->Fill(character->GetStatistics());

    ShowPreview(*preview, *character, false);
    previewDirty = true;
    for (CPlayerMercItem* item : mercItems) {
        // Hidden rows are left out, as they may still carry the name from an earlier filling.
        const bool highlight = item->IsVisible() && item->name == character->GetName();
        if (item->button != nullptr) {
            if (highlight)
                item->button->flags |= kHighlight;
            else
                item->button->flags &= ~kHighlight;
        }
    }
}

void CPlayerCharacter::ShowCharacterById(int32_t id)
{
    Logic::Kv::CWorldTroopManager* troops = TroopManager();
    Logic::Kv::CWorldObjectPlayer* entry = troops != nullptr ? troops->FindEntryById(id) : nullptr;
    // An id that is no longer known leaves the sheet on its present character.
    if (entry == nullptr || entry->GetCharacter() == nullptr)
        return;
    // The origin remains when no combat is running or the character has no player in it.
    CMatVector3 where(0.0f, 0.0f, 0.0f);
    if (Logic::Kv::CCombat* combat = RunningCombat(gameSystem))
        if (Logic::Kv::CPlayer* player = combat->FindPlayerByName(entry->GetCharacter()->GetName()))
            where = player->GetPosition();
    Bind(entry->GetCharacter(), where);
}

void CPlayerCharacter::StepMerc(bool forward)
{
    if (navigation.empty())
        return;
    // With no character bound the step counts from the first entry, so going forward shows the
    // second one if there is one.
    size_t at = 0;
    if (character != nullptr) {
        const auto found = std::find_if(navigation.begin(), navigation.end(), [&](Logic::Kv::CWorldObjectPlayer* e) {
            return e->GetCharacter()->GetName() == character->GetName();
        });
        // A character missing from the navigation, such as one who has died, has no neighbours to
        // step to, so the sheet stays where it is.
        if (found == navigation.end())
            return;
        at = size_t(found - navigation.begin());
    }
    const size_t count = navigation.size();
    // The index wraps at both ends. Adding count before subtracting 1 keeps the unsigned value
    // from going below zero: with 3 entries, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    at = forward ? (at + 1) % count : (at + count - 1) % count;
    ShowCharacterById(navigation[at]->GetId());
}

void CPlayerCharacter::ShowPage(uint32_t page)
{
    // The order gives the page numbers: 0 for the stats, 1 for the statistics, 2 for the
    // container. Another number hides all three.
    CUIWindow* const pages[kPageCount] = {statsPage, statisticsPage, containerPage};
    for (uint32_t i = 0; i < kPageCount; ++i)
        SetVisible(pages[i], i == page);
}

void CPlayerCharacter::UpdateValues()
{
    if (character == nullptr)
        return;
    // Reads the character's own inventory and not the working copy, so an edit shows up here only
    // after Apply has written it back.
    const CWorldCharacterInventory& inventory = character->GetInventory();
    // The load is rounded up and the capacity below is cut off, so a load never looks lighter nor
    // a capacity larger than it is: a weight of 12300 shows as 13, and a derived value of 45900 as
    // 45.
    const int32_t load = int32_t(std::ceil(double(inventory.GetTotalWeight()) / 1000.0));
    const int32_t capacity = int32_t(character->GetDerivedValue(kLoadKind, 0.0f)) / 1000;
    elements.SetNumberPairText(kLoadWeight, load, capacity, " kg");
    CPlayerBasicInfo::Update(*character);
    // The trait adds the same 20 to each of the four camouflage figures, so a clothing sum of 35
    // shows as 55%.
    const int32_t bonus = character->HasTrait(kChameleonTrait) ? kChameleonBonus : 0;
    // Each element is paired with its clothing attribute because the two do not run in the same
    // order.
    const std::pair<uint32_t, int32_t> camouflage[] = {
        {kCamoUrban, 1}, {kCamoNight, 0}, {kCamoJungle, 2}, {kCamoDesert, 3}};
    for (const auto& [slot, attribute] : camouflage)
        elements.SetNumberText(slot, inventory.SumClothingAttribute(attribute) + bonus, "%");
    const std::pair<uint32_t, int32_t> armour[] = {{kArmorLegs, 2}, {kArmorHead, 0}, {kArmorTorso, 1}};
    for (const auto& [slot, part] : armour)
        elements.SetNumberText(slot, inventory.GetProtection(part, 0), nullptr);
}

void CPlayerCharacter::RefreshSlots()
{
    // Stays -1 when the weapon slot is empty or holds a knife, and the ammunition slot is then
    // given -1 as its maximum.
    int16_t capacity = -1;
    const std::u16string hints[] = {COverlayWindow::desktop->GetText(CDesktop::kHelpText, kHintWeaponLike),
                                    COverlayWindow::desktop->GetText(CDesktop::kHelpText, kHintEquipped),
                                    COverlayWindow::desktop->GetText(CDesktop::kHelpText, kHintFood),
                                    COverlayWindow::desktop->GetText(CDesktop::kHelpText, kHintDrug)};
    for (SSlotPair& pair : slots) {
        pair.container->Refresh();
        CPlayerInventorySlot* slot = pair.slot;
        const Logic::Kv::SItemDefinition* definition = slot->definition;
        // Only the weapon slot counts; a weapon lying in the backpack does not affect the magazine
        // size shown.
        if (slot->slotKind == CWorldCharacterInventory::SLOT_WEAPON && definition != nullptr &&
            definition->kind == Logic::Kv::ITEM_KIND_WEAPON && definition->data.weapon.category != kKnifeClass)
            capacity = int16_t(definition->data.weapon.clipSize);
        if (definition == nullptr)
            continue;
        // The tool tip of a backpack item depends on its kind, while an item in another slot gets
        // the equipped hint whatever it is.
        if (slot->slotKind == kSlotKindBackpack) {
            switch (definition->kind) {
            case Logic::Kv::ITEM_KIND_WEAPON:
            case Logic::Kv::ITEM_KIND_CLOTHING:
            case Logic::Kv::ITEM_KIND_ITEM:
            case Logic::Kv::ITEM_KIND_ATTACHMENT:
                slot->FormatToolTip(hints[0]);
                break;
            case Logic::Kv::ITEM_KIND_CONSUMABLE:
                // A consumable of type 0 gets the food hint, another type the drug hint;
                // SlotClicked chooses the sound by the same test.
                slot->FormatToolTip(definition->data.consumable.type != 0 ? hints[3] : hints[2]);
                break;
            default:
                break;
            }
        } else {
            slot->FormatToolTip(hints[1]);
        }
    }
    // A second pass, because the ammunition slot may come before the weapon slot in the list, when
    // the clip size is not known yet. A clip size of 30 gives a shown maximum of 30.
    for (SSlotPair& pair : slots) {
        if (pair.slot->slotKind == kSlotKindAmmunition) {
            pair.slot->shownMaximum = capacity;
            break;
        }
    }
}

void CPlayerCharacter::Apply()
{
    if (character == nullptr)
        return;
    using Inventory = CWorldCharacterInventory;
    // A weapon that changed keeps a magazine of its calibre, refilled to
    // what it held when it is the same weapon as before.
    if (!working.IsSlotEqual(Inventory::SLOT_WEAPON, character->GetInventory())) {
        working.ValidateAmmoSlot();
        const int32_t loaded = reference.GetEquipment(Inventory::SLOT_AMMUNITION).count;
        if (working.IsSlotEqual(Inventory::SLOT_WEAPON, reference) && loaded != 0)
            working.RefillAmmoSlot(loaded);
    }
    RefreshSlots();
    // The edits reach the character here. The weapon check above has to come earlier, since it
    // compares against the inventory the character still had.
    character->GetInventory() = working;

    // The first access creates an entry of 0. Bits are only added, so the changes of several calls
    // pile up until ShowCharacter clears the map.
    uint32_t& bits = changeFlags[character->GetName()];
    if (!working.IsSlotEqual(Inventory::SLOT_WEAPON, reference))
        bits |= kChangedWeapon;
    if (!working.IsSlotEqual(Inventory::SLOT_ATTACHMENT, reference))
        bits |= kChangedAttachment;
    bool outfit = false;
    // A single differing slot is enough to set outfit.
    for (int32_t slot : kOutfitSlots)
        outfit = outfit || !working.IsSlotEqual(slot, reference);
    if (outfit)
        bits |= kChangedOutfit;
    if (!working.IsSlotEqual(Inventory::SLOT_AMMUNITION, reference))
        bits |= kChangedAmmunition;

    // Comes after the write-back because PortraitOf reads the cap and glasses from the character's
    // inventory. The same character's row in the list is brought up to date along with the large
    // portrait.
    if (outfit) {
        if (gameSystem != nullptr && gameSystem->GetPlayerResources() != nullptr)
            preview->ApplyHeadwear(*gameSystem->GetPlayerResources(), PortraitOf(*character));
        previewDirty = true;
        for (CPlayerMercItem* item : mercItems) {
            if (!item->IsVisible() || item->name != character->GetName())
                continue;
            if (gameSystem != nullptr && gameSystem->GetPlayerResources() != nullptr)
                item->preview->ApplyHeadwear(*gameSystem->GetPlayerResources(), PortraitOf(*character));
            item->previewDirty = true;
        }
    }

    // The drop target refuses everything outside a running combat, so the
    // list holds only stacks that have a place to go.
    if (drop.target != nullptr && !drop.target->dropped.empty()) {
        if (Logic::Kv::CCombat* combat = RunningCombat(gameSystem))
            combat->DropItems(position, drop.target->dropped, true, true);
        // Emptied once handed over, or the next call would drop the same stacks again.
        drop.target->dropped.clear();
    }
    // Last, because the change flags above compare with the old reference; the next call then sees
    // only later edits.
    reference = working;
}

void CPlayerCharacter::SlotClicked(uint32_t state, uint32_t index)
{
    // The index is the position in slots that the constructor wrote into each slot's parameter.
    if (character == nullptr || index >= slots.size())
        return;
    using Inventory = CWorldCharacterInventory;
    CPlayerInventorySlot* slot = slots[index].slot;
    const int32_t kind = slot->slotKind;
    const int32_t place = slot->slotIndex;
    // Fetched before anything moves, because the sounds below still need it when the item has left
    // its slot.
    const Logic::Kv::SItemDefinition* definition =
        kind == kSlotKindNone ? nullptr : working.GetSlotItemDescription(kind, place);
    CDesktop& owner = *COverlayWindow::desktop;

    // State 1 acts on the item at once: it unequips, equips or consumes it, and Apply runs even if
    // nothing moved. State 0 opens the count window to split a stack.
    if (state == 1) {
        if (kind == kSlotKindAmmunition) {
            // The magazine is emptied by the weapon only.
        } else if (kind != kSlotKindBackpack) {
            if (working.UnequipSlot(kind, -1) && definition != nullptr)
                PlayItemSound(*definition, owner);
        } else if (definition != nullptr) {
            if (definition->kind != Logic::Kv::ITEM_KIND_CONSUMABLE) {
                // EquipFromBackpack stands last in the condition because it changes the working
                // copy; the slot and CanEquip tests must pass first. Ammunition and items whose
                // slot is the backpack or beyond are not equipped by a click.
                const int32_t equipSlot = Inventory::GetEquipSlotForItem(*definition);
                if (equipSlot != Inventory::SLOT_AMMUNITION && equipSlot < Inventory::SLOT_BACKPACK &&
                    working.CanEquip(*definition) && working.EquipFromBackpack(place, equipSlot))
                    PlayItemSound(*definition, owner);
            } else {
                // The recovery goes straight to the character, while the item is taken from the
                // working copy. Apply then replaces only the inventory, so the recovery is kept.
                character->RecoverMaximum(CWorldCharacter::POINTS_STAMINA,
                                          float(definition->data.consumable.efficiency));
                working.ConsumeOne(place, Inventory::SLOT_BACKPACK);
                owner.PlaySound(definition->data.consumable.type != 0 ? kSoundUse : kSoundEat);
            }
        }
        Apply();
        UpdateValues();
        return;
    }
    if (state != 0 || definition == nullptr || !IsStackableKind(*definition) || kind == kSlotKindAmmunition)
        return;
    const Logic::Kv::CItemStack* stack = working.GetSlot(kind, place);
    // A stack of one has nothing to split off.
    if (stack == nullptr || stack->count < 2)
        return;
    // The sheet stays disabled until kCountConfirmed or kCountClosed enables it again, so the
    // count window has to end with one of the two.
    SetEnabled(false, true);
    countWindow->Show(*stack, kind, place);
}

bool CPlayerCharacter::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    switch (command) {
    case kListUp:
    case kListDown: {
        const bool up = command == kListUp;
        // At either end of the list the command counts as handled and nothing moves.
        if (up ? listOffset == 0 : listOffset + kVisibleRows >= listCount)
            return true;
        listOffset = up ? listOffset - 1 : listOffset + 1;
        FillMercList();
        // After scrolling, the rows stand for other members, so the current character is bound
        // again to move the highlight. Binding also reloads the working copy from the character.
        Logic::Kv::CWorldTroopManager* troops = TroopManager();
        if (character != nullptr && troops != nullptr)
            if (Logic::Kv::CWorldObjectPlayer* entry = troops->FindEntryByCharacterName(*character))
                ShowCharacterById(entry->GetId());
        return true;
    }
    case kNextMercCommand:
        StepMerc(true);
        return true;
    case kPreviousMercCommand:
        StepMerc(false);
        return true;
    case kDragDone:
        // Only a secondary value of 0 is applied. Unlike the sheet's other commands, this one is
        // also passed on to the base class.
        if (character != nullptr && secondary == 0) {
            Apply();
            UpdateValues();
        }
        return COverlayWindow::HandleCommand(secondary, command, parameter);
    case kDropped: {
        // Apply hands the stacks collected by the drop target to the combat, so it has to run for
        // the drop to take effect.
        Apply();
        UpdateValues();
        CDesktop& owner = *COverlayWindow::desktop;
        owner.PlaySound(BaseRand() % 2 == 0 ? kSoundDropA : kSoundDropB);
        return true;
    }
    case kSlotClicked:
        SlotClicked(secondary, parameter);
        return true;
    case kShowStats:
    case kShowStatistics:
    case kShowContainer:
        // The subtraction gives the page number, so the three show commands must stay consecutive
        // and in the order of the array in ShowPage.
        ShowPage(command - kShowStats);
        return true;
    case kCountConfirmed:
        // A successful split changes only the working copy, so Apply has to follow. If the split
        // is refused or no character is bound, the case still falls through to close the window
        // and enable the sheet.
        if (character != nullptr &&
            working.SplitStack(countWindow->sourceA, countWindow->sourceB, countWindow->count)) {
            Apply();
            COverlayWindow::desktop->PlaySound(kSoundSplit);
        }
        [[fallthrough]];
    case kCountClosed:
        SetVisible(countWindow, false);
        SetEnabled(true, true);
        return true;
    case kShowMerc:
        ShowCharacterById(int32_t(parameter));
        return true;
    default:
        return COverlayWindow::HandleCommand(secondary, command, parameter);
    }
}

bool CPlayerCharacter::Update(CUIControls& input, float dt)
{
    // Refreshed on every update, so points, load and status icons follow changes made to the
    // character outside the sheet.
    UpdateValues();
    CItemInfo& box = *itemInfo;
    // Set before the base update, with the box advanced after it, so whatever the slots do to the
    // box in between counts in the same frame.
    box.closing = true;
    const bool handled = COverlayWindow::Update(input, dt);
    box.Update(dt, alpha);
    return handled;
}

void CPlayerCharacter::UpdateOverlay(float /*dt*/) {}

bool CPlayerCharacter::HandlesCancel()
{
    // While the count window is open the sheet claims the cancel request for itself; otherwise the
    // request is left to the caller.
    return countWindow != nullptr && countWindow->IsVisible();
}

void CPlayerCharacter::PreRender()
{
    const float dt = COverlayWindow::desktop->GetFrameTime();
    // Draws just the previews marked dirty and clears their marks, so several changes within a
    // frame lead to one drawing each.
    for (CPlayerMercItem* item : mercItems)
        item->RenderPreview(dt);
    if (previewDirty) {
        RenderPortrait(gameSystem, *preview, dt, elements, kPortrait);
        previewDirty = false;
    }
}

void CPlayerCharacter::MarkPreviewsDirty()
{
    // Forces the large portrait and every row, hidden ones included, to be drawn again at the next
    // PreRender, without touching the characters they show.
    previewDirty = true;
    for (CPlayerMercItem* item : mercItems)
        item->previewDirty = true;
}

}  // namespace Client::Interface
