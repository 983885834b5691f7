#include "tools/ToolWorldMapFiles.h"

std::string ToolSectorFileText()
{
    return "// Sectors of the test campaign\n"
           "Version 2\n"
           "Sector(7, Country, \"Hills\")\n"
           "{\n"
           "    Area 10 20 30 40\n"
           "    Door 3 { 0 7 3 }     // lock 7: the door starts closed\n"
           "    Door 4 { 1 7 3 }     /* starts open: lock stays -1 */\n"
           "    Container 1\n"
           "    {\n"
           "        101 3, 102\n"
           "    }\n"
           "}\n"
           "// Sector(8, City, \"Hidden\") { Area 0 0 5 5 }\n"
           "Sector(3 City \"Town\")\n"
           "{\n"
           "    Area 100 100 50 50\n"
           "    Container 2 { 20 10 }\n"
           "}\n"
           "Sector(3, Swamp, \"Harbour\")\n"
           "{\n"
           "    Door 9 { 1 }\n"
           "}\n"
           "Sector(12, City, \"Plain\")\n"
           "sector ( 5 , country , 'Ridge' ) { area 200 0 100 100 }\n";
}

std::string ToolLocationFileText()
{
    return "// Locations of the test campaign\n"
           "Version 1\n"
           "Location(\"Capital\", 1, 3)\n"
           "{\n"
           "    Area 0 0 100 100\n"
           "    City\n"
           "    Function Shop\n"
           "    Faction 2\n"
           "    Income 100\n"
           "    MilSlots 20\n"
           "    DefSlots 5\n"
           "    Defenders 2 0 3\n"
           "    ConquestAchievement 53   // 52: none\n"
           "    Description 70001        // low 16 bits: 4465\n"
           "    Picture 5 2 3\n"
           "    Rumour 4                 // no such key: passed over\n"
           "}\n"
           "Location(\"North Farm\", 2, 3)\n"
           "{\n"
           "    Area 100 0 140 40\n"
           "    Function Farm\n"
           "    Income 40\n"
           "}\n"
           "Location(\"South Farm\" 3 4)\n"
           "{\n"
           "    Area 0 150 40 190\n"
           "    Function farm\n"
           "    Faction 0\n"
           "    Income 60\n"
           "}\n"
           "Location(\"Base\", 4, 7)\n"
           "{\n"
           "    Area 1000 1000 1020 1020\n"
           "    Faction Function PlayerBase\n"
           "    ConquestAchievement 8\n"
           "}\n"
           "Location(\"Camp\", 6, 7) { Area 600 500 620 520 Income 5 }\n"
           "Location(\"Radar\", 5, 7)\n"
           "{\n"
           "    Area 500 500 520 520\n"
           "    Area 540 500 560 520\n"
           "    Function SAM\n"
           "}\n"
           "Location(\"Camp\", 6, 7) { Area 600 500 620 520 Function Bakery Function HideOut DefSlots }\n"
           "Location(\"Shed\", 8, 7) { Function Bakery }\n"
           "Location(\"Bare\", 9, 12)\n";
}

std::string ToolOutpostSettingText()
{
    return "// The outpost is no sector: its setting comes from this file\n"
           "Area 1 2 3 4\n"
           "/ a line that starts with one slash is skipped too: Door 1 { 1 }\n"
           "Door 2 { 0 5 }\n"
           "Container 6 { 1, 2 2 }\n";
}

std::vector<SToolTextFile> ToolWorldMapFixture()
{
    return {
        {"configs/main_sectors.txt", ToolSectorFileText()},
        {"configs/main_locations.txt", ToolLocationFileText()},
        {"configs/map_outpost.txt", ToolOutpostSettingText()},
    };
}

bool ToolWriteWorldMapFixture(const std::string& rootPath)
{
    return ToolWriteTextFiles(rootPath, ToolWorldMapFixture());
}
