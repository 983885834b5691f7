// What the item information panel needs of the demo set: its template group
// with the 28 elements, the picture page of every item with the items'
// picture lines, the equipment texts (names, descriptions, ammunition
// types) and the main texts of its titles and skill names.
// Test data only.
#pragma once

#include "tools/ToolItemFiles.h"
#include "tools/demodata/DemoDataSet.h"
#include "tools/ui/ToolUITemplateWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CUITemplates;

namespace Tools::Demo {

// The panel's group, its font outputs and the picture page's texture.
void AddItemInfoTemplates(SToolUITemplateSet& set);
// Whether the read set holds them; false with the reason.
bool CheckItemInfoTemplates(const CUITemplates& set, std::string& why);

// The start kit's battle rifle; the shared item files' pistol rounds, which
// held its id, under their own.
constexpr int32_t kKitRifleId = 21;
constexpr int32_t kPistolRoundsId = 906;

// Inserts lineOf(n) as the last line of the n-th item block of the files,
// counted over the files in order.
void AddItemBlockLines(std::vector<SToolTextFile>& files, const std::function<std::string(int32_t)>& lineOf);
// Gives every item of the six files a picture cell of page 0, in file
// order; the line goes last in its block, so it holds over any earlier one.
void AddItemPictureLines(std::vector<SToolTextFile>& files);
// The picture line of the n-th cell.
std::string DemoItemPictureLine(int32_t cell);
// "textures\interface\ui_equipment_pictures_0.dds".
void AddItemPictures(CDemoSet& set);

// The items of the six files by id, in file order.
std::vector<int32_t> DemoItemIds();
// The equipment table's texts, English: "No item" at 0, every item's name at its id and
// its description at id + 7001, the ammunition types at 14002 + type.
std::vector<std::pair<uint32_t, std::string>> EquipmentTexts();
// The panel's main texts (739 to 743, 837 to 858); null for another id.
const char* ItemInfoMainText(uint32_t id);
std::vector<uint32_t> ItemInfoMainIds();
constexpr uint32_t kItemInfoLastMainText = 858;

}  // namespace Tools::Demo
