/*
 * Turns the known locations and squads of the world into marker buttons and dotted routes on the
 * satellite view, and fills the panel that describes one location. Rebuild walks the world and
 * hands each visible object a pooled window, SetLocation or SetSquad copies what has to be shown,
 * Layout turns map positions into screen rectangles, and Draw paints from those copies. Rebuild
 * therefore has to come before Layout, and Layout before Draw. Windows are reused from one rebuild
 * to the next, so lookups, formatted numbers and text widths are cached in them and redone only
 * when their inputs change.
 */
#include "interface/StrategicMapObjects.h"

#include "base/BaseFormat.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/StrategicMapSatellite.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UIText.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Client::Interface {

namespace {

// Columns are friendly, friendly selected, hostile, hostile selected, so the column is 2 * hostile
// + selected. Rows serve three uses: 0 to 2 are marker shapes (city, squad, other location), 3 and
// 4 the two number badges, and 5 upward the rings of squads whose state is not 0.
constexpr uint32_t kMarkerImages[CStrategicMapObjectWindow::kRows][4] = {
    {221, 289, 287, 290}, {223, 224, 291, 292}, {225, 226, 293, 294}, {227, 228, 295, 296}, {229, 230, 229, 296},
    {235, 236, 301, 302}, {233, 234, 299, 300}, {231, 232, 297, 298}, {235, 236, 301, 302}};
// One row per location function, with the same four columns as the marker table. FunctionImageId
// does the indexing and its range check.
constexpr uint32_t kFunctionImages[CStrategicMapObjectWindow::kFunctions][4] = {
    {237, 238, 303, 304}, {239, 240, 305, 306}, {241, 242, 307, 308}, {243, 244, 309, 310}, {245, 246, 311, 312},
    {247, 248, 313, 314}, {249, 250, 315, 316}, {251, 252, 317, 318}, {253, 254, 319, 320}, {255, 256, 321, 322},
    {257, 258, 323, 324}, {259, 260, 325, 348}, {261, 262, 326, 327}, {263, 264, 328, 329}, {266, 267, 330, 331},
    {268, 269, 332, 333}, {270, 271, 334, 335}, {440, 441, 444, 445}, {442, 443, 446, 447}, {237, 238, 303, 304},
    {241, 242, 307, 308}};
constexpr uint32_t kBadgeRow = 3;
constexpr uint32_t kLocationNameText = 220;
constexpr uint32_t kFriendlyTravelText = 97, kHostileTravelText = 99, kJoinText = 98, kMoveText = 95,
                   kAttackText = 100, kEnemySquadText = 107, kRouteText = 56;
// In units of the world's game time. A marker fades in over this span after its first sighting,
// and a squad out of sight fades away over the same span.
constexpr float kFadeTime = 150.0f;
// Stands for no object: a freed marker carries this kind, and Rebuild starts from it when nothing
// was selected.
constexpr int32_t kNoKind = 5;
const SUIColorRecord kMarkerColour(0, 0xFFA0A0A0u, 0xFFA0A0A0u);
constexpr uint32_t kHoverColour = 10, kDisabledColour = 11;
// This is 2 to the power of -23. PlaceDots divides by the length of a segment, so segments no
// longer than this are skipped.
constexpr float kTinyLength = 1.0f / 8388608.0f;

// Text in the font output's colour and effect, each line centred on the
// x, the lines stacked upward from the bottom y; the output is left as it was.
// A one-line text's width, when known, spares measuring it again.
void OutputCentredLines(CUIFontOutput* font, const std::u16string& text, int32_t centreX, int32_t bottom,
                        const SUIColorRecord& colour, uint32_t effect, uint32_t effectColour, uint8_t layer,
                        int32_t knownWidth = -1)
{
    if (font == nullptr || text.empty())
        return;
    // The font output is shared by other text, so the four settings changed here are saved first
    // and put back at the end. An early return added between the two would leak this colour and
    // effect into whatever is drawn next.
    const SUIColorRecord savedColour = font->colors[0];
    const uint32_t savedEffect = font->effect;
    const SUIColorRecord savedEffectColour = font->effectColor;
    const uint8_t savedLayer = font->layerOffset;
    font->colors[0] = colour;
    font->effect = effect;
    font->effectColor = SUIColorRecord(effectColour);
    font->layerOffset = layer;
    const size_t lines = size_t(std::count(text.begin(), text.end(), u'\n')) + 1;
    // Moves up by the height of the whole block so that its last line ends at the bottom y. With
    // bottom 100, line height 12 and two lines, the lines start at 76 and 88.
    int32_t y = bottom - int32_t(lines) * font->lineHeight;
    if (lines == 1) {
        // The usual one line goes out as it is, without a copy.
        const int32_t width = knownWidth >= 0 ? knownWidth : font->GetLineWidth(text);
        font->OutputText(SUIPoint{int16_t(centreX - width / 2), int16_t(y)}, text);
    } else {
        // Kept between calls: a line as long as one before allocates nothing.
        static std::u16string line;
        // The test is <= so that a text ending in a line break still gets its last, empty line,
        // which the count above includes too. After the final line start becomes size + 1, which
        // ends the loop.
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find(u'\n', start);
            if (end == std::u16string::npos)
                end = text.size();
            line.assign(text, start, end - start);
            font->OutputText(SUIPoint{int16_t(centreX - font->GetLineWidth(line) / 2), int16_t(y)}, line);
            y += font->lineHeight;
            start = end + 1;
        }
    }
    font->colors[0] = savedColour;
    font->effect = savedEffect;
    font->effectColor = savedEffectColour;
    font->layerOffset = savedLayer;
}

