/*
 * Turns names, list indices and window sizes into pixel positions in the game's window. Named
 * elements go through Area, which finds the element in the demo set's templates with FindChain and
 * anchors it level by level, and Middle then makes the rectangle a place. Rows, tiles, portraits
 * and the outpost are instead worked out from layout constants, the savegame rows starting from a
 * frame that Area finds. The only state kept between calls is the template set, built on first
 * use, so the functions can be called in any order.
 */
#include "tests/client/process/DemoCampaignPlaces.h"

#include "interface/CombatHUD.h"
#include "interface/DialogWindow.h"
#include "interface/GlobalStatusBar.h"
#include "interface/Laptop.h"
#include "interface/LaptopKorvex.h"
#include "interface/MainMenu.h"
#include "interface/OptionsWindow.h"
#include "interface/PlayerCommand.h"
#include "interface/SavegameList.h"
#include "interface/StrategicMap.h"
#include "interface/StrategicMapSquads.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace demoplaces {

namespace {

namespace Demo = Tools::Demo;
using namespace Client::Interface;

// The template groups the steps click in, as the demo set's writer makes
// them.
const SToolUITemplateSet& Templates()
{
    // Built once, on the first call, and kept until the program ends, so the pointers into it that
    // Area gathers stay valid.
    static const SToolUITemplateSet set = [] {
        SToolUITemplateSet made;
        Demo::AddMainMenuTemplates(made);
        Demo::AddStatusWindowTemplates(made);
        Demo::AddLaptopTemplates(made);
        Demo::AddDialogTemplates(made);
        Demo::AddStrategicScreenTemplates(made);
        Demo::AddOptionsTemplates(made);
        Demo::AddCombatHUDTemplates(made);
        return made;
    }();
    return set;
}

// The chain of templates from a group's window down to the named element.
bool FindChain(const std::vector<SToolUIWindowTemplate>& windows, const std::string& name,
               std::vector<const SToolUIWindowTemplate*>& chain)
{
    // Depth first, a window before its children, so the first match wins where a name occurs
    // twice. On success the chain runs from the outermost window to the element.
    for (const SToolUIWindowTemplate& window : windows) {
        chain.push_back(&window);
        if (window.name == name || FindChain(window.children, name, chain))
            return true;
        // Neither this window nor its children matched: it must leave the chain, or Area would
        // anchor the element inside a window that doesn't hold it.
        chain.pop_back();
    }
    return false;
}

// Halves round to whole pixels: edges 10 and 15 give 12. The rectangle is kept too, for callers
// that need more than its middle.
SPlace Middle(const SUIRect& rect)
{
    SPlace place{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    place.left = rect.left;
    place.top = rect.top;
    place.right = rect.right;
    place.bottom = rect.bottom;
    return place;
}

// The element's rectangle in window pixels, or nothing when the holder's group or the name in it
// isn't found. The size must fit in 16 bits, as the rectangles hold int16_t.
std::optional<SUIRect> Area(EHolder holder, const std::string& name, int width, int height)
{
    const SUIRect client{0, 0, int16_t(width), int16_t(height)};
    uint32_t group = 0;
    SUIRect parent = client;
    switch (holder) {
    case EHolder::MainMenu:
        group = CMainMenuStartWindow::kGroup;
        break;
    case EHolder::StatusBar:
        group = CGlobal::kGroup;
        // The status bar's templates are anchored in its own rectangle, not in the whole window as
        // the other holders' are.
        parent = CGlobal::kRect;
        break;
    case EHolder::Laptop:
        group = CLaptopWindow::kGroup;
        break;
    case EHolder::KorvexDetails:
        group = CLaptopBrowserKORVEXMercDetailsWindow::kGroup;
        break;
    case EHolder::Dialog:
        group = CDialogWindow::kGroup;
        break;
    case EHolder::StrategicMap:
        group = CStrategicMapWindow::kGroup;
        break;
    case EHolder::GameMenu:
        group = COptionsMainWindow::kGroup;
        break;
    case EHolder::Savegames:
        group = COptionsLoadingWindow::kGroup;
        break;
    case EHolder::Question:
        group = COptionsConfirmWindow::kGroup;
        break;
    case EHolder::CommandBar:
        group = CPlayerCommand::kGroup;
        break;
    }
    for (const SToolUIGroup& candidate : Templates().groups) {
        if (candidate.id != int32_t(group))
            continue;
        std::vector<const SToolUIWindowTemplate*> chain;
        // Only the first group with this id is searched; a name missing from it ends the search
        // without a rectangle.
        if (!FindChain(candidate.windows, name, chain))
            break;
        SUIRect rect = parent;
        for (const SToolUIWindowTemplate* level : chain) {
            SUITemplateLayout layout;
            layout.horizontalAnchor = level->horizontalAnchor;
            layout.verticalAnchor = level->verticalAnchor;
            layout.x = level->x;
            layout.y = level->y;
            layout.width = level->width;
            layout.height = level->height;
            // Each result is the parent of the next level, so the order from window to element
            // matters.
            rect = UITemplateAnchor(layout, rect);
        }
        return rect;
    }
    return std::nullopt;
}

}  // namespace

SPlace Element(EHolder holder, const std::string& name, int width, int height)
{
    if (const std::optional<SUIRect> rect = Area(holder, name, width, height))
        return Middle(*rect);
    // The coordinates stay 0, a valid pixel, so a caller has to look at found before clicking.
    SPlace missing;
    missing.found = false;
    return missing;
}

SPlace SavegameRow(int index, int width, int height)
{
    // The list stacks its rows from the top left of its frame.
    using CList = COptionsLoadingWindow;
    const std::optional<SUIRect> frame = Area(EHolder::Savegames, "LOAD_ListFrame", width, height);
    if (!frame) {
        SPlace missing;
        missing.found = false;
        return missing;
    }
    // Row 0 lies half an item below the frame's top, and each further row one pitch lower. The
    // index isn't checked against the rows in view, and the place's rectangle stays zero.
    return SPlace{frame->left + CList::kItemWidth / 2, frame->top + CList::kItemPitch * index + CList::kItemHeight / 2};
}

SPlace RosterTile(int index, int width, int height)
{
    // The page lays its tiles out from the middle of the browser's page,
    // which is the window's.
    using CRoster = CLaptopBrowserKORVEXWindow;
    // Tiles fill row by row: with three columns, index 4 would be column 1 of row 1, both counted
    // from 0.
    const int columns = int(CRoster::kColumns);
    const int left = width / 2 + CRoster::kTileLeft + CRoster::kTileStepX * (index % columns);
    const int top = height / 2 + CRoster::kTileTop + CRoster::kTileStepY * (index / columns);
    return SPlace{left + CRoster::kTileWidth / 2, top + CRoster::kTileHeight / 3};
}

// Needs no window size, as the list's rectangle is a constant. The index must not be negative: the
// cast to size_t would make it huge.
SPlace SquadListRow(int index)
{
    // The map fills the window.
    return Middle(CStrategicMapSquadListWindow::RowRect(CStrategicMapWindow::kSquadListRect, size_t(index)));
}

SPlace OutpostOnTheMap(int width, int height)
{
    // The map opens on the deployed squad, framed at its closest zoom (5):
    // a map unit is then the window's height times 5 over the map's 2880
    // units.
    const float scale = float(height) * 5.0f / 2880.0f;
    // The middle of the outpost's rectangle in map units; its offset from the deployment point,
    // which lies at the window's middle, is then scaled to pixels. At a height of 720 the scale is
    // 1.25, so 100 units to the right become 125 pixels. The height sets the scale for both axes.
    const float outpostX = (Demo::Campaign::kOutpostRect[0] + Demo::Campaign::kOutpostRect[2]) / 2.0f;
    const float outpostY = (Demo::Campaign::kOutpostRect[1] + Demo::Campaign::kOutpostRect[3]) / 2.0f;
    return SPlace{int(float(width) / 2.0f + (outpostX - Demo::Campaign::kDeployment[0]) * scale),
                  int(float(height) / 2.0f + (outpostY - Demo::Campaign::kDeployment[1]) * scale)};
}

SPlace Portrait(int slot)
{
    const int top = CCombatHUD::kQuickbarTop + CCombatHUD::kQuickbarPitch * slot;
    // A sixth of the way across the left panel and halfway down the slot's entry.
    return SPlace{CCombatHUD::kLeftWidth / 6, top + CCombatHUD::kQuickbarHeight / 2};
}

// The middle is that of the free area, so it leaves the window's centre when the side panels
// differ in width. The window must be wider than both panels together, or the rectangle turns
// inside out.
SPlace WorldView(int width, int height)
{
    // Above the command lines, which show in plan mode.
    return Middle(SUIRect{CCombatHUD::kLeftWidth, 0, int16_t(width - CCombatHUD::kRightWidth),
                          int16_t(height - CCombatHUD::kCommandLinesHeight)});
}

// Callers get the column's bounds in the place's rectangle as well as its middle; the window must
// be taller than the minimap.
SPlace HudColumn(int height)
{
    return Middle(SUIRect{0, 0, CCombatHUD::kLeftWidth, int16_t(height - CCombatHUD::kMinimapHeight)});
}

}  // namespace demoplaces
