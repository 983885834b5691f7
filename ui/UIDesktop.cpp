/*
 * Turns mouse or gamepad state into a position, button bits and a drag once per frame, hands them
 * to the window tree, and draws that tree with a dragged item on top. CUIDesktop::Update finds the
 * allowed directions first, because CUIControls::Update masks the gamepad's moves with them.
 * BeginDrag creates the item, OfferDrop names a target, and the next refresh with the primary
 * button up ends the drag. The registries are maps in which the first entry under a key stays
 * until ClearRegistries.
 */
#include "ui/UIDesktop.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseString.h"
#include "base/BaseSystemInfo.h"
#include "display/DspTexture.h"
#include "display/DspViewCamera.h"
#include "input/CntrlMain.h"
#include "math/MatVector.h"
#include "sound/SndMain.h"
#include "ui/UIFont.h"
#include "ui/UIFontOutput.h"
#include "ui/UIText.h"

#include <algorithm>
#include <cmath>

// GCC 12 guesses that a released sound is a bare counted object once no
// other counted class is in view here, and warns of a delete it never makes.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

// Written by the build from ui/resources/keynames.txt.
extern const uint8_t kUIKeyNameText[];
extern const size_t kUIKeyNameTextSize;

namespace {

// Names pass through here both when registered and when looked up, so "Title" and "TITLE" share
// one entry.
std::string Lower(const std::string& name)
{
    std::string key = name;
    BaseStringToLower(key);
    return key;
}

bool Held(int32_t state)
{
    return state > 0;
}

}  // namespace

// --- drag and drop -------------------------------------------------------------

bool CUIDragDropContainer::OnPress(CUIControls& /*input*/)
{
    return false;
}

// --- input state ---------------------------------------------------------------

CUIControls::CUIControls(CCntrlMain* device) : device(device) {}

CUIControls::~CUIControls()
{
    // The item is owned here; dragSource and dropTarget are only borrowed pointers and are left
    // alone.
    delete dragItem;
}

int32_t CUIControls::KeyState(uint32_t key) const
{
    // Key codes 0 to 144 are state indices: keys, mouse buttons, and the
    // first pad's buttons at its block's entries 8 to 23.
    if (device == nullptr || key > kUIKeyPadFirst + 15)
        return 0;
    return device->GetState()[key];
}

int32_t CUIControls::PadEntry(int32_t pad, int32_t entry) const
{
    if (device == nullptr || pad < 0 || pad >= CCntrlMain::kControllerCount || entry < 0 ||
        entry >= CCntrlMain::kControllerBlockSize)
        return 0;
    return device->GetControllerBlock(pad)[entry];
}

int32_t CUIControls::PadButtonState(int32_t pad, uint32_t button) const
{
    // The range is tested while the number is still unsigned. Cast first, 0xFFFFFFFF would become
    // -1 and read entry 7, which lies before the buttons.
    if (button >= uint32_t(CCntrlMain::kControllerBlockSize - kPadButtons))
        return 0;
    return PadEntry(pad, kPadButtons + int32_t(button));
}

