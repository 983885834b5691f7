#include "tools/ToolWorldTroopFiles.h"

std::string ToolTroopSectorText()
{
    return "Sector(1, Country, \"Crossing\")\n"
           "{\n"
           "    Area 280 260 80 80\n"
           "}\n";
}

std::string ToolTroopLocationText()
{
    return "Location(\"Home\", 1, 1)\n"
           "{\n"
           "    Area 310 90 330 110\n"
           "    Faction 0\n"
           "    Function PlayerBase\n"
           "    Income 500\n"
           "    MilSlots 10\n"
           "    DefSlots 3\n"
           "    Defenders 1 1\n"
           "}\n"
           "Location(\"Fort\", 2, 1)\n"
           "{\n"
           "    Area 310 490 330 510\n"
           "    Faction 2\n"
           "    Function Barracks\n"
           "    Income 1000\n"
           "    DefSlots 4\n"
           "    Defenders 2 1\n"
           "}\n"
           "Location(\"Depot\", 3, 1)\n"
           "{\n"
           "    Area 90 590 110 610\n"
           "    Faction 2\n"
           "    Function EnemyBase\n"
           "    Income 100\n"
           "    DefSlots 3\n"
           "}\n"
           "Location(\"Pump\", 4, 1)\n"
           "{\n"
           "    Area 90 90 110 110\n"
           "    Faction 2\n"
           "    Function GasStation\n"
           "    Income 200\n"
           "}\n"
           "Location(\"Marsh\", 5, 1)\n"
           "{\n"
           "    Area 560 60 580 80\n"
           "    Faction 2\n"
           "    Function HideOut\n"
           "    Income 300\n"
           "    DefSlots 2\n"
           "    Defenders 3 2\n"
           "}\n"
           "Location(\"Mill\", 6, 1)\n"
           "{\n"
           "    Area 190 290 210 310\n"
           "    Faction 0\n"
           "    Function Farm\n"
           "    Income 2500\n"
           "    MilSlots 2\n"
           "}\n"
           "Location(\"Camp\", 7, 1)\n"
           "{\n"
           "    Area 490 390 510 410\n"
           "    Faction 0\n"
           "    Function Barracks\n"
           "}\n";
}

std::string ToolTroopRidgeLocationText()
{
    return "Location(\"Ridge\", 8, 1)\n"
           "{\n"
           "    Area 590 290 610 310\n"
           "    Faction 2\n"
           "    DefSlots 2\n"
           "    Defenders 4\n"
           "}\n";
}

namespace {

std::string Soldier(const std::string& name, int faction, int level, int npcType)
{
    return "Character(\"" + name + "\", " + std::to_string(faction) + ")\n{\n    Level " + std::to_string(level) +
           "\n    NPCType " + std::to_string(npcType) + "\n}\n";
}

}  // namespace

std::string ToolTroopCharacterText()
{
    std::string text;
    text += Soldier("Army1a", 2, 1, 2);
    text += Soldier("Army1b", 2, 1, 2);
    for (int level = 2; level <= 5; ++level)
        text += Soldier("Army" + std::to_string(level), 2, level, 2);
    for (int level = 1; level <= 5; ++level)
        text += Soldier("Militia" + std::to_string(level), 1, level, 1);
    text += Soldier("Rebel3", 3, 3, 3);
    text += Soldier("Officer", 2, 3, 4);
    text += Soldier("Ghost", 2, 6, 2);
    text += "Character(\"Scout\", 0)\n{\n    Perception 50\n    Trait Scout\n}\n"
            "Character(\"Guide\", 0)\n{\n    Perception 40\n    Trait Pathfinder\n}\n"
            "Character(\"Doc\", 0)\n{\n    Medical 60\n}\n"
            "Character(\"Rookie\", 0)\n{\n    RecruitAchievement 9\n}\n";
    return text;
}

std::vector<SToolTextFile> ToolWorldTroopFixture()
{
    return {
        {"configs/troop_sectors.txt", ToolTroopSectorText()},
        {"configs/troop_locations.txt", ToolTroopLocationText()},
        {"configs/characters.txt", ToolTroopCharacterText()},
    };
}

bool ToolWriteWorldTroopFixture(const std::string& rootPath)
{
    return ToolWriteTextFiles(rootPath, ToolWorldTroopFixture());
}
