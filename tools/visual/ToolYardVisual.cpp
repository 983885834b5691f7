/*
 * Assembles a small yard level: each section has its own builder, Level collects the results, and
 * LevelBytes turns them into a stream in either byte order. Day is set 0 and night is set 1, so
 * bit 0 or bit 1 in the masks of lights, decals and fog must agree with the order of the light
 * environments. The height function reaches only the heightfield and the terrain. The water texts
 * and the terrain textures are produced apart from the level and match it by water id and texture
 * name.
 */
#include "tools/visual/ToolYardVisual.h"

#include <algorithm>
#include <cstdint>

namespace ToolYardVisual {

namespace {

void SetColour(float (&colour)[3], float r, float g, float b)
{
    colour[0] = r;
    colour[1] = g;
    colour[2] = b;
}

// Colours 4 to 6, vectors 2 to 6 and the last four texture names keep their empty defaults in both
// sets.
Tools::SLightEnvironmentRecord Environment(uint8_t slot, bool night)
{
    Tools::SLightEnvironmentRecord environment;
    environment.slot = slot;
    // The bitwise or binds tighter than the conditional, so night gets 2 and day gets 3.
    environment.flags = night ? 0x2u : 0x1u | 0x2u;
    SetColour(environment.colours[0], night ? 0.05f : 0.3f, night ? 0.06f : 0.28f, night ? 0.1f : 0.25f);
    SetColour(environment.colours[1], night ? 0.08f : 0.35f, night ? 0.09f : 0.4f, night ? 0.15f : 0.45f);
    SetColour(environment.colours[2], night ? 0.0f : 0.9f, night ? 0.0f : 0.85f, night ? 0.0f : 0.7f);
    SetColour(environment.colours[3], night ? 0.1f : 0.6f, night ? 0.1f : 0.65f, night ? 0.2f : 0.7f);
    SetColour(environment.vectors[0], 0.4f, -0.8f, 0.3f);
    SetColour(environment.vectors[1], night ? 50.0f : 300.0f, night ? 400.0f : 1500.0f, 0.0f);
    environment.textureNames[0] = night ? "sky_night" : "sky_day";
    return environment;
}

// The height range is fixed at -10 to 50, so callers choose only the ground rectangle. The seed
// varies the image, which keeps the maps distinguishable.
Tools::SLightMapRecord LightMap(int32_t id, float x0, float z0, float x1, float z1, uint32_t seed)
{
    Tools::SLightMapRecord map;
    map.id = uint32_t(id);
    map.minimum[0] = x0;
    map.minimum[1] = -10.0f;
    map.minimum[2] = z0;
    map.maximum[0] = x1;
    map.maximum[1] = 50.0f;
    map.maximum[2] = z1;
    // The sides must be whole multiples of 4, as the image is made of 4 x 4 blocks.
    map.image = Tools::LightMapRecordImage(16, 16, seed);
    return map;
}

Tools::SLightSceneRecord LightScene()
{
    Tools::SLightSceneRecord scene;
    scene.environments = {Environment(0, false), Environment(1, true)};

    Tools::SLightParameterRecord flood;
    flood.name = "flood";
    flood.coneFlag = 1;
    flood.setMask = 0x1;
    SetColour(flood.colours[0], 0.9f, 0.9f, 0.8f);
    // The low state is not set and stays black, while the lantern below sets all three states.
    SetColour(flood.colours[1], 0.8f, 0.8f, 0.7f);
    Tools::SLightParameterRecord lantern;
    lantern.name = "lantern";
    lantern.coneFlag = 0;
    lantern.setMask = 0x2;
    SetColour(lantern.colours[0], 1.0f, 0.7f, 0.3f);
    SetColour(lantern.colours[1], 0.9f, 0.6f, 0.25f);
    SetColour(lantern.colours[2], 0.7f, 0.45f, 0.2f);
    scene.parameters = {flood, lantern};

    Tools::SLightInstanceRecord floodlight;
    // This is a position in the parameter list above: 0 is the flood, 1 the lantern. Reordering
    // that list would give the lights each other's settings.
    floodlight.parameter = 0;
    floodlight.name = kDayLight;
    floodlight.translation[0] = 150.0f;
    floodlight.translation[1] = 40.0f;
    floodlight.translation[2] = 150.0f;
    floodlight.range = 80.0f;
    Tools::SLightInstanceRecord porch;
    porch.parameter = 1;
    porch.name = kPorchLight;
    porch.translation[0] = 84.0f;
    porch.translation[1] = 12.0f;
    porch.translation[2] = 50.0f;
    porch.range = 40.0f;
    porch.timeOffset = 0.25f;
    // Copied once the porch is complete, so the lamp shares parameter 1, the falloff and the time
    // offset of 0.25.
    Tools::SLightInstanceRecord lamp = porch;
    lamp.name = kYardLight;
    lamp.translation[0] = 120.0f;
    lamp.translation[1] = 8.0f;
    lamp.translation[2] = 110.0f;
    lamp.range = 30.0f;
    scene.instances = {floodlight, porch, lamp};

    Tools::SLightMapBlockRecord day;
    day.tag = 0;
    day.entries = {LightMap(kDayLightMap, 0.0f, 0.0f, kSize, kSize, 3)};
    Tools::SLightMapBlockRecord night;
    night.tag = 1;
    // The two night maps meet at x 100 and together cover the same ground as the single day map.
    night.entries = {LightMap(kNightLightMaps[0], 0.0f, 0.0f, 100.0f, kSize, 5),
                     LightMap(kNightLightMaps[1], 100.0f, 0.0f, kSize, kSize, 8)};
    // Blocks pair with environments by position, so day must stay first.
    scene.blocks = {day, night};
    return scene;
}

Tools::SWaterSceneRecord WaterScene()
{
    Tools::SWaterSceneRecord scene;
    Tools::SWaterInstanceRecord pool;
    pool.instanceId = kPoolId;
    pool.waterId = kPoolWater;
    pool.cellsX = 4;
    pool.cellsZ = 4;
    pool.cellSize = 5.0f;
    // x 150..170, z 40..60, just above the ground.
    pool.node.translation[0] = 150.0f;
    pool.node.translation[1] = 0.5f;
    pool.node.translation[2] = 60.0f;
    // Relative to the translation, minimum corner first: x 150 + 0 to 20, z 60 - 20 to 0, and y
    // from -0.5 to 1.5. The 20 is 4 cells of 5, so a change of cell count or size must be carried
    // over here.
    const float bounds[6] = {0.0f, -1.0f, -20.0f, 20.0f, 1.0f, 0.0f};
    std::copy(bounds, bounds + 6, pool.node.bounds);
    pool.water.integer0 = pool.water.integer1 = UINT32_MAX;
    scene.instances.push_back(pool);
    return scene;
}

SToolAmbientSection AmbientSounds()
{
    SToolAmbientSection section;
    SToolAmbientTemplate wind;
    wind.name = "yard_wind";
    wind.radius = 40.0f;
    SToolAmbientChannel channel;
    channel.minPause = 2.0f;
    channel.maxPause = 5.0f;
    channel.entries = {{1.0f, "sounds\\wind.wav"}};
    wind.channels = {channel};
    section.templates = {wind};
    // The third value must match the template's name, which is how the instance refers to it.
    section.instances = {{kAmbientId, "yard_ambience", "yard_wind", 100.0f, 5.0f, 100.0f, 1.0f}};
    return section;
}

}  // namespace

Tools::STerrainGrid TerrainGrid(const std::function<float(float, float)>& heightAt)
{
    Tools::STerrainGrid grid;
    grid.columns = 2;
    grid.rows = 2;
    grid.cellsX = kPatchCells;
    grid.cellsZ = kPatchCells;
    grid.cellSize = kCellSize;
    grid.heightScale = kHeightScale;
    grid.heightAt = heightAt;
    grid.firstId = kFirstPatchId;
    // Slots 0 and 1 stand for the grass and gravel patterns that Terrain defines, and slots 2 and
    // 3 repeat them.
    grid.patterns[0] = 0;
    grid.patterns[1] = 1;
    grid.patterns[2] = 0;
    grid.patterns[3] = 1;
    return grid;
}

namespace {

// Builds the ground section: patterns and textures, one mask, the patches from the shared grid,
// and a day and a night decal.
Tools::STerrainSection Terrain(const std::function<float(float, float)>& heightAt)
{
    Tools::STerrainSection section;
    // Grass everywhere but the gravel round the house.
    section.patterns = {{0, 2, 0, 0.0f, 1.0f, 1.0f, "ground"}, {1, 2, 0, 0.3f, 2.0f, 2.0f, "gravel"}};
    section.textures = {{true, "yard_grass"}, {true, "yard_gravel"}, {true, "yard_flat"}};
    section.maskImages = {Tools::TerrainMaskImage(4, 4, 5)};
    section.maskEntries = {{0, {1.0f, 1.0f, 0.0f, 0.0f}, 0, 0}};
    section.lightMaps.version = 4;
    section.lightMaps.sets = {{}};

    Tools::STerrainGrid grid = TerrainGrid(heightAt);
    grid.slotOf = [](uint32_t column, uint32_t row, uint32_t cx, uint32_t cy) {
        // Gravel lies only in the first patch, on cells 3 to 16 along both axes, a square of 14 x
        // 14 cells. Without the column and row tests it would appear in all four patches.
        const bool house = column == 0 && row == 0 && cx >= 3 && cx < 17 && cy >= 3 && cy < 17;
        return uint8_t(house ? 1 : 0);
    };
    section.patches = Tools::TerrainPatchGrid(grid);

    section.decals.textures = {{1, "yard_marks", "yard_flat"}};
    Tools::STerrainDecalTemplate marks;
    marks.id = 1;
    // The decals name template 1 and the template names texture 1, so these ids must change
    // together.
    marks.textureId = 1;
    marks.width = 6.0f;
    marks.depth = 12.0f;
    section.decals.templates = {marks};
    Tools::STerrainDecal day;
    day.templateId = 1;
    day.variantMask = 0x1;
    day.id = kDayDecalId;
    day.positionX = 110.0f;
    day.positionZ = 130.0f;
    // The copy keeps template 1; mask, id, angle and position are replaced, so each set shows its
    // own mark in another place.
    Tools::STerrainDecal night = day;
    night.variantMask = 0x2;
    night.id = kNightDecalId;
    night.angle = 0.7f;
    night.positionX = 60.0f;
    night.positionZ = 120.0f;
    section.decals.decals = {day, night};
    return section;
}

Tools::SVolumeFXSceneRecord VolumeFog()
{
    Tools::SVolumeFXSceneRecord scene;
    Tools::SVolumeFXTemplateRecord haze;
    haze.name = kDayFog;
    haze.materialType = 0x5646;
    haze.shape = 1;
    haze.sliceCount = 1;
    haze.variantMask = 0x1;
    haze.vectors = {{0.7f, 0.7f, 0.75f}};
    // Fog boxes: {"Distance", "Scale"}. Inside the box the fog's share is
    // (scale + distance) / scale, fading out over the scale beyond it; a
    // distance below zero keeps a light haze, not a wall: a quarter here.
    haze.floats = {-45.0f, 60.0f};
    // Copying keeps the material type, shape and slice count. By the formula above, the haze gives
    // (60 - 45) / 60 = 0.25 and the mist (40 - 24) / 40 = 0.4.
    Tools::SVolumeFXTemplateRecord mist = haze;
    mist.name = kNightFog;
    mist.variantMask = 0x2;
    mist.vectors = {{0.2f, 0.25f, 0.35f}};
    // Thicker over the pool, four tenths.
    mist.floats = {-24.0f, 40.0f};
    scene.templates = {haze, mist};

    Tools::SVolumeFXInstanceRecord hazeInstance;
    hazeInstance.templateName = kDayFog;
    hazeInstance.id = kDayFogId;
    hazeInstance.name = "yard haze";
    // The other two translations stay 0, so the haze covers the whole yard from y -5 to 15.
    hazeInstance.translation[1] = -5.0f;
    hazeInstance.size[0] = kSize;
    hazeInstance.size[1] = 20.0f;
    hazeInstance.size[2] = kSize;
    Tools::SVolumeFXInstanceRecord mistInstance = hazeInstance;
    mistInstance.templateName = kNightFog;
    mistInstance.id = kNightFogId;
    mistInstance.name = "pool mist";
    // The box runs over x 140 to 180 and z 30 to 70, ten units past the pool on each side, and
    // from y -2 to 6. Moving the pool means moving this too.
    mistInstance.translation[0] = 140.0f;
    mistInstance.translation[1] = -2.0f;
    mistInstance.translation[2] = 30.0f;
    mistInstance.size[0] = 40.0f;
    mistInstance.size[1] = 8.0f;
    mistInstance.size[2] = 40.0f;
    scene.instances = {hazeInstance, mistInstance};
    return scene;
}

// Groups list entities and terrain patches by id. The house walls and the roof are separate
// groups, so the roof can be addressed alone, and the roof has no patch of its own.
Tools::SGroupsSection Groups()
{
    Tools::SGroupsSection section;
    section.version = 3;
    Tools::SGroupWriteRecord house;
    house.name = kHouseGroup;
    house.entityIds = {kHouseWallsId};
    house.patchIds = {kHousePatchId};
    Tools::SGroupWriteRecord roof;
    roof.name = kRoofGroup;
    roof.entityIds = {kHouseRoofId};
    Tools::SGroupWriteRecord props;
    props.value = 7;
    props.name = kPropsGroup;
    props.entityIds = {kPlatformId};
    props.patchIds = {kPropsPatchId};
    // The list order, with the props between house and roof, is the order in the section, not the
    // order of the code above.
    section.groups = {house, props, roof};
    return section;
}

}  // namespace

Tools::SLevelVisualRecord Level()
{
    // The yard is flat.
    return Level([](float, float) { return 0.0f; });
}

Tools::SLevelVisualRecord Level(const std::function<float(float, float)>& heightAt)
{
    Tools::SLevelVisualRecord level;
    // The terrain below takes the same height function and the same yard size; with different ones
    // the heightfield and the visible ground would part.
    level.heightfield =
        Tools::HeightfieldGrid(kHeightfieldWidth, kHeightfieldRows, 0.0f, 0.0f, kSize, kSize, heightAt);
    level.lightScene = LightScene();
    level.waterScene = WaterScene();
    level.ambientSounds = AmbientSounds();
    level.terrain = Terrain(heightAt);
    level.volumeFog = VolumeFog();
    level.groups = Groups();
    return level;
}

std::vector<uint8_t> LevelBytes(bool swap)
{
    return Tools::LevelStreamBytes(kLevelVersion, Level(), {}, swap);
}

// The two waves share wavelength, direction and speed, with amplitudes 0.2 and -0.2, so their sum
// is zero at any time although both Wave lines are written.
std::string PoolTemplateText()
{
    Tools::SWaterTemplateText text;
    text.colours = {{0.08f, 0.18f, 0.2f, 0.3f}, {0.2f, 0.4f, 0.38f, 0.7f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    // Calm: two waves that cancel.
    text.waves = {{0.2f, 10.0f, 0.0f, 1.0f}, {-0.2f, 10.0f, 0.0f, 1.0f}};
    text.fadeDeep = 10.0f;
    return Tools::WaterTemplateText(text);
}

std::string WaterListText()
{
    // The id is the one the pool instance carries, and the template text has to be stored under
    // this file name to be found.
    return Tools::WaterListText({{kPoolWater, "Pool", "pool.txt"}});
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> TerrainTextures()
{
    // One colour each (bytes blue, green, red, alpha), so that the frames
    // are smooth; the flat normal points straight up.
    auto solid = [](uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
        // Borrows a complete 4 x 4 image for its header; the pattern in it is overwritten.
        std::vector<uint8_t> image = Tools::TerrainMaskImage(4, 4, 1);
        // Starts 64 bytes before the end, 16 pixels of 4 bytes, so the header's length need not be
        // known. This relies on the pixels being the last data in the image.
        for (size_t i = image.size() - 4 * 4 * 4; i < image.size(); i += 4) {
            image[i + 0] = b;
            image[i + 1] = g;
            image[i + 2] = r;
            image[i + 3] = a;
        }
        return image;
    };
    // These are the names used in Terrain's texture lists with ".dds" added, so a rename has to be
    // made in both places.
    return {{"yard_grass.dds", solid(60, 140, 90, 255)},
            {"yard_gravel.dds", solid(120, 130, 150, 255)},
            {"yard_flat.dds", solid(128, 128, 128, 128)},
            {"yard_marks.dds", solid(40, 50, 70, 200)}};
}

}  // namespace ToolYardVisual
