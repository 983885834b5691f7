// The strategic map's part of the interface files: the 16 world map tiles
// drawn from the set's world (the areas of the world navigation mesh and
// the sectors' borders), the map's atlas of markers, icons, dots and
// badges, the place pictures, the minimap's frame, and what the template
// set holds for them (the two font outputs, the images and the location
// panel's group 61).
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataWorldContent.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/world/WorldMap.h"
#include "math/MatVector.h"
#include "navigation/NavMesh.h"
#include "tools/game/ToolTutorialYard.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr float kMapSize = 2880.0f;
constexpr uint32_t kTileEdge = 512;
constexpr uint32_t kTiles = 4;
// Texels per navigation query along each axis.
constexpr uint32_t kSampleStep = 4;
constexpr int kAreaFilter = 6;
constexpr int kAreaExtents = 0;

constexpr int32_t kAtlasTexture = 41, kFrameTexture = 42, kPlacesTexture = 43;
constexpr int32_t kMapObjectOutput = 41, kHudSmallOutput = 42;
constexpr uint32_t kAtlasEdge = 512, kCell = 32;
constexpr uint32_t kFrameImage = 180, kNoPictureImage = 200, kAreaPattern = 432;
constexpr uint32_t kLocationGroup = 61;

uint8_t Noise(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return uint8_t(h >> 24);
}

// Ground, road, desert, (unused), (unused), swamp by area; no polygon is water.
SColour AreaColour(int32_t area)
{
    switch (area) {
    case 1:
        return {92, 112, 60, 255};
    case 2:
        return {150, 128, 92, 255};
    case 3:
        return {196, 172, 110, 255};
    case 6:
        return {48, 84, 72, 255};
    case 0:
        return {30, 50, 80, 255};
    default:
        return {110, 120, 70, 255};
    }
}

// The area of every sample cell of the whole map, rows top down.
std::vector<int32_t> SampleAreas(uint32_t cells)
{
    std::vector<int32_t> areas(size_t(cells) * cells, 0);
    CNavMesh* mesh = CNavMesh::Create(0, "");
    if (mesh == nullptr)
        return areas;
    const std::vector<uint8_t> bytes = DemoWorldNavMeshData();
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    CBaseProgress progress;
    if (mesh->Init(stream, progress)) {
        const float step = kMapSize / float(cells);
        for (uint32_t cy = 0; cy < cells; ++cy)
            for (uint32_t cx = 0; cx < cells; ++cx) {
                CMatVector3 point((float(cx) + 0.5f) * step, 0.0f, (float(cy) + 0.5f) * step);
                uint32_t ref = 0;
                if (mesh->FindNearestPolyWithExtents(point, ref, kAreaFilter, kAreaExtents) && ref != 0)
                    areas[size_t(cy) * cells + cx] = mesh->GetPolyArea(ref);
            }
    }
    CNavMesh::Release(mesh);
    return areas;
}

// The sectors' rectangles of the set's world, in map units.
std::vector<CMatRect> SectorBorders()
{
    Logic::Kv::SWorldMapTexts texts;
    for (const SToolTextFile& file : DemoWorldFiles()) {
        if (file.path.find("sectors.txt") != std::string::npos)
            texts.sectors = file.text;
        else if (file.path.find("locations.txt") != std::string::npos)
            texts.locations = file.text;
    }
    const Logic::Kv::CWorldMap map("", texts, nullptr, nullptr);
    std::vector<CMatRect> borders;
    for (const auto& [id, sector] : map.GetSectors())
        if (sector.area.GetWidth() > 0.0f && sector.area.GetHeight() > 0.0f)
            borders.push_back(sector.area);
    return borders;
}