// Draws the image unscaled around a centre point. The crop is taken off the right and bottom of
// the source before the size is worked out, so the smaller picture stays centred: 40 wide with
// crop 8 at cx 100 covers 84 to 116. An image without a texture is skipped, so callers may pass
// the result of a failed lookup.
void DrawCentred(CUIDisplay& display, const SUITemplateImage& image, int32_t cx, int32_t cy, int32_t crop,
                 const SUIColorRecord& colour, int32_t layer)
{
    if (image.texture == nullptr)
        return;
    SUIRect source = image.rect;
    source.right = int16_t(source.right - crop);
    source.bottom = int16_t(source.bottom - crop);
    const int32_t w = source.right - source.left, h = source.bottom - source.top;
    // The right edge is the left edge plus w, not cx + w / 2, so odd sizes lose no pixel: w 33 at
    // cx 100 gives 84 to 117.
    const SUIRect screen{int16_t(cx - w / 2), int16_t(cy - h / 2), int16_t(cx - w / 2 + w), int16_t(cy - h / 2 + h)};
    display.AddQuad(screen, image.texture, source, colour, true, layer);
}

// Compares exactly, without a tolerance, because it only decides whether cached dots still belong
// to the same route. Different lengths count as different.
bool SamePoints(const std::vector<CMatVector2>& a, const std::vector<CMatVector2>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CMatVector2& p, const CMatVector2& q) { return p.x == q.x && p.y == q.y; });
}

// The table's own text: assigning it to a string that held one as long
// before allocates nothing.
const std::u16string& MapText(const CDesktop& desktop, uint32_t context, uint32_t id)
{
    static const std::u16string empty;
    const int32_t table = desktop.GetTextContextId(context);
    const CUIText* text = table >= 0 ? desktop.FindText(uint32_t(table)) : nullptr;
    return text != nullptr ? text->GetText(id) : empty;
}

CUIFontOutput* MapObjectFont(const CDesktop& desktop)
{
    return desktop.GetFontOutput("MapObject");
}

}  // namespace

// Returns an image with no texture when the template set or the id is missing. Callers test the
// texture and not the id.
SUITemplateImage MapTemplateImage(const CDesktop& desktop, uint32_t id)
{
    const CUITemplates* templates = desktop.GetTemplates();
    const SUITemplateImage* image = templates != nullptr ? templates->FindImage(id) : nullptr;
    return image != nullptr ? *image : SUITemplateImage{};
}

// Decides friendly or hostile for pictures, colours and tool tips alike. Owner 0 is treated more
// narrowly elsewhere: only its locations show income and militia in the panel, and only its squads
// show their own name as the tool tip.
bool IsFriendlyFaction(int32_t faction)
{
    return faction == 0 || faction == 1 || faction == 5;
}

// --- markers -----------------------------------------------------------------------

CStrategicMapObjectWindow::CStrategicMapObjectWindow(const SUIRect& rect, CDesktop& desktop, int32_t index,
                                                     int32_t baseLayer)
    : CUIWindowButtonElement(rect, MapObjectFont(desktop), kCommand),
      desktop(desktop),
      initialPosition{rect.left, rect.top},
      baseLayer(baseLayer)
{
    flags |= WF_SECONDARY_ENABLED;
    imageColor = kMarkerColour;
    parameter = uint32_t(index);
    layer = uint8_t(baseLayer);
}

// A function outside the table falls back to row 0, and any variant other than 0 means hostile.
// Function 2, variant 1, selected gives row 2, column 3, which is image 308.
uint32_t CStrategicMapObjectWindow::FunctionImageId(int32_t function, int32_t variant, bool selectedImage)
{
    const uint32_t row = function >= 0 && function < int32_t(kFunctions) ? uint32_t(function) : 0u;
    return kFunctionImages[row][2 * (variant != 0 ? 1 : 0) + (selectedImage ? 1 : 0)];
}

// Copies everything Draw needs, so drawing never goes back to the squad. The base layer + 3 puts
// squads above locations, which use + 1. The tool tip set here is a default that Rebuild replaces
// while a player squad is selected.
void CStrategicMapObjectWindow::SetSquad(const Logic::Kv::CWorldObjectSquad& squad)
{
    layer = uint8_t(baseLayer + 3);
    small = 0;
    objectKind = squad.GetKind();
    marker = kSquad;
    hostile = IsFriendlyFaction(squad.GetOwner()) ? 0 : 1;
    objectId = squad.GetId();
    // A count of -1 means no badge, so a squad shows only its member number.
    SetCounts(squad.GetMemberCount(), -1);
    shape = 1;
    // The icons and the squad's name are worked out again only for another
    // squad: a rebuild of the same world allocates nothing.
    if (cachedSquadId != objectId || cachedHostile != hostile) {
        const SInterfaceIcon normal = GetWorldMapIcon(desktop, objectId, hostile == 0, false);
        const SInterfaceIcon marked = GetWorldMapIcon(desktop, objectId, hostile == 0, true);
        squadIcon = SUITemplateImage{normal.texture, normal.rect};
        squadSelectedIcon = SUITemplateImage{marked.texture, marked.rect};
        squadName = desktop.FormatSquadName(objectId);
        cachedSquadId = objectId;
        cachedHostile = hostile;
    }
    icon = squadIcon;
    selectedIcon = squadSelectedIcon;
    // State 0 has no ring; state 1 maps to row 5 of the marker table, state 2 to row 6 and so on.
    // Draw leaves out a ring whose row is past the table.
    ring = squad.GetState() == 0 ? kNone : squad.GetState() + 4;
    mapPosition = squad.GetPosition();
    label.clear();
    if (squad.GetOwner() != 0)
        toolTip = MapText(desktop, CDesktop::kHelpText, kEnemySquadText);
    else
        toolTip = squadName;
}

