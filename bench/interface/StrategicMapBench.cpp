// The satellite map's frame on the headless device over a strategic world of
// 300 known locations and 60 squads with routes (30 of the player's, 30
// sighted enemy groups): the object layer's rebuild and layout in the view's
// update, then the view's drawing into the UI display with its markers and
// route dots. Beside it the same map quads, marker pictures, dots and texts
// (labels and counts) handed to the UI display directly from a list made
// once. Items are frames.
// goal: 2.0x BM_DirectMapQuads for BM_StrategicMapFrame
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/StrategicMapObjects.h"
#include "interface/StrategicMapSatellite.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/demodata/DemoDataContent.h"
#include "ui/UIDisplay.h"
#include "ui/UIDisplayQuad3DElement.h"
#include "ui/UIFontOutput.h"

namespace {

using namespace Client::Interface;

constexpr int32_t kLocations = 300;
// Counts each side separately: one pass of the squad loop makes a player's squad and an enemy
// squad, so 30 gives 60 squads and up to 60 routes.
constexpr int32_t kSquads = 30;
constexpr SUIRect kRect{0, 0, 1280, 720};

// One picture of the prepared list. The texture is a borrowed pointer, so a list must not outlive
// the desktop it was looked up from.
struct SQuad {
    SUIRect screen;
    CDspTexture* texture;
    SUIRect source;
};

struct SText {
    SUIPoint position;
    std::u16string text;
    bool outlined;
};

// Builds everything in the constructor, in dependency order: demo files on disk, the game reading
// them, the world's locations and squads, then the desktop and the map view. An early return
// leaves view null, and the benchmarks test that before touching anything else.
struct SFixture {
    SFixture()
    {
        ToolSharedWindowedDisplay();
        // mkdtemp writes the unique suffix over the X characters in place, so it needs this
        // mutable string. On failure root stays empty, which also tells the folder removal to do
        // nothing.
        std::string pattern = (std::filesystem::temp_directory_path() / "strategic-map-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        root = pattern;
        const std::string data = root + "/bin_win32/";
        Tools::Demo::CDemoSet set;
        Tools::Demo::AddStartupFiles(set);
        Tools::Demo::AddInterfaceFiles(set);
        for (const Tools::Demo::SDemoFile& file : set.Files()) {
            // The demo set's paths may use backslashes, which a POSIX file system would take as
            // part of a file name; turned into slashes they give real folders for
            // create_directories.
            std::string relative = file.path;
            std::replace(relative.begin(), relative.end(), '\\', '/');
            const std::filesystem::path path(data + relative);
            std::filesystem::create_directories(path.parent_path());
            FILE* out = std::fopen(path.c_str(), "wb");
            if (out != nullptr) {
                std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
                std::fclose(out);
            }
        }
        DspEngine().textures->SetSearchPath(data + "textures\\interface\\", 15);
        std::filesystem::create_directories(root + "/user/saves");
        game = std::make_unique<Game::Kv::CSystem>(data, root + "/user/", nullptr, nullptr);
        game->CreateWorld(0);
        game->StartNewGame(0);
        Logic::Kv::CWorld& world = *game->GetKvLogicSystem()->GetWorld();
        world.StartDeployment2();
        const uint32_t now = world.GetGameTime();

        // Known locations on a grid over the middle of the map.
        std::string text;
        for (int32_t i = 0; i < kLocations; ++i) {
            // Twenty locations to a row, fifteen rows. For i = 45 the column is 5 and the row 2,
            // so the area runs from 1000 820 to 1020 840, with number 145 and faction 2, as 45
            // divides by 3. The last one, i = 299, starts at 2120 2140.
            const int32_t x = 600 + (i % 20) * 80, y = 600 + (i / 20) * 110;
            text += "Location(\"Bench" + std::to_string(i) + "\", " + std::to_string(100 + i) + ", 1)\n{\n    Area " +
                    std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 20) + " " +
                    std::to_string(y + 20) + "\n    Faction " + std::to_string(i % 3 == 0 ? 2 : 0) +
                    "\n    Function Farm\n}\n";
        }
        world.GetWorldMap().GetLocations().ReadLocationText(text);
        // Goes over every location the map holds, so any that were there before the text was read
        // are marked known as well.
        for (const auto& [id, location] : world.GetWorldMap().GetLocations().GetLocations()) {
            location->SetKnown(false);
            location->MarkSeen(0);
            location->SetKnown(true);
        }

        auto& troops = world.GetTroopManager();
        for (int32_t i = 0; i < kSquads; ++i) {
            // Ten squads to a row, three rows. For i = 23 the squad stands at 1150, 1600 and
            // travels to 1270, 1690. Its enemy is shifted by 40, -60 at both ends, so it goes from
            // 1190, 1540 to 1310, 1630, on a parallel route of the same length.
            const CMatVector2 at(700.0f + float(i % 10) * 150.0f, 800.0f + float(i / 10) * 400.0f);
            const CMatVector2 to(at.x + 120.0f, at.y + 90.0f);
            Logic::Kv::CWorldCharacter* character = world.CreateGenericCharacter("Militia1");
            // Without a character or an entry the squad is still placed and sent off, only with no
            // member added here.
            Logic::Kv::CWorldObjectPlayer* entry =
                character != nullptr ? troops.HireCharacter(*character, now) : nullptr;
            Logic::Kv::CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
            if (entry != nullptr)
                squad.AddPlayer(*entry);
            squad.SetPosition(at);
            squad.TravelToPosition(to, 0, false);

            Logic::Kv::CWorldObjectNPCSquad& enemy = troops.GetFreeNPCSquad();
            enemy.RestoreMembers({"Army2", "Army2"});
            enemy.SetOwner(2);
            enemy.SetPosition(CMatVector2(at.x + 40.0f, at.y - 60.0f));
            enemy.SetKnown(false);
            // The subtraction is unsigned, so it relies on the game time being at least 200 at
            // this point. The enemy is marked seen at two different times, the earlier one while
            // it is not yet known.
            enemy.MarkSeen(now - 200);
            enemy.SetKnown(true);
            enemy.MarkSeen(now);
            enemy.TravelToPosition(CMatVector2(to.x + 40.0f, to.y - 60.0f), 0, false);
        }

        // The desktop is 1024 high although the view covers only the upper 720. The direct
        // benchmark divides by this 1280 by 1024 size, so the two have to change together.
        desktop = std::make_unique<CDesktop>(game.get(), nullptr, data, SUIRect{0, 0, 1280, 1024});
        CBaseProgress progress;
        desktop->BuildWindows(progress);
        view = new CStrategicMapSatellite(*desktop, kRect, game.get(), CStrategicMapSatellite::kStrategicMapBits);
        desktop->AddChild(view);
        view->SetZoom(1.5f);
        view->SetCentre(CMatVector2(1440.0f, 1440.0f));
        // Puts zoom and centre straight on their targets, so that the measured frames show a still
        // map and not one on its way there. The offset is computed from both and therefore comes
        // last.
        view->zoom = view->targetZoom;
        view->centre = view->targetCentre;
        view->viewOffset = view->ComputeViewOffset(view->centre, view->zoom);
    }
    std::string root;
    std::unique_ptr<Game::Kv::CSystem> game;
    std::unique_ptr<CDesktop> desktop;
    CStrategicMapSatellite* view = nullptr;
};

// The world outlives the engine's own statics, so only its folder goes at
// exit; left behind, every run would keep a copy of the demo set.
struct SFolderRemoval {
    std::string root;
    ~SFolderRemoval()
    {
        // The overload taking an error code reports failure without throwing a file system error,
        // which matters in a destructor that runs at exit.
        std::error_code error;
        if (!root.empty())
            std::filesystem::remove_all(root, error);
    }
};

// Built on the first call and shared by both benchmarks, so the world and view carry over from one
// to the other. The fixture is allocated and never deleted, while the removal object is a true
// static whose destructor runs at exit. It is made second because it copies the folder's name from
// the finished fixture.
SFixture& Fixture()
{
    static SFixture* fixture = new SFixture;
    static SFolderRemoval removal{fixture->root};
    return *fixture;
}

// The update comes first because it rebuilds the object layer that the drawing then reads.
// Clearing the batches at the end keeps one frame's quads from adding to the next.
void Frame(SFixture& fixture)
{
    CUIDisplay& ui = fixture.desktop->Display();
    fixture.view->Update(fixture.desktop->Controls(), 0.016f);
    ui.BeginFrame();
    fixture.view->DrawTree(ui, 0);
    ui.ClearBatches();
}

void BM_StrategicMapFrame(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    if (fixture.view == nullptr) {
        state.SkipWithError("no fixture");
        return;
    }
    for (auto _ : state)
        Frame(fixture);
    // Counted after the timed loop, from what the last frame left in the object layer. Windows
    // marked kFree stand for no object and are left out.
    size_t markers = 0, dots = 0;
    for (const CStrategicMapObjectWindow* window : fixture.view->GetObjectLayer().ObjectWindows())
        markers += window->marker != CStrategicMapObjectWindow::kFree ? 1 : 0;
    for (const CStrategicMapPathPreview* preview : fixture.view->GetObjectLayer().PathPreviews())
        dots += preview->dots.size();
    state.counters["markers"] = double(markers);
    state.counters["dots"] = double(dots);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Gathers quads and texts from the live view once, outside the timing, and then only hands them
// over in the loop. The difference to the frame benchmark is thus the cost of updating, laying out
// and walking the windows.
void BM_DirectMapQuads(benchmark::State& state)
{
    SFixture& fixture = Fixture();
    if (fixture.view == nullptr) {
        state.SkipWithError("no fixture");
        return;
    }
    // One full frame fills the object layer, so the lists are not empty even when a filter runs
    // this benchmark alone.
    Frame(fixture);
    CStrategicMapSatellite& view = *fixture.view;
    std::vector<CStrategicMapSatellite::SMapQuad> map;
    view.CollectMapQuads(map);
    // Per marker its picture, icon and first badge; per route dot its picture.
    std::vector<SQuad> quads;
    std::vector<SText> texts;
    const SUITemplateImage dot = MapTemplateImage(*fixture.desktop, CStrategicMapPathPreview::kDotImage);
    const SUITemplateImage badge = MapTemplateImage(*fixture.desktop, 227);
    for (const CStrategicMapObjectWindow* window : view.GetObjectLayer().ObjectWindows()) {
        if (window->marker == CStrategicMapObjectWindow::kFree)
            continue;
        const SUITemplateImage marker = MapTemplateImage(*fixture.desktop, 221);
        // All three pictures take the window's whole rect, a simplification that keeps the number
        // of quads but not each picture's exact place.
        quads.push_back({window->rect, marker.texture, marker.rect});
        quads.push_back({window->rect, window->icon.texture, window->icon.rect});
        quads.push_back({window->rect, badge.texture, badge.rect});
        if (!window->label.empty())
            texts.push_back({SUIPoint{window->rect.left, int16_t(window->rect.bottom + 4)}, window->label, true});
        // Added for every marker, labelled or not, so the texts number between one and two per
        // marker.
        texts.push_back({SUIPoint{window->rect.right, window->rect.top}, u"4", false});
    }
    for (const CStrategicMapPathPreview* preview : view.GetObjectLayer().PathPreviews())
        for (const auto& d : preview->dots)
            quads.push_back({SUIRect{int16_t(d.x - 3), int16_t(d.y - 3), int16_t(d.x + 3), int16_t(d.y + 3)},
                             dot.texture, dot.rect});
    CUIDisplay& ui = fixture.desktop->Display();
    CUIDisplayQuad3DElement* element = fixture.desktop->GetQuadElement();
    const SUIColorRecord colour(0, 0xFFA0A0A0u, 0xFFA0A0A0u);
    CUIFontOutput* font = fixture.desktop->GetFontOutput("MapObject");
    for (auto _ : state) {
        ui.BeginFrame();
        // This call takes the screen rect as fractions of the desktop's size, unlike AddQuad
        // below, which takes it in pixels. A left edge of 640 becomes 0.5, and a bottom edge of
        // 512 also 0.5.
        for (const auto& quad : map)
            element->AddRotatedTextureQuad(quad.texture,
                                           SUIFloatRect{quad.left / 1280.0f, quad.top / 1024.0f,
                                                        quad.right / 1280.0f, quad.bottom / 1024.0f},
                                           quad.source, 0xFFE6E6E6u, false, 8, quad.pivot, quad.angle);
        for (const SQuad& quad : quads)
            ui.AddQuad(quad.screen, quad.texture, quad.source, colour, true, 17);
        // Labels with their outline, as the markers draw them.
        for (const SText& text : texts) {
            // The effect is state kept on the font output, not an argument of the call, so it is
            // set before each text; outlined labels and plain counts follow each other in the
            // list.
            font->effect = text.outlined ? CUIFontOutputBase::kEffectOutline : CUIFontOutputBase::kEffectNone;
            font->OutputText(text.position, text.text);
        }
        // Restored so that the next user of the desktop's font output does not inherit the
        // outline.
        font->effect = CUIFontOutputBase::kEffectNone;
        ui.ClearBatches();
    }
    // Includes the map's own quads, so it is larger than the markers and dots of the other
    // benchmark would suggest.
    state.counters["quads"] = double(quads.size() + map.size());
    state.counters["texts"] = double(texts.size());
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_StrategicMapFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectMapQuads)->Unit(benchmark::kMicrosecond);

}  // namespace