// The four by four tiles, column c and row r at index r * 4 + c.
const std::vector<SDemoPicture>& WorldMapTiles()
{
    static const std::vector<SDemoPicture> tiles = [] {
        const uint32_t edge = kTileEdge * kTiles;
        const uint32_t cells = edge / kSampleStep;
        const std::vector<int32_t> areas = SampleAreas(cells);
        const std::vector<CMatRect> borders = SectorBorders();
        const float unitsPerTexel = kMapSize / float(edge);
        std::vector<SDemoPicture> out(kTiles * kTiles, Blank(kTileEdge, kTileEdge));
        for (uint32_t y = 0; y < edge; ++y)
            for (uint32_t x = 0; x < edge; ++x) {
                SColour c = AreaColour(areas[size_t(y / kSampleStep) * cells + x / kSampleStep]);
                const int32_t grain = int32_t(Noise(x, y, 7) % 17) - 8;
                c.r = uint8_t(std::clamp(c.r + grain, 0, 255));
                c.g = uint8_t(std::clamp(c.g + grain, 0, 255));
                c.b = uint8_t(std::clamp(c.b + grain, 0, 255));
                // Faint borders: one texel along every sector edge.
                const float mx = (float(x) + 0.5f) * unitsPerTexel, my = (float(y) + 0.5f) * unitsPerTexel;
                for (const CMatRect& r : borders) {
                    const bool insideX = mx >= r.GetLeft() - unitsPerTexel && mx <= r.GetRight() + unitsPerTexel;
                    const bool insideY = my >= r.GetTop() - unitsPerTexel && my <= r.GetBottom() + unitsPerTexel;
                    const bool onX = std::fabs(mx - r.GetLeft()) < unitsPerTexel * 0.5f ||
                                     std::fabs(mx - r.GetRight()) < unitsPerTexel * 0.5f;
                    const bool onY = std::fabs(my - r.GetTop()) < unitsPerTexel * 0.5f ||
                                     std::fabs(my - r.GetBottom()) < unitsPerTexel * 0.5f;
                    if ((onX && insideY) || (onY && insideX)) {
                        c.r = uint8_t((c.r + 230) / 2);
                        c.g = uint8_t((c.g + 230) / 2);
                        c.b = uint8_t((c.b + 200) / 2);
                    }
                }
                Put(out[(y / kTileEdge) * kTiles + x / kTileEdge], x % kTileEdge, y % kTileEdge, c);
            }
        return out;
    }();
    return tiles;
}

// --- the atlas ---------------------------------------------------------------------

struct SAtlasImage {
    uint32_t id;
    int16_t width, height;
};

// Every small picture the map, its markers and previews use, packed into
// 32-pixel cells of the atlas in this order.
std::vector<SAtlasImage> AtlasImages()
{
    std::vector<SAtlasImage> images;
    // Tactical marks: zones, mines, world markers, characters and vehicles.
    for (uint32_t id : {50u, 52u, 54u, 57u, 133u, 134u, 136u, 137u, 419u, 420u, 421u, 422u, 423u, 424u, 459u})
        images.push_back({id, 16, 16});
    images.push_back({90, 16, 16});
    images.push_back({349, 16, 16});
    images.push_back({368, 16, 16});
    images.push_back({411, 32, 32});  // a battle, drawn at any size
    // Markers, badges, rings and function icons.
    for (uint32_t id = 221; id <= 348; ++id) {
        const bool badge = id == 227 || id == 228 || id == 229 || id == 230 || id == 295 || id == 296;
        images.push_back({id, int16_t(badge ? 16 : 32), int16_t(badge ? 16 : 32)});
    }
    for (uint32_t id = 440; id <= 447; ++id)
        images.push_back({id, 20, 20});
    // The route: dots, end markers and the hover mark.
    images.push_back({425, 6, 6});
    images.push_back({427, 6, 6});
    images.push_back({426, 14, 22});
    images.push_back({428, 14, 22});
    images.push_back({81, 16, 16});
    images.push_back({kAreaPattern, 8, 8});
    return images;
}

SColour ImageColour(uint32_t id)
{
    // Hostile pictures (the third and fourth columns) are red, friendly ones green.
    const bool hostile = (id >= 287 && id <= 348) || id == 427 || id == 428 || (id >= 444 && id <= 447);
    if (id == kAreaPattern)
        return {255, 255, 255, 90};
    if (hostile)
        return {220, uint8_t(60 + id % 40), 50, 255};
    return {uint8_t(70 + id % 50), 200, uint8_t(90 + id % 60), 255};
}

// A ring, a disc or a diamond by the id, in the cell's top-left w x h.
void DrawAtlasImage(SDemoPicture& atlas, uint32_t ox, uint32_t oy, const SAtlasImage& image)
{
    const SColour c = ImageColour(image.id);
    const float cx = float(image.width) / 2.0f, cy = float(image.height) / 2.0f;
    const float radius = std::min(cx, cy);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            bool on = false;
            if (image.id == kAreaPattern) {
                on = (x + y) % 4 == 0;
            } else if (image.id == 426 || image.id == 428) {
                on = y < image.height - std::abs(int32_t(dx)) * 2;  // a pin pointing down
            } else {
                switch (image.id % 3) {
                case 0:
                    on = std::sqrt(dx * dx + dy * dy) <= radius - 0.5f;
                    break;
                case 1: {
                    const float d = std::sqrt(dx * dx + dy * dy);
                    on = d <= radius - 0.5f && d >= radius - 4.0f;
                    break;
                }
                default:
                    on = std::fabs(dx) + std::fabs(dy) <= radius - 0.5f;
                    break;
                }
            }
            if (on)
                Put(atlas, ox + uint32_t(x), oy + uint32_t(y), c);
        }
}