// Fills the marker from a location: cities get shape 0 at full size, the rest shape 2 at the small
// size. The first number is the garrison, shown as 0 when there is none, and the second the free
// militia slots.
void CStrategicMapObjectWindow::SetLocation(const Logic::Kv::CWorldObjectLocation& location)
{
    layer = uint8_t(baseLayer + 1);
    marker = kLocation;
    objectKind = location.GetKind();
    ring = kNone;
    small = location.IsCity() ? 0 : 1;
    hostile = IsFriendlyFaction(location.GetOwner()) ? 0 : 1;
    objectId = location.GetId();
    const Logic::Kv::CWorldObjectNPCSquad* garrison = location.GetStationedSquad();
    SetCounts(garrison != nullptr ? garrison->GetMemberCount() : 0, location.GetFreeMilitiaSlots());
    shape = location.IsCity() ? 0 : 2;
    // The function's pictures are looked up again only for another function
    // or side: a rebuild of the same world does not search the set per marker.
    const CUITemplates* templates = desktop.GetTemplates();
    // The template set is part of the key as well, so exchanging the set refreshes the pictures
    // even though the location stayed the same.
    if (iconTemplates != templates || iconFunction != location.GetFunction() || iconHostile != hostile) {
        locationIcon = MapTemplateImage(desktop, FunctionImageId(location.GetFunction(), hostile, false));
        locationSelectedIcon = MapTemplateImage(desktop, FunctionImageId(location.GetFunction(), hostile, true));
        iconTemplates = templates;
        iconFunction = location.GetFunction();
        iconHostile = hostile;
    }
    icon = locationIcon;
    selectedIcon = locationSelectedIcon;
    mapPosition = location.GetPosition();
    label = MapText(desktop, CDesktop::kMainText, uint32_t(kLocationNameText + objectId));
    toolTip = label;
}

// Formats a number only when it differs from the one last formatted. Setting the width to -1 tells
// Draw to measure the new text, which cannot be done here because the width depends on the font
// output in use then.
void CStrategicMapObjectWindow::SetCounts(int32_t first, int32_t second)
{
    counts[0] = first;
    counts[1] = second;
    for (uint32_t i = 0; i < 2; ++i)
        if (counts[i] != formattedCounts[i]) {
            countTexts[i] = BaseFormat(std::u16string_view(u"%d"), counts[i]);
            formattedCounts[i] = counts[i];
            countWidths[i] = -1;
        }
}

// Looks up the pictures for the normal and the selected state together, so a change of selection
// needs no new search and is not part of the key. Draw calls this first, since shape, ring and
// side may have changed in a rebuild.
void CStrategicMapObjectWindow::ResolvePictures()
{
    const CUITemplates* templates = desktop.GetTemplates();
    if (pictures.templates == templates && pictures.shape == shape && pictures.ring == ring &&
        pictures.hostile == hostile)
        return;
    for (uint32_t sel = 0; sel < 2; ++sel) {
        // A hostile marker uses columns 2 and 3, a friendly one 0 and 1, with the selected picture
        // second in each pair.
        const uint32_t column = 2 * uint32_t(hostile) + sel;
        pictures.shapes[sel] = shape != kNone && uint32_t(shape) < kRows
                                   ? MapTemplateImage(desktop, kMarkerImages[shape][column])
                                   : SUITemplateImage{};
        pictures.rings[sel] = ring != kNone && uint32_t(ring) < kRows
                                  ? MapTemplateImage(desktop, kMarkerImages[ring][column])
                                  : SUITemplateImage{};
        for (uint32_t i = 0; i < 2; ++i)
            pictures.badges[sel][i] = MapTemplateImage(desktop, kMarkerImages[kBadgeRow + i][column]);
    }
    pictures.labelColour = templates != nullptr ? templates->GetColor(hostile == 1 ? 19 : 17) : SUIColorRecord();
    pictures.templates = templates;
    pictures.shape = shape;
    pictures.ring = ring;
    pictures.hostile = hostile;
}

void CStrategicMapObjectWindow::DrawImage(CUIDisplay& display, const SUITemplateImage& image, int32_t cx, int32_t cy,
                                          int32_t crop, const SUIColorRecord& colour, int32_t layerOffset)
{
    DrawCentred(display, image, cx, cy, crop, colour, layerOffset);
}