void CUIControls::Update()
{
    consumed = 0;
    originX = originY = 0;
    // Last frame's buttons are saved before they are overwritten, so that a press or release can
    // be told from a button that stays down.
    previousButtons = buttons;
    previousSecondaryHeld = secondaryHeld;
    if (mode == 0) {
        if (device != nullptr) {
            // The sum is cut to 16 bits and wraps: 32767 with an offset of 1 becomes -32768.
            cursorX = int16_t(uint16_t(device->GetCursorX()) + uint16_t(mouseOffsetX));
            cursorY = int16_t(uint16_t(device->GetCursorY()) + uint16_t(mouseOffsetY));
            buttons = Held(device->GetButton(0)) ? 1 : 0;
            secondaryHeld = Held(device->GetButton(1)) ? 1 : 0;
        } else {
            buttons = 0;
            secondaryHeld = 0;
        }
    } else {
        uint32_t directions = 0;
        // A direction entry counts only when negative, while Held wants a positive state, so a
        // positive entry here moves nothing.
        if (PadEntry(padIndex, kPadLeft) < 0)
            directions |= kUIDirLeft;
        if (PadEntry(padIndex, kPadRight) < 0)
            directions |= kUIDirRight;
        if (PadEntry(padIndex, kPadUp) < 0)
            directions |= kUIDirUp;
        if (PadEntry(padIndex, kPadDown) < 0)
            directions |= kUIDirDown;
        // The stick steps once every 20 calls while it is pushed: a step sets the countdown to 20,
        // the decrement below makes it 19, and the stick is read again once it reaches 0. Both
        // axes are read in the same pass, so a diagonal push moves both ways. The direction
        // buttons above ignore the countdown.
        if (repeatCountdown <= 0) {
            const int32_t x = PadEntry(padIndex, kPadStickX);
            const int32_t y = PadEntry(padIndex, kPadStickY);
            // Widened to 64 bits because the absolute value of the lowest int32_t does not fit in
            // 32.
            if (std::abs(int64_t(x)) > kStickThreshold) {
                repeatCountdown = kRepeatFrames;
                directions |= x < 0 ? kUIDirLeft : kUIDirRight;
            }
            if (std::abs(int64_t(y)) > kStickThreshold) {
                repeatCountdown = kRepeatFrames;
                directions |= y > 0 ? kUIDirUp : kUIDirDown;
            }
        }
        // The mask comes after the stick is read, so a push in a direction that is not allowed
        // still starts the countdown.
        directions &= allowedDirections;
        if (directions & kUIDirRight)
            cursorX = int16_t(cursorX + 1);
        if (directions & kUIDirLeft)
            cursorX = int16_t(cursorX - 1);
        if (directions & kUIDirUp)
            cursorY = int16_t(cursorY - 1);
        if (directions & kUIDirDown)
            cursorY = int16_t(cursorY + 1);
        movedDirections = directions;
        const bool swap = device != nullptr && device->controllerSettings.swapConfirmCancel;
        const int32_t confirm = swap ? kPadCancel : kPadConfirm;
        const int32_t cancel = swap ? kPadConfirm : kPadCancel;
        // Confirm takes bit 1, the same bit as the primary mouse button, so the drag code below
        // serves both modes. Cancel is bit 2 and the further button bit 4.
        buttons = (Held(PadEntry(padIndex, confirm)) ? 1u : 0u) | (Held(PadEntry(padIndex, cancel)) ? 2u : 0u) |
                  (Held(PadEntry(padIndex, kPadFurther)) ? 4u : 0u);
        secondaryHeld = 0;
        --repeatCountdown;
    }

    // Taken once, before the release is handled. It stays true after dragSource is cleared, so the
    // block at the end also resets overTarget and dropTarget in the frame that ends the drag.
    const bool dragging = dragSource != nullptr && dragItem != nullptr;
    if (dragging && !(buttons & 1)) {
        // The target was named by OfferDrop since the last refresh. It is asked again before the
        // transfer, as its answer may have changed in between. OnDropped runs only after a
        // transfer, OnDragEnded after every release, and in that order.
        if (dropTarget != nullptr && dropTarget->acceptsDrops && dropTarget->tag == dragItem->tag &&
            dropTarget->CanAccept(dragItem)) {
            dropTarget->Drop(dragItem, dragSource);
            dragSource->dragActive = 0;
            dragSource->OnDropped();
        }
        dragSource->dragActive = 0;
        dragSource->OnDragEnded();
        dragItem->dragTime = 0.0f;
        // Clearing the source is what ends the drag. The item itself is kept until the next
        // BeginDrag or the destructor deletes it, so tests for a running drag must check both
        // pointers.
        dragSource = nullptr;
    }
    if (dragging) {
        dragItem->position = {cursorX, cursorY};
        dragItem->overTarget = 0;
        // Forgotten each frame, so a container has to offer itself again for as long as it wants
        // to be the target.
        dropTarget = nullptr;
    }
}

bool CUIControls::BeginDrag(CUIDragDropContainer* container)
{
    // Frees the item left by the drag before. If the container then declines to start, the new
    // item also stays here, owned, until the next call.
    delete dragItem;
    dragItem = container->CreateItem();
    dropTarget = nullptr;
    if (dragItem == nullptr)
        return false;
    const bool active = container->BeginDrag(dragItem);
    container->dragActive = active ? 1 : 0;
    if (!active)
        return false;
    dragSource = container;
    dragItem->position = {cursorX, cursorY};
    dragItem->overTarget = 1;
    return true;
}

bool CUIControls::OfferDrop(CUIDragDropContainer* container)
{
    if (dragItem == nullptr)
        return false;
    // The old target is dropped before the test, so a container that refuses also displaces one
    // that accepted earlier in the same pass.
    dragItem->overTarget = 0;
    dropTarget = nullptr;
    if (dragItem->tag == container->tag && container->CanAccept(dragItem)) {
        dropTarget = container;
        dragItem->overTarget = 1;
        return true;
    }
    return false;
}

// --- key names -------------------------------------------------------------------

int32_t UIKeyNameTextId(uint32_t key)
{
    // The ranges close the gaps between key codes, so the ids run from 1 to 122 unbroken: codes 0
    // to 53 give 1 to 54, 55 to 100 keep their number, 102 to 107 give 101 to 106, and 129 to 144
    // give 107 to 122. Id 0 belongs to no key.
    if (key <= 53)
        return int32_t(key + 1);
    if (key >= 55 && key <= 100)
        return int32_t(key);
    if (key >= 102 && key <= 107)
        return int32_t(key - 1);
    if (key >= 129 && key <= 144)
        return int32_t(key - 22);
    return -1;
}