SDemoPicture MapAtlas()
{
    SDemoPicture atlas = Blank(kAtlasEdge, kAtlasEdge);
    const std::vector<SAtlasImage> images = AtlasImages();
    for (size_t i = 0; i < images.size(); ++i)
        DrawAtlasImage(atlas, uint32_t(i % (kAtlasEdge / kCell)) * kCell, uint32_t(i / (kAtlasEdge / kCell)) * kCell,
                       images[i]);
    // The place picture of a location without one: a grey card at the bottom.
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint8_t v = uint8_t(70 + (x / 16 + y / 16) % 2 * 20);
            Put(atlas, x, kAtlasEdge - 128 + y, SColour{v, v, v, 255});
        }
    return atlas;
}

// The minimap's frame: a border around a clear middle, 262 x 188.
SDemoPicture MinimapFrame()
{
    SDemoPicture frame = Blank(264, 188);
    for (uint32_t y = 0; y < frame.height; ++y)
        for (uint32_t x = 0; x < frame.width; ++x) {
            const uint32_t edge = std::min(std::min(x, frame.width - 1 - x), std::min(y, frame.height - 1 - y));
            if (edge < 4)
                Put(frame, x, y, SColour{uint8_t(60 + edge * 20), uint8_t(70 + edge * 20), 60, 255});
        }
    return frame;
}

// Four places side by side, 256 x 128 each: column c, row 0.
SDemoPicture PlacePictures()
{
    SDemoPicture places = Blank(1024, 128);
    const SColour skies[4] = {{120, 160, 210, 255}, {200, 170, 120, 255}, {140, 180, 150, 255}, {170, 150, 190, 255}};
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 1024; ++x) {
            const uint32_t column = x / 256, u = x % 256;
            const uint32_t horizon = 70 + uint32_t(10.0 * std::sin(double(u) * 0.05 + column));
            SColour c = y < horizon ? skies[column] : SColour{90, 100, 60, 255};
            // A house in each picture, placed by the column.
            if (u >= 60 + column * 30 && u < 120 + column * 30 && y >= horizon - 30 && y < horizon)
                c = SColour{150, 130, 110, 255};
            Put(places, x, y, c);
        }
    return places;
}

SToolUIWindowTemplate Element(const char* name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                              int16_t height)
{
    return DemoElement(name, kind, output, 0, 0, x, y, width, height);
}

}  // namespace

// The tutorial level from above, 200 x 200 level units on 256 texels: the
// picture's x runs along the level's z, its y along the level's x, as the
// map's axes do. The level's own plan: the roofed parts' floors, the
// doorways and the walls on the yard's ground.
SDemoPicture TutorialOverview()
{
    constexpr uint32_t kEdge = 256;
    SDemoPicture picture = Blank(kEdge, kEdge);
    const float unitsPerTexel = 200.0f / float(kEdge);
    const ToolTutorialYard::SPlan plan = ToolTutorialYard::Plan();
    const auto inside = [](const ToolTutorialYard::SPlanRect& r, float x, float z) {
        return x >= r.minX && x <= r.maxX && z >= r.minZ && z <= r.maxZ;
    };
    const auto shade = [](const std::array<float, 3>& colour, int32_t grain, float scale) {
        const auto channel = [&](float value) {
            return uint8_t(std::clamp(int32_t(value * scale * 255.0f) + grain, 0, 255));
        };
        return SColour{channel(colour[0]), channel(colour[1]), channel(colour[2]), 255};
    };
    for (uint32_t v = 0; v < kEdge; ++v)
        for (uint32_t u = 0; u < kEdge; ++u) {
            const float z = (float(u) + 0.5f) * unitsPerTexel, x = (float(v) + 0.5f) * unitsPerTexel;
            const int32_t grain = int32_t(Noise(u, v, 11) % 13) - 6;
            SColour c{uint8_t(104 + grain), uint8_t(118 + grain), uint8_t(70 + grain), 255};
            // Later layers lie over earlier ones; the walls, drawn darker
            // than their stone, over everything.
            const std::pair<const std::vector<ToolTutorialYard::SPlanRect>*, float> layers[] = {
                {&plan.floors, 1.0f}, {&plan.doorways, 1.0f}, {&plan.walls, 0.4f}};
            for (const auto& [rects, scale] : layers)
                for (const ToolTutorialYard::SPlanRect& r : *rects)
                    if (inside(r, x, z))
                        c = shade(r.colour, rects == &plan.walls ? 0 : grain, scale);
            Put(picture, u, v, c);
        }
    return picture;
}