// Paints shape, icon, ring, name and number badges in that order from the cached copies. A free
// marker is skipped, since its other fields may still describe the object it last showed.
void CStrategicMapObjectWindow::Draw(CUIDisplay& display)
{
    if (marker == kFree || fontOutput == nullptr)
        return;
    ResolvePictures();
    const uint32_t sel = (flags & WF_SELECTED) ? 1 : 0;
    const int32_t imageLayer = layer + 1;
    SUIColorRecord colour = imageColor;
    SUIPoint shift{0, 0};
    // Only one state takes effect, with disabled before pressed before hover. A pressed button
    // therefore moves by the press shift but keeps its normal colour.
    if (flags & WF_DISABLED) {
        colour = fontOutput->GetColor(kDisabledColour);
    } else if (flags & WF_PRESSED) {
        shift = fontOutput->pressShift;
    } else if (flags & WF_MOUSE_OVER) {
        shift = fontOutput->hoverShift;
        colour = fontOutput->GetColor(kHoverColour);
    }
    const int32_t cx = (rect.left + rect.right) / 2 + shift.x, cy = (rect.top + rect.bottom) / 2 + shift.y;
    if (shape != kNone && uint32_t(shape) < kRows)
        DrawImage(display, pictures.shapes[sel], cx, cy, small ? 8 : 0, colour, imageLayer);
    const bool ringDrawn = ring != kNone && uint32_t(ring) < kRows;
    // With a ring the icon moves up 8 pixels and the ring down 8, so the two sit one above the
    // other; without one the icon stays in the middle.
    DrawImage(display, sel ? selectedIcon : icon, cx, cy - (ringDrawn ? 8 : 0), 0, colour, imageLayer);
    if (ringDrawn)
        DrawImage(display, pictures.rings[sel], cx, cy + 8, 0, colour, imageLayer);

    if (!label.empty() && pictures.templates != nullptr) {
        // Measured again only when the name or the font output changed.
        if (measuredFont != fontOutput || measuredLabel != label) {
            measuredLabel = label;
            measuredFont = fontOutput;
            labelWidth = label.find(u'\n') == std::u16string::npos ? fontOutput->GetLineWidth(label) : -1;
        }
        // Uses the plain rectangle and not cx and cy, so the name stays still while the picture
        // moves on hover or press.
        OutputCentredLines(fontOutput, label, (rect.left + rect.right) / 2, rect.bottom + 16, pictures.labelColour,
                           CUIFontOutputBase::kEffectOutline, 0xE6000000u, layer, labelWidth);
    }

    // Badges run from the right edge to the left. On a full-size marker spanning 84 to 116 without
    // a shift, the first starts at x 108 and the second 35 further left, at 73; small markers use
    // a step of 27.
    int32_t x = rect.right - 8 + shift.x;
    const int32_t y = rect.top - 8 + shift.y - (small ? 3 : 0);
    const SUIColorRecord* number = nullptr;
    // The numbers are measured again only for another font output or number.
    if (countFont != fontOutput) {
        countFont = fontOutput;
        countWidths[0] = countWidths[1] = -1;
    }
    for (uint32_t i = 0; i < 2; ++i) {
        // A hidden number is passed over before x moves, so the next badge takes its place and
        // leaves no gap.
        if (counts[i] == -1)
            continue;
        const SUITemplateImage& badge = pictures.badges[sel][i];
        if (badge.texture != nullptr) {
            const int32_t w = badge.rect.right - badge.rect.left, h = badge.rect.bottom - badge.rect.top;
            display.AddQuad(SUIRect{int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + h)}, badge.texture, badge.rect,
                            colour, true, imageLayer);
            if (number == nullptr)
                number = &fontOutput->GetColor((flags & WF_DISABLED) ? 3 : 1);
            if (countWidths[i] < 0)
                countWidths[i] = fontOutput->GetLineWidth(countTexts[i]);
            OutputCentredLines(fontOutput, countTexts[i], x + w / 2, y + h - 8, *number,
                               CUIFontOutputBase::kEffectNone, 0, uint8_t(imageLayer + 1), countWidths[i]);
        }
        x -= small ? 27 : 35;
    }
}

// --- route previews ----------------------------------------------------------------

CStrategicMapPathPreview::CStrategicMapPathPreview(CDesktop& desktop, SUIPoint position, int32_t baseLayer)
    : CUIWindowButtonElement(SUIRect{position.x, position.y, position.x, position.y}, MapObjectFont(desktop),
                             kCommand),
      desktop(desktop),
      initialPosition(position),
      baseLayer(baseLayer)
{
    toolTip = desktop.GetText(CDesktop::kHelpText, kRouteText);
    layer = uint8_t(baseLayer + 5);
    Reset();
}

// Returns the preview to its unused state but keeps the placed dots and the values they were
// worked out for. Rebuild resets every preview, so a squad whose route did not change can reuse
// those dots in the next Layout.
void CStrategicMapPathPreview::Reset()
{
    imageColor = kMarkerColour;
    flags &= ~WF_SELECTED;
    parameter = uint32_t(-1);
    points.clear();
    dots.clear();
}

// Shows a route that belongs to no squad: the parameter stays -1 and the line is drawn in the
// hover colour at half opacity. The first point given is where the dots begin. An empty route
// leaves the preview unused.
void CStrategicMapPathPreview::SetRoute(const std::vector<CMatVector2>& route)
{
    Reset();
    if (route.empty())
        return;
    points = route;
    if (fontOutput != nullptr) {
        imageColor = fontOutput->GetColor(kHoverColour);
        imageColor.ScaleAlpha(0.5f);
    }
}

// Stores the route backwards, from its destination to the squad, so the first dot always lies on
// the destination, where Layout and Draw put the end marker. Legs {a, b} and {c, d} with the squad
// at s become d, c, b, a, s.
void CStrategicMapPathPreview::SetSquadRoute(const Logic::Kv::CWorldObjectSquad& squad)
{
    Reset();
    if (squad.GetRoute().empty())
        return;
    // The command parameter is the squad's id here, not a window index as it is for markers.
    parameter = uint32_t(squad.GetId());
    const Logic::Kv::CWorldObjectSquad::Route& route = squad.GetRoute();
    for (auto leg = route.rbegin(); leg != route.rend(); ++leg)
        points.insert(points.end(), leg->rbegin(), leg->rend());
    points.push_back(squad.GetPosition());
}