bool UIGetKeyName(uint32_t key, const SUIKeyNameTable& table, std::u16string& name)
{
    const int32_t id = UIKeyNameTextId(key);
    // Without a text the name is emptied, but the result still tells whether the code has a row.
    if (table.text == nullptr) {
        name.clear();
        return id >= 0;
    }
    name = table.text->GetText(id >= 0 ? uint32_t(id) : 0);
    return id >= 0;
}

std::unique_ptr<SUIKeyNameTable> CUIDesktop::LoadBuiltinTexts(int32_t languageIndex)
{
    std::unique_ptr<SUIKeyNameTable> table = LoadBuiltinTexts(BaseGetLanguageCode(languageIndex, false));
    // Only this overload records the index; a table loaded by language code keeps index 0.
    table->languageIndex = languageIndex;
    return table;
}

std::unique_ptr<SUIKeyNameTable> CUIDesktop::LoadBuiltinTexts(const std::string& languageCode)
{
    auto table = std::make_unique<SUIKeyNameTable>();
    CBaseMemoryStreamIn stream(kUIKeyNameText, uint32_t(kUIKeyNameTextSize), false, false);
    table->text = std::make_unique<CBaseText>(stream, languageCode);
    return table;
}

// --- desktop ---------------------------------------------------------------------

CUIDesktop::CUIDesktop(const SUIRect& rect, uint16_t glyphCapacity, uint16_t quadCapacity, uint16_t lineCapacity,
                       uint16_t pointCapacity)
    : CUIWindow(rect, WF_PASSIVE),
      controls(std::make_unique<CUIControls>(CCntrlMain::GetInstance())),
      keyNames(LoadBuiltinTexts(CBaseSystemInfo::GetInstance().GetLanguageIndex())),
      display(std::make_unique<CUIDisplay>(glyphCapacity, quadCapacity, lineCapacity, pointCapacity))
{
}

CUIDesktop::~CUIDesktop()
{
    keyNames.reset();
    // Windows draw into the display and read the registries: they go first.
    DestroyChildren();
    ClearRegistries();
    // The display goes last because the font outputs, cleared just before, were created with a
    // pointer to it.
    display.reset();
}

void CUIDesktop::ClearRegistries()
{
    // Outputs are cleared before the fonts they were created from.
    fontOutputs.clear();
    fonts.clear();
    textures.clear();
    texts.clear();
    for (auto& [id, objects] : sounds) {
        // The map holds plain pointers, so clearing it alone would not give up the references.
        for (CSndSound* sound : objects)
            sound->Release();
    }
    sounds.clear();
}

bool CUIDesktop::GetKeyName(uint32_t key, std::u16string& name)
{
    // Without a table the result is false and the name is left as it was.
    return keyNames != nullptr && UIGetKeyName(key, *keyNames, name);
}

void CUIDesktop::PlaySound(int32_t sound)
{
    if (sound == -1)
        return;
    auto it = sounds.find(sound);
    if (it == sounds.end())
        return;
    // Plays the first object that is idle, so one sound can overlap itself up to kSoundObjects
    // times. When all are busy the request is dropped.
    for (CSndSound* object : it->second) {
        if (!object->IsPlaying()) {
            object->Play(false, false, 0);
            return;
        }
    }
}

void CUIDesktop::StopSound(int32_t sound)
{
    auto it = sounds.find(sound);
    if (it == sounds.end())
        return;
    for (CSndSound* object : it->second)
        object->Stop(0);
}

const std::vector<CSndSound*>* CUIDesktop::FindSounds(int32_t sound) const
{
    auto it = sounds.find(sound);
    return it != sounds.end() ? &it->second : nullptr;
}

void CUIDesktop::AddSound(int32_t sound, const std::string& fileName)
{
    if (sounds.count(sound) != 0)
        return;
    // The entry is made before the sound service is checked. Without the service the id keeps an
    // empty list: FindSounds returns that list rather than null, and later calls for the id return
    // early.
    std::vector<CSndSound*>& objects = sounds[sound];
    CSndMain* main = CSndMain::GetInstance();
    if (main == nullptr)
        return;
    for (uint32_t i = 0; i < kSoundObjects; ++i) {
        // An object that could not be created is skipped, so the list may be shorter than
        // kSoundObjects.
        if (CSndSound* object = main->CreateSound(fileName, false, false, int32_t(kSoundObjects))) {
            object->SetSoundGroup(CSndMain::kGroup2D);
            objects.push_back(object);
        }
    }
}

void CUIDesktop::OnBeforeDraw(CUIDisplay& /*display*/) {}

void CUIDesktop::OnAfterDraw(CUIDisplay& /*display*/) {}