void AddStrategicMapTemplates(SToolUITemplateSet& set)
{
    set.textures.push_back({kAtlasTexture, "ui_strategic_map", "ui_strategic_map.dds"});
    set.textures.push_back({kFrameTexture, "ui_minimap_frame", "ui_minimap_frame.dds"});
    set.textures.push_back({kPlacesTexture, "ui_locations_prev_0", "ui_locations_prev_0.dds"});
    const std::vector<SAtlasImage> images = AtlasImages();
    const uint32_t columns = kAtlasEdge / kCell;
    for (size_t i = 0; i < images.size(); ++i) {
        const int16_t x = int16_t((i % columns) * kCell), y = int16_t((i / columns) * kCell);
        set.images.push_back({int32_t(images[i].id), kAtlasTexture, x, y, int16_t(x + images[i].width),
                              int16_t(y + images[i].height)});
    }
    set.images.push_back({int32_t(kNoPictureImage), kAtlasTexture, 0, int16_t(kAtlasEdge - 128), 256,
                          int16_t(kAtlasEdge)});
    set.images.push_back({int32_t(kFrameImage), kFrameTexture, 0, 0, 262, 188});

    SToolUIFontOutput mapObject = DemoFontOutput(kMapObjectOutput, "MapObject", 14);
    mapObject.horizontalAlignment = 2;
    SToolUIFontOutput hudSmall = DemoFontOutput(kHudSmallOutput, "hud_small", 14);
    set.fontOutputs.push_back(mapObject);
    set.fontOutputs.push_back(hudSmall);

    // The location panel, 300 x 300: texts down the left, the picture at
    // the top right with the kind and function icons below it.
    SToolUIGroup group;
    group.id = int32_t(kLocationGroup);
    group.name = "StrategicMapLocation";
    const char* const texts[] = {"MLC_Name", "MLC_Faction", "MLC_Loyalty", "MLC_Income", "MLC_Militia",
                                 "MLC_Def1", "MLC_Def2",    "MLC_Def3",    "MLC_Def4",   "MLC_Def5"};
    for (size_t i = 0; i < std::size(texts); ++i)
        group.windows.push_back(Element(texts[i], 1, kHudSmallOutput, 8, int16_t(8 + 20 * i), 150, 18));
    SToolUIWindowTemplate picture = Element("MLC_Picture", 2, kHudSmallOutput, 164, 8, 128, 64);
    picture.style = 0x4;
    group.windows.push_back(picture);
    group.windows.push_back(Element("MLC_Icon", 2, kHudSmallOutput, 164, 80, 32, 32));
    group.windows.push_back(Element("MLC_Function", 2, kHudSmallOutput, 204, 80, 32, 32));
    SToolUIWindowTemplate description = Element("MLC_Desc", 1, kHudSmallOutput, 8, 212, 284, 80);
    description.style = 0x1;
    group.windows.push_back(description);
    set.groups.push_back(group);
}

bool CheckStrategicMapTemplates(const CUITemplates& set, std::string& why)
{
    std::vector<uint32_t> ids = {kFrameImage, kNoPictureImage};
    for (const SAtlasImage& image : AtlasImages())
        ids.push_back(image.id);
    for (uint32_t id : ids) {
        const auto record = set.images.find(id);
        if (record == set.images.end() || set.textures.count(record->second.textureId) == 0) {
            why = "no image " + std::to_string(id);
            return false;
        }
    }
    if (!CheckDemoGroup(set, kLocationGroup, {}, why))
        return false;
    if (!CheckDemoFontOutputs(set, {"MapObject", "hud_small"}, why))
        return false;
    return true;
}