// Spreads dots along the route at an even spacing s, measured through the corners. The points must
// not be empty and s must be above 0, both of which Layout checks before calling. Each dot also
// records whether a hostile presence is near it.
void CStrategicMapPathPreview::PlaceDots(const CStrategicMapSatellite& view, float s)
{
    dotPlaces.clear();
    Logic::Kv::CWorld* world = view.GetWorld();
    // The part of a spacing already covered since the last dot. Starting at 1 puts the first dot
    // exactly on the first point.
    float carry = 1.0f;
    CMatVector2 p = points.front();
    for (size_t i = 1; i < points.size(); ++i) {
        const CMatVector2 q = points[i];
        const float ex = q.x - p.x, ey = q.y - p.y;
        const float d = std::sqrt(ex * ex + ey * ey);
        // Written as a negated comparison so that a length that is not a number is skipped too.
        // The point p stays where it was, so the next segment is measured from it.
        if (!(d > kTinyLength))
            continue;
        // With s 10 and carry 1, a segment of 25 gives 3.5 steps: dots at 0, 10 and 20, and carry
        // 0.5. A following segment of 12 gives 1.7 steps and one dot 5 along it, again 10 after
        // the last dot.
        const float steps = (d + carry * s) / s;
        const int32_t n = int32_t(steps);
        const float ux = ex / d, uy = ey / d;
        for (int32_t k = 0; k < n; ++k) {
            const float along = s * (1.0f - carry) + float(k) * s;
            const CMatVector2 at(p.x + ux * along, p.y + uy * along);
            const bool hostile = world != nullptr && world->IsHostilePresenceNear(at);
            dotPlaces.push_back(SDotPlace{at, uint8_t(hostile ? 1 : 0)});
        }
        carry = steps - float(n);
        p = q;
    }
}

// Works in two stages: dots are placed on the map only when needed, then projected to the screen
// on every call. Scrolling therefore costs only the projection, while a new zoom changes the
// spacing and places them again.
void CStrategicMapPathPreview::Layout(const CStrategicMapSatellite& view)
{
    dots.clear();
    const SUITemplateImage dot = MapTemplateImage(desktop, kDotImage);
    // The spacing is 2.7 dot widths divided by the zoom: a dot 8 wide at zoom 2 gives 10.8 map
    // units. Without a dot image it is 0, which leaves the preview without dots.
    const float s = dot.texture != nullptr ? 2.7f / view.zoom * float(dot.rect.right - dot.rect.left) : 0.0f;
    if (!points.empty() && s > 0.0f) {
        // The dots' map places and sides are worked out again only when the
        // route, the spacing or the world's time changed.
        const Logic::Kv::CWorld* world = view.GetWorld();
        // The time is part of the key because the hostile flag of each dot depends on where others
        // are in the world, which can change while the route stays the same.
        const uint32_t time = world != nullptr ? world->GetGameTime() : 0;
        if (!SamePoints(placedPoints, points) || placedSpacing != s || placedTime != time || placedWorld != world) {
            PlaceDots(view, s);
            placedPoints = points;
            placedSpacing = s;
            placedTime = time;
            placedWorld = world;
        }
        for (const SDotPlace& place : dotPlaces) {
            const SUIPoint pixel = view.WorldToWindow(place.position);
            dots.push_back(SDot{int16_t(pixel.x + view.rect.left), int16_t(pixel.y + view.rect.top), place.hostile});
        }
    }
    const SUITemplateImage end = MapTemplateImage(desktop, kEndImage);
    // A selected route covers the end marker's picture, which stands with its bottom on the first
    // dot. Otherwise the rectangle shrinks back to zero size, so an unselected route takes up no
    // area.
    if ((flags & WF_SELECTED) && !dots.empty() && end.texture != nullptr) {
        const int32_t w = end.rect.right - end.rect.left, h = end.rect.bottom - end.rect.top;
        const int32_t x = dots.front().x, y = dots.front().y;
        rect = SUIRect{int16_t(x - w / 2), int16_t(y - h), int16_t(x + w - w / 2), int16_t(y)};
    } else {
        rect = SUIRect{initialPosition.x, initialPosition.y, initialPosition.x, initialPosition.y};
    }
}

// Draws the dots low and the end marker above them. A route that is not selected has only dots, in
// the colour set by Reset or SetRoute.
void CStrategicMapPathPreview::Draw(CUIDisplay& display)
{
    if (dots.empty())
        return;
    SUIColorRecord colour = imageColor;
    const SDot& first = dots.front();
    if ((flags & WF_SELECTED) && fontOutput != nullptr) {
        colour = fontOutput->GetColor(kHoverColour);
        const SUITemplateImage end = MapTemplateImage(desktop, first.hostile ? kHostileEndImage : kEndImage);
        if (end.texture != nullptr) {
            const int32_t h = end.rect.bottom - end.rect.top;
            // DrawCentred subtracts h / 2 again, so this form places the bottom edge exactly,
            // whether h is odd or even. With h 21 and the dot at y 100 the centre is 90, the top
            // 80 and the bottom 101.
            DrawCentred(display, end, first.x, first.y + 1 - h + h / 2, 0, colour, baseLayer + 4);
        }
        if (flags & WF_MOUSE_OVER) {
            const SUITemplateImage hover = MapTemplateImage(desktop, kHoverImage);
            const int32_t h = hover.rect.bottom - hover.rect.top;
            // Same arithmetic as for the end marker, but the bottom edge ends 4 pixels above the
            // dot and the picture lies one layer higher.
            DrawCentred(display, hover, first.x, first.y - 4 - h + h / 2, 0, colour, baseLayer + 5);
        }
    }
    const SUITemplateImage images[2] = {MapTemplateImage(desktop, kDotImage), MapTemplateImage(desktop, kHostileDotImage)};
    for (const SDot& dot : dots)
        DrawCentred(display, images[dot.hostile ? 1 : 0], dot.x, dot.y, 0, colour, baseLayer);
}

// --- the layer ---------------------------------------------------------------------

CStrategicMapObjectLayer::CStrategicMapObjectLayer(int32_t viewLayer, CDesktop& desktop, CUIWindow& owner,
                                                   const SUIRect& rect)
    : baseLayer(viewLayer + 7), desktop(desktop), rect(rect), owner(owner)
{
}

