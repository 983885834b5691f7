#include "tools/ToolWorldFiles.h"

#include "tools/ToolQuestFiles.h"
#include "tools/ToolWorldTroopFiles.h"

std::string ToolWorldCharacterText()
{
    std::string text = ToolTroopCharacterText();
    text += "Character(\"Viktor\", 0)\n{\n    HiringFee 900\n    Strength 60\n}\n"
            "Character(\"Mara\", 0)\n{\n    Agility 55\n    Likes 0 \"Viktor\"\n}\n"
            "Character(\"Dusan\", 0)\n{\n    Perception 45\n}\n"
            "Character(\"Lena\", 0)\n{\n    Medical 40\n}\n"
            "Character(\"Smuggler\", 4)\n{\n    AddTradeItem 20\n    TraderMoney 700\n    UnlockTrader 1\n}\n"
            "Character(\"Barkeep\", 5)\n{\n    AddTradeItem 30\n    TraderMoney 350\n}\n"
            "Character(\"Gunman\", 2)\n{\n    Gender 1\n    AddItem 1\n    AddItem 20\n}\n"
            "Character(\"General\", 2)\n{\n    Level 5\n}\n";
    return text;
}

std::vector<SToolTextFile> ToolWorldFixture()
{
    return {
        {"configs/characters.txt", ToolWorldCharacterText()},
        {"configs/main_sectors.txt", ToolTroopSectorText()},
        {"configs/main_locations.txt", ToolTroopLocationText()},
        {"configs/main_quests.txt", ToolQuestFileText()},
    };
}

bool ToolWriteWorldFixture(const std::string& rootPath)
{
    return ToolWriteTextFiles(rootPath, ToolWorldFixture());
}