namespace {

// The top-left w x h of the picture.
SDemoPicture Crop(const SDemoPicture& picture, uint32_t w, uint32_t h)
{
    SDemoPicture out = Blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                out.bgra[(size_t(y) * w + x) * 4 + c] = picture.bgra[(size_t(y) * picture.width + x) * 4 + c];
    return out;
}

struct SMapText {
    const char* table;
    uint32_t id;
    const char* text;
};

// Location names 220 + id, descriptions kLocationDescriptionBase + id (the
// campaign's have ids of their own), the regions 440 + area, the panel's
// words and the map's help texts.
constexpr SMapText kMapTexts[] = {
    {"main", 221, "Home"},
    {"main", 222, "Fort"},
    {"main", 223, "Depot"},
    {"main", 224, "Pump"},
    {"main", 225, "Marsh"},
    {"main", 226, "Mill"},
    {"main", 227, "Camp"},
    {"main", 229, "Yard South"},
    {"main", 230, "Yard North"},
    // The campaign's base and outpost.
    {"main", 220 + uint32_t(Campaign::kBaseLocationId), "Base"},
    {"main", 220 + uint32_t(Campaign::kOutpostLocationId), "Outpost"},
    {"main", 440, "Uncharted"},
    {"main", 441, "Open ground"},
    {"main", 442, "Road"},
    {"main", 443, "Desert"},
    {"main", 444, "Rough ground"},
    {"main", 445, "Rough ground"},
    {"main", 446, "Swamp"},
    {"main", kLocationDescriptionBase + 1, "The mercenaries' base: a farmhouse with a radio mast."},
    {"main", kLocationDescriptionBase + 2, "The army's fort on the road north, walled and well manned."},
    {"main", kLocationDescriptionBase + 3, "A depot of the army, fuel and ammunition behind a fence."},
    {"main", kLocationDescriptionBase + 4, "A pump station in the south-west, lightly guarded."},
    {"main", kLocationDescriptionBase + 5, "A hideout in the marsh, reached only on foot."},
    {"main", kLocationDescriptionBase + 6, "A mill whose farms feed the region."},
    {"main", kLocationDescriptionBase + 9, "The south half of the training yard."},
    {"main", kLocationDescriptionBase + 10, "The north half of the training yard."},
    {"main", Campaign::kBaseDescriptionText, "The squad's base west of the road, where the campaign starts."},
    {"main", Campaign::kOutpostDescriptionText, "The army's outpost on the road, a house behind a fence."},
    {"main", 518, "Soldiers of level"},
    {"main", 519, "Army"},
    {"main", 520, "Neutral"},
    {"help", 56, "Click to take back the last leg of the route"},
    {"help", 95, "Move here"},
    {"help", 96, "Add a leg to here"},
    {"help", 97, "Travel to this place"},
    {"help", 98, "Join this squad"},
    {"help", 99, "Attack this place"},
    {"help", 100, "Attack this group"},
    {"help", 107, "Enemy group"},
};

}  // namespace

const char* StrategicMapText(const std::string& table, uint32_t id)
{
    for (const SMapText& text : kMapTexts)
        if (text.id == id && table == text.table)
            return text.text;
    return nullptr;
}

std::vector<uint32_t> StrategicMapTextIds(const std::string& table)
{
    std::vector<uint32_t> ids;
    for (const SMapText& text : kMapTexts)
        if (table == text.table)
            ids.push_back(text.id);
    return ids;
}

void AddStrategicMapSeedFiles(CDemoSet& set)
{
    const SDemoReader& reader = kDemoTextureReader;
    set.Add("seeds\\wmap_part.dds", DemoDdsBytes(Crop(WorldMapTiles()[5], 128, 128), true, false), reader);
    set.Add("seeds\\ui_strategic_map_part.dds", DemoDdsBytes(Crop(MapAtlas(), 96, 96), false, true), reader);
    set.Add("seeds\\ui_minimap_frame_part.dds", DemoDdsBytes(Crop(MinimapFrame(), 64, 64), false, true), reader);
    set.Add("seeds\\ui_locations_prev_part.dds", DemoDdsBytes(Crop(PlacePictures(), 256, 128), true, false), reader);
}

void AddStrategicMapPictures(CDemoSet& set)
{
    const SDemoReader& reader = kDemoTextureReader;
    const std::vector<SDemoPicture>& tiles = WorldMapTiles();
    for (uint32_t r = 0; r < kTiles; ++r)
        for (uint32_t c = 0; c < kTiles; ++c)
            set.Add("textures\\interface\\wmap" + std::to_string(c) + "_" + std::to_string(r) + ".dds",
                    DemoDdsBytes(tiles[r * kTiles + c], true, false), reader);
    set.Add("textures\\interface\\ui_strategic_map.dds", DemoDdsBytes(MapAtlas(), false, true), reader);
    set.Add("textures\\interface\\ui_minimap_frame.dds", DemoDdsBytes(MinimapFrame(), false, true), reader);
    set.Add("textures\\interface\\ui_locations_prev_0.dds", DemoDdsBytes(PlacePictures(), true, false), reader);
    set.Add("textures\\interface\\map_tutorial_rekindled.dds", DemoDdsBytes(TutorialOverview(), true, false), reader);
}

}  // namespace Tools::Demo