// Deletes none of the windows: each was passed to the owner through AddChild, and the lists here
// hold plain pointers to them.
CStrategicMapObjectLayer::~CStrategicMapObjectLayer() = default;

// Returns a window that is still marked free, so the caller has to fill it with SetLocation or
// SetSquad. The cursor avoids searching from the start for every object; Rebuild sets it back to 0
// after freeing the windows. If none is left the pool grows by one, and the new window goes to the
// end so that existing indexes stay valid.
CStrategicMapObjectWindow* CStrategicMapObjectLayer::AcquireObjectWindow()
{
    // Every window before the cursor was taken since the last rebuild.
    for (; acquireCursor < objectWindows.size(); ++acquireCursor)
        if (objectWindows[acquireCursor]->marker == CStrategicMapObjectWindow::kFree)
            return objectWindows[acquireCursor++];
    auto* window = new CStrategicMapObjectWindow(rect, desktop, int32_t(objectWindows.size()), baseLayer + 1);
    owner.AddChild(window);
    objectWindows.push_back(window);
    acquireCursor = objectWindows.size();
    return window;
}

// There is no cursor here, so the route has to be set before the next call; until then the same
// preview would be found again.
CStrategicMapPathPreview* CStrategicMapObjectLayer::AcquirePathPreview()
{
    for (CStrategicMapPathPreview* preview : pathPreviews)
        if (!preview->InUse())
            return preview;
    auto* preview = new CStrategicMapPathPreview(desktop, SUIPoint{rect.left, rect.top}, baseLayer + 1);
    pathPreviews.push_back(preview);
    owner.AddChild(preview);
    return preview;
}

// Leaves at most one marker selected. An index outside the list, such as -1, clears the selection
// and returns null. Route previews are not touched; Rebuild marks the one that belongs to the
// selected squad.
CStrategicMapObjectWindow* CStrategicMapObjectLayer::SelectIndex(int32_t index)
{
    CStrategicMapObjectWindow* chosen = nullptr;
    for (size_t i = 0; i < objectWindows.size(); ++i) {
        if (int32_t(i) == index) {
            objectWindows[i]->flags |= WF_SELECTED;
            chosen = objectWindows[i];
        } else {
            objectWindows[i]->flags &= ~WF_SELECTED;
        }
    }
    return chosen;
}

CStrategicMapObjectWindow* CStrategicMapObjectLayer::GetObjectWindow(int32_t index) const
{
    return index >= 0 && size_t(index) < objectWindows.size() ? objectWindows[size_t(index)] : nullptr;
}

// The side is checked because the id alone does not tell a friendly squad from a hostile one.
// Returns -1 when no such marker exists, a value SelectIndex accepts as nothing selected.
int32_t CStrategicMapObjectLayer::FindSquadIndex(int32_t squadId) const
{
    for (size_t i = 0; i < objectWindows.size(); ++i) {
        const CStrategicMapObjectWindow* window = objectWindows[i];
        if (window->marker == CStrategicMapObjectWindow::kSquad && window->hostile == 0 && window->objectId == squadId)
            return int32_t(i);
    }
    return -1;
}

