/*
 * Builds the desktop and two post-effect sequences, then drives them once per frame. Update
 * follows the game system's combat flag to start or stop the combat sequence, and AddPostEffects
 * hands the active effects to the caller's list. A lost display device suspends both the desktop
 * and the sequences until it returns.
 */
#include "interface/InterfaceManager.h"

#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/postfx/DspPostEffectSequence.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"

namespace Client::Interface {

CInterfaceManager::CInterfaceManager(const std::string& dataFolder, const std::string& /*userFolder*/,
                                     Client::CFadeQuad* fade, Game::Kv::CCursor* cursor,
                                     CDesktopCallbacks* callbacks, Game::Kv::CSystem* gameSystem)
    : dataFolder(dataFolder), gameSystem(gameSystem)
{
    if (CDspTextures* textures = DspEngine().textures)
        textures->SetSearchPath(dataFolder + "textures\\interface\\", kTextureSearchSlot);
    // Without a display the size stays 0 by 0 and the desktop is made over an empty rectangle.
    uint32_t width = 0, height = 0;
    if (CDspMain* main = DspEngine().display)
        main->GetBackBufferSize(width, height);
    desktop = std::make_unique<CDesktop>(gameSystem, callbacks, dataFolder,
                                         SUIRect{0, 0, int16_t(width), int16_t(height)}, fade, cursor);
    LoadPostEffectSets(dataFolder, sequences);
}

CInterfaceManager::~CInterfaceManager()
{
    // Members are destroyed in reverse order of declaration, which would take the desktop first;
    // the explicit resets release the sequences before it.
    sequences[kFadeIn].reset();
    sequences[kCombatHud].reset();
    desktop.reset();
}

void CInterfaceManager::LoadPostEffectSets(const std::string& dataFolder,
                                           std::array<std::unique_ptr<CDspPostEffectSequence>, 2>& out)
{
    for (uint32_t i = 0; i < 2; ++i) {
        const std::string path = dataFolder + "postfx\\" + kSequenceNames[i] + ".pfx";
        auto sequence = std::make_unique<CDspPostEffectSequence>();
        CFsFileInput stream(path, false);
        // A short read has already been reported by the stream, which then
        // closes; a file the reader refuses otherwise is as fatal.
        if (stream.IsOpen() && !sequence->Read(stream, kSequenceNames[i]) && stream.IsOpen())
            CFsFileSystem::GetInstance()->ReportError(CFsFileSystem::kErrorRead, false, path);
        // Stored whether or not the read succeeded, so both entries are non-null for the unchecked
        // calls in Update.
        out[i] = std::move(sequence);
    }
}

bool CInterfaceManager::Update(float dt)
{
    desktop->Display().BeginFrame();
    CDspMain* main = DspEngine().display;
    if (main != nullptr && !main->IsDeviceOk()) {
        // Returning true keeps the client running. The combat flag is not looked at meanwhile, so
        // a change is picked up on the first frame after the device is back.
        deviceLost = 1;
        return true;
    }
    deviceLost = 0;
    // The back key is armed while no menu is open, and also when there is no game system.
    desktop->Controls().backKeyArmed = gameSystem == nullptr || gameSystem->menuOpen == 0 ? 1 : 0;
    // The qualified name calls the base class's Update directly, without virtual dispatch.
    desktop->CUIDesktop::Update(dt);

    const uint8_t hudEffect = gameSystem != nullptr ? gameSystem->hudEffect : 0;
    // Acting on changes alone keeps Play from being called again on each frame of combat.
    if (hudEffect != lastHudEffect) {
        lastHudEffect = hudEffect;
        if (hudEffect != 0) {
            sequences[kCombatHud]->loop = true;
            sequences[kCombatHud]->Play();
        } else {
            sequences[kCombatHud]->Stop();
        }
    }
    for (const auto& sequence : sequences)
        sequence->Update(dt);
    return desktop->quitRequested == 0;
}

void CInterfaceManager::AddPostEffects(std::vector<CDspPostEffect*>& list) const
{
    if (desktop->GetCurrentModule() != CDesktop::kCombatHUD)
        return;
    for (const auto& sequence : sequences)
        sequence->CollectActive(list);
}

}  // namespace Client::Interface
