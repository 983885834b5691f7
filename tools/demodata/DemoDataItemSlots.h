// What the item slots need of the demo set: the icon page
// "ui_equipment_icons_0" with an icon of every item of the six item files
// (and the items' icon lines), the condition bar images 70, 467 and 71, the
// font output "PQUICK_Itembutton_Small" with its frame and overlay images
// 0 to 7, the item count window's group 166, the interface sounds of moving
// items, and the slots' main and help texts. Test data only.
#pragma once

#include "tools/ToolItemFiles.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataSet.h"
#include "tools/ui/ToolUITemplateWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class CUITemplates;

namespace Tools::Demo {

// Gives every item of the six files an icon cell of page 0, in file order.
void AddItemIconLines(std::vector<SToolTextFile>& files);
// The icon line of the n-th item's own cell of the page (64 cells).
std::string DemoItemIconLine(int32_t cell);
// "textures\interface\ui_equipment_icons_0.dds".
void AddItemIcons(CDemoSet& set);

void AddItemSlotTemplates(SToolUITemplateSet& set);
bool CheckItemSlotTemplates(const CUITemplates& set, std::string& why);

// The interface sounds of moving, merging, splitting, dropping and using items.
const std::vector<int32_t>& ItemSlotSounds();

// The slots' texts of a table ("main", "help"): the ids they need and each
// one's text (empty for an id not theirs).
std::vector<SDemoTextRange> ItemSlotTextRanges(const std::string& table);
std::string ItemSlotText(const std::string& table, uint32_t id);
// Whether the text goes into the tables without the language marker: the
// price label shares the slot's width with the price and stays a sign.
bool ItemSlotTextUnmarked(const std::string& table, uint32_t id);

}  // namespace Tools::Demo