// Frees all windows and hands them out again from the current world. An object may land in a
// different window than before, so the selection is remembered as kind and id and given back to
// whichever window now shows that object. If the object is no longer shown, nothing stays
// selected. Without a world all markers and routes are hidden.
void CStrategicMapObjectLayer::Rebuild(Game::Kv::CSystem* gameSystem)
{
    int32_t rememberedKind = kNoKind, rememberedId = -1;
    for (CStrategicMapObjectWindow* window : objectWindows) {
        if (window->flags & WF_SELECTED) {
            rememberedKind = window->objectKind;
            rememberedId = window->objectId;
            window->flags &= ~WF_SELECTED;
        }
        window->marker = CStrategicMapObjectWindow::kFree;
        window->objectKind = kNoKind;
        window->shape = CStrategicMapObjectWindow::kNone;
        window->ring = CStrategicMapObjectWindow::kNone;
        // A reused window may have been partly faded for its last object, and player squads set no
        // alpha of their own.
        window->SetAlpha(1.0f, true);
    }
    acquireCursor = 0;
    for (CStrategicMapPathPreview* preview : pathPreviews)
        preview->Reset();

    Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
    const Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    if (world != nullptr) {
        const float now = float(world->GetGameTime());
        const bool squadSelected = rememberedKind == Logic::Kv::CWorldObject::KIND_PLAYER_SQUAD;
        // Must run after SetLocation or SetSquad, since it compares the kind and id that these
        // have just written.
        auto take = [&](CStrategicMapObjectWindow* window) {
            if (!window->IsVisible())
                CUIWindow::SetVisible(window, true);
            if (window->objectKind == rememberedKind && window->objectId == rememberedId)
                window->flags |= WF_SELECTED;
        };

        // The garrisons, gathered on the way: a sighted group that garrisons
        // nothing is not stationed, without a search of every location's area.
        garrisons.clear();
        for (const auto& [id, location] : world->GetWorldMap().GetLocations().GetLocations()) {
            // Comes before the test for known locations, so a garrison is on the list even if its
            // location has no marker.
            if (const Logic::Kv::CWorldObjectNPCSquad* garrison = location->GetStationedSquad())
                garrisons.push_back(garrison);
            if (!location->IsKnown())
                continue;
            CStrategicMapObjectWindow* window = AcquireObjectWindow();
            window->SetLocation(*location);
            // First seen at 1000 and now 1075 gives 75 / 150, an alpha of 0.5; from 150 units on
            // the marker is opaque.
            window->SetAlpha(std::min(std::fabs(float(location->GetFirstSeen()) - now) * (1.0f / kFadeTime), 1.0f),
                             true);
            take(window);
            if (squadSelected)
                window->toolTip = MapText(desktop, CDesktop::kHelpText,
                                          IsFriendlyFaction(location->GetOwner()) ? kFriendlyTravelText
                                                                                  : kHostileTravelText);
        }

        // The binary search below needs this order and the same comparison. std::less is used
        // because a plain < on unrelated pointers has no guaranteed order.
        std::sort(garrisons.begin(), garrisons.end(), std::less<>());

        const auto& playerSquads = world->GetTroopManager().GetPlayerSquads();
        const Logic::Kv::CWorldObjectPlayerSquad* selectedSquad =
            squadSelected && rememberedId >= 0 && size_t(rememberedId) < playerSquads.size()
                ? playerSquads[size_t(rememberedId)].get()
                : nullptr;
        for (const auto& squad : playerSquads) {
            // Squads without members get no marker. The excluded squad loses its marker and its
            // route, but only for this rebuild, because the id is set back to -1 further down.
            if (squad->GetMemberCount() < 1 || squad->GetId() == excludedSquadId)
                continue;
            CStrategicMapObjectWindow* window = AcquireObjectWindow();
            window->SetSquad(*squad);
            take(window);
            if (selectedSquad != nullptr)
                window->toolTip =
                    MapText(desktop, CDesktop::kHelpText,
                            squad->GetMemberCount() + selectedSquad->GetMemberCount() < 7 ? kJoinText : kMoveText);
            if (!squad->GetRoute().empty()) {
                CStrategicMapPathPreview* preview = AcquirePathPreview();
                preview->SetSquadRoute(*squad);
                if (!preview->IsVisible())
                    CUIWindow::SetVisible(preview, true);
                if (window->flags & WF_SELECTED)
                    preview->flags |= WF_SELECTED;
            }
        }

        for (const auto& squad : world->GetTroopManager().GetNPCSquads()) {
            // Drops from 1 at the moment of the last sighting to 0 after 150 units: seen 30 units
            // ago gives 0.8. At 0 or below the squad gets no marker. One that is stationed as a
            // garrison is left out too, since its location already shows its number.
            const float fadeOut = 1.0f - std::fabs(float(squad->GetLastSeen()) - now) / kFadeTime;
            if (!(fadeOut > 0.0f) ||
                (std::binary_search(garrisons.begin(), garrisons.end(), squad.get(), std::less<>()) && squad->IsStationed()))
                continue;
            CStrategicMapObjectWindow* window = AcquireObjectWindow();
            window->SetSquad(*squad);
            const float fadeIn = std::fabs(float(squad->GetFirstSeen()) - now) / kFadeTime;
            // The smaller value wins. First seen 60 units ago and still in sight gives 0.4 against
            // 1, so 0.4. The fade-in may exceed 1 but the fade-out cannot, so the result needs no
            // further limit.
            window->SetAlpha(fadeOut > fadeIn ? fadeIn : fadeOut, true);
            take(window);
            if (squadSelected)
                window->toolTip = MapText(desktop, CDesktop::kHelpText,
                                          IsFriendlyFaction(squad->GetOwner()) ? kMoveText : kAttackText);
        }
    }
    excludedSquadId = -1;

    // Hiding waits until the end, so a window that is freed and taken again in the same rebuild
    // does not switch its visibility off and on.
    for (CStrategicMapObjectWindow* window : objectWindows)
        if (window->marker == CStrategicMapObjectWindow::kFree && window->IsVisible())
            CUIWindow::SetVisible(window, false);
    for (CStrategicMapPathPreview* preview : pathPreviews)
        if (!preview->InUse() && preview->IsVisible())
            CUIWindow::SetVisible(preview, false);
}

// Needed after each rebuild and each change of the view, because Draw works from these rectangles.
// Markers are squares of 32 pixels, or 24 for small ones, centred on the object's place.
void CStrategicMapObjectLayer::Layout(const CStrategicMapSatellite& view)
{
    for (CStrategicMapObjectWindow* window : objectWindows) {
        if (window->marker == CStrategicMapObjectWindow::kFree)
            continue;
        const SUIPoint p = view.WorldToWindow(window->mapPosition);
        const int32_t x = p.x + view.rect.left, y = p.y + view.rect.top;
        const int32_t half = window->small ? 12 : 16;
        window->rect = SUIRect{int16_t(x - half), int16_t(y - half), int16_t(x + half), int16_t(y + half)};
    }
    for (CStrategicMapPathPreview* preview : pathPreviews)
        if (preview->InUse())
            preview->Layout(view);
}

// --- the location panel ------------------------------------------------------------

const std::array<const char*, CStrategicMapLocationWindow::kElementCount> CStrategicMapLocationWindow::kElementNames =
    {"MLC_Name", "MLC_Faction", "MLC_Loyalty", "MLC_Income", "MLC_Militia", "MLC_Def1", "MLC_Def2",
     "MLC_Def3", "MLC_Def4",    "MLC_Def5",    "MLC_Icon",   "MLC_Function", "MLC_Picture", "MLC_Desc"};

// The element table is built in the initialiser list, before Instantiate runs with this object as
// its visitor and OnElementBound stores elements into it. The names must keep the order of the
// element slots, since binding and access go by position.
CStrategicMapLocationWindow::CStrategicMapLocationWindow(CDesktop& desktop, const SUIRect& rect,
                                                         Game::Kv::CSystem* gameSystem)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      gameSystem(gameSystem),
      elements(kElementNames.data(), uint32_t(kElementNames.size()))
{
    if (desktop.GetTemplates() != nullptr)
        desktop.GetTemplates()->Instantiate(kGroup, *this, this, kLayerOffset);
}

void CStrategicMapLocationWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

bool CStrategicMapLocationWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    return CUIWindow::HandleCommand(secondary, command, parameter);
}

// Hiding the panel drops the pointer to the location, and Update then leaves the texts alone.
// SetLocation has to be called again before the panel is next of use.
void CStrategicMapLocationWindow::OnVisibilityChanged(bool shown)
{
    CUIWindow::OnVisibilityChanged(shown);
    if (!shown)
        location = nullptr;
}

// A missing picture leaves the element with the image it already has.
void CStrategicMapLocationWindow::SetImage(uint32_t element, const SUITemplateImage& image)
{
    if (image.texture != nullptr)
        elements.SetImage(element, image.texture, image.rect);
}

// Writes the parts that belong to the location itself, its name, description and pictures; Update
// refreshes the values that change during play. The pointer is kept, not a copy, so the location
// has to exist for as long as it is shown. Null only stops the updates.
void CStrategicMapLocationWindow::SetLocation(const Logic::Kv::CWorldObjectLocation* shown)
{
    location = shown;
    if (location == nullptr)
        return;
    elements.SetText(kName, desktop.GetText(CDesktop::kMainText, uint32_t(kLocationNameText + location->GetId())));
    const int16_t description = location->GetDefinition().description;
    if (description >= 0)
        elements.SetText(kDesc, desktop.GetText(CDesktop::kMainText, uint32_t(description)));

    const Logic::Kv::SWorldLocationDefinition& definition = location->GetDefinition();
    // Picture 3 is looked up as the texture ui_locations_prev_3. A negative number or a texture
    // that is not found leads to template image 200 below.
    CDspTexture* picture = definition.picture >= 0
                               ? desktop.FindTexture(BaseFormat("ui_locations_prev_%d", int32_t(definition.picture)))
                               : nullptr;
    if (picture != nullptr) {
        elements.SetImage(kPicture, picture,
                          SUIRect{definition.pictureRect[0], definition.pictureRect[1], definition.pictureRect[2],
                                  definition.pictureRect[3]});
    } else {
        const SUITemplateImage fallback = MapTemplateImage(desktop, 200);
        elements.SetImage(kPicture, fallback.texture, fallback.rect);
    }
    const int32_t variant = IsFriendlyFaction(location->GetOwner()) ? 0 : 1;
    // These are the unselected images of rows 0 and 2 of the marker table, so the panel shows the
    // same shape as the marker on the map.
    const uint32_t iconId = location->IsCity() ? (variant ? 287u : 221u) : (variant ? 293u : 225u);
    SetImage(kIcon, MapTemplateImage(desktop, iconId));
    SetImage(kFunction,
             MapTemplateImage(desktop, CStrategicMapObjectWindow::FunctionImageId(location->GetFunction(), variant, false)));
}

// Rewrites the changing values on every call, so they follow the world without any notice of a
// change. The base class runs in either case, with or without a location.
bool CStrategicMapLocationWindow::Update(CUIControls& input, float dt)
{
    if (location != nullptr) {
        const int32_t faction = location->GetOwner();
        if (faction == 0) {
            elements.SetVisible(kFaction, false);
        } else {
            // Owner 0 has no faction line at all, owner 2 gets text 519 in colour 19, and every
            // other owner shares text 520 in colour 31.
            const bool enemy = faction == 2;
            elements.SetText(kFaction, desktop.GetText(CDesktop::kMainText, enemy ? 519u : 520u));
            if (desktop.GetTemplates() != nullptr)
                elements.SetColor(kFaction, 1, desktop.GetTemplates()->GetColor(enemy ? 19u : 31u));
            elements.SetVisible(kFaction, true);
        }
        elements.SetNumberText(kLoyalty, location->GetControl(), " %");
        Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
        Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
        // Both fields start as a dash and are overwritten only for owner 0, so no number is left
        // over from a location shown before.
        elements.SetText(kIncome, u"-");
        elements.SetText(kMilitia, u"-");
        if (faction == 0) {
            if (world != nullptr)
                elements.SetNumberText(kIncome, location->GetIncome(world->GetWorldMap().GetLocations()), "");
            elements.SetNumberText(kMilitia, location->GetFreeMilitiaSlots(), "");
        }
        // Indexed directly by level from 1 to 5, which leaves entry 0 unused. Members with a level
        // outside that range are not counted.
        int32_t counts[6] = {};
        if (const Logic::Kv::CWorldObjectNPCSquad* garrison = location->GetStationedSquad();
            garrison != nullptr && world != nullptr) {
            const std::vector<std::string> names = garrison->GetMembers();
            for (const std::string& name : names) {
                const int32_t level = world->GetCharacterLevel(name);
                if (level >= 1 && level <= 5)
                    ++counts[level];
            }
        }
        const std::u16string soldiers = desktop.GetText(CDesktop::kMainText, 518);
        for (int32_t level = 1; level <= 5; ++level) {
            // Relies on the five defence slots following each other from kDef1, with level 1 in
            // the first.
            const uint32_t slot = kDef1 + uint32_t(level - 1);
            // Counts below 10 get a leading space to make up for the missing digit: 3 members of
            // level 2 give " 3 x", the text and 2, while 12 start without the space.
            if (counts[level] > 0)
                elements.SetText(slot, BaseFormat(std::u16string_view(counts[level] >= 10 ? u"%d x %s %d" : u" %d x %s %d"),
                                                  counts[level], soldiers, level));
            else
                elements.SetText(slot, u"-");
        }
    }
    return CUIWindow::Update(input, dt);
}

}  // namespace Client::Interface