bool CUIDesktop::Update(float dt)
{
    if (controls->mode == 1) {
        // The cell is relative to the origin, which has to be read here because the refresh below
        // sets it to zero.
        const SUIPoint cell{int16_t(controls->cursorX - controls->originX),
                            int16_t(controls->cursorY - controls->originY)};
        controls->allowedDirections = GetNavigationDirections(cell);
    }
    controls->Update();
    // Tested after the refresh, so a drag that has just ended gains no more time.
    if (controls->dragSource != nullptr && controls->dragItem != nullptr)
        controls->dragItem->dragTime += dt;
    // Slot 4, so that a desktop's own update runs.
    return Update(*controls, dt);
}

void CUIDesktop::Render(float width, float height)
{
    OnBeforeDraw(*display);
    DrawTree(*display, 0);
    if (controls->dragSource != nullptr && controls->dragItem != nullptr) {
        // Drawn after the tree and on the highest layer in use, which keeps the item above every
        // window.
        display->SetLayer(display->GetHighestLayer());
        controls->dragItem->Draw(*display);
    }
    OnAfterDraw(*display);
    display->Render(width, height);
}

void CUIDesktop::WorldToScreen(const CDspViewCamera& camera, const CMatVector3& point, float out[2]) const
{
    // The point is a row vector with an implied fourth component of 1. Column 2, the depth, is not
    // needed for a screen position.
    const CMatMatrix44& m = camera.viewProjection;
    const float x = point.x * m.m[0][0] + point.y * m.m[1][0] + point.z * m.m[2][0] + m.m[3][0];
    const float y = point.x * m.m[0][1] + point.y * m.m[1][1] + point.z * m.m[2][1] + m.m[3][1];
    const float w = point.x * m.m[0][3] + point.y * m.m[1][3] + point.z * m.m[2][3] + m.m[3][3];
    // A point on the camera plane (w = 0) lands on the clamp limits rather
    // than giving infinities or NaN.
    const float divisor = std::max(std::fabs(w), 1e-6f);
    const float halfW = float(Width()) * 0.5f, halfH = float(Height()) * 0.5f;
    auto clamp = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -32000.0f, 32000.0f); };
    // Dividing by the size of w keeps a point behind the camera on its own side: at width 800, x =
    // 1 gives 600 for w = 2 and for w = -2 alike. The caller is not told which case it was. The y
    // term is subtracted because screen rows count downwards.
    out[0] = clamp(halfW + halfW * x / divisor);
    out[1] = clamp(halfH - halfH * y / divisor);
}

// --- registries ------------------------------------------------------------------

bool CUIDesktop::AddTexture(const std::string& name, const std::string& fileName)
{
    const std::string key = Lower(name);
    if (textures.count(key) == 0)
        textures[key] = std::make_unique<CDspStdTexture>(fileName, 0u);
    // True also when the name was already taken; the new file name is then ignored.
    return true;
}

CDspTexture* CUIDesktop::FindTexture(const std::string& name) const
{
    auto it = textures.find(Lower(name));
    return it != textures.end() ? it->second.get() : nullptr;
}

bool CUIDesktop::LoadFont(const std::string& name, const std::string& path)
{
    const std::string key = Lower(name);
    if (fonts.count(key) == 0)
        fonts[key] = std::make_unique<CUIFont>(path);
    return true;
}

CUIFont* CUIDesktop::FindFont(const std::string& name) const
{
    auto it = fonts.find(Lower(name));
    return it != fonts.end() ? it->second.get() : nullptr;
}

CUIFontOutput* CUIDesktop::AddFontOutput(const std::string& outputName, const std::string& fontName)
{
    // An output that exists is returned whatever font is asked for. If creation gives null, the
    // empty slot stays and the next call tries again, so the font should be loaded first.
    std::unique_ptr<CUIFontOutput>& output = fontOutputs[Lower(outputName)];
    if (output == nullptr)
        output = CUIFontOutput::CreateForFont(display.get(), FindFont(fontName));
    return output.get();
}

CUIFontOutput* CUIDesktop::GetFontOutput(const std::string& name) const
{
    auto it = fontOutputs.find(Lower(name));
    return it != fontOutputs.end() ? it->second.get() : nullptr;
}

CUIText* CUIDesktop::FirstText() const
{
    // The map is ordered by id, so its first entry has the lowest.
    return texts.empty() ? nullptr : texts.begin()->second.get();
}

bool CUIDesktop::LoadText(const std::string& path, const std::string& languageCode, uint32_t contextId)
{
    if (texts.count(contextId) == 0)
        texts[contextId] = std::make_unique<CUIText>(path, languageCode);
    return true;
}

CUIText* CUIDesktop::FindText(uint32_t contextId) const
{
    auto it = texts.find(contextId);
    return it != texts.end() ? it->second.get() : nullptr;
}
