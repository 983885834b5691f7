/*
 * Supplies the text of a character file and a perception file, and bundles both with the quest
 * file as one fixture that can be written below a data root. The texts mix entries that should
 * load with lines that should be dropped, so tests can check both outcomes. The item numbers used
 * here are those of ToolItemDescriptionFixture, whose files are not part of this set.
 */
#include "tools/ToolCharacterFiles.h"

#include "tools/ToolQuestFiles.h"

std::string ToolCharacterFileText()
{
    // Adjacent literals are joined with nothing between them, so the "\n" at each end is what
    // makes the lines of the file. Gunner's relations name Medic, Civilian and Hound, which are
    // defined further down, so the text also holds forward references. Items 1, 10, 18 and 20
    // exist in the item fixture and 999 does not; renumbering there means changing the numbers
    // here.
    return "// Characters of the test campaign\n"
           "Version 3\n"
           "Character(\"Gunner\", 0)\n"
           "{\n"
           "    Path \"chars\\gunner\"\n"
           "    Agility 70\n"
           "    Dexterity 65\n"
           "    Strength 60\n"
           "    Wisdom 50\n"
           "    Perception 40\n"
           "    Medical 60\n"
           "    Marksmanship 75\n"
           "    HiringFee 1000\n"
           "    AddItem 1          // the rifle, price 1505\n"
           "    AddItem 999        /* unknown: worth nothing */\n"
           "    AddTradeItem 20\n"
           "    Attachment 4\n"
           "    Attachment 9\n"
           "    NPCType 2\n"
           "    Gender 1\n"
           "    SkinColor 3\n"
           "    Likes 0 \"Medic\"\n"
           "    Dislikes 1 \"Civilian\"\n"
           "    Hates 0 \"Hound\"\n"
           "    Trait Runner\n"
           "    trait loner\n"
           "    Trait Nudist\n"
           "    Trait Macho        // a fourth trait is ignored\n"
           "    RecruitAchievement 3\n"
           "    UnlockTrader\n"
           "    TraderMoney 400\n"
           "    Portrait 12\n"
           "    // no such key: its line is skipped (a comment at its end would\n"
           "    // take the line break with it, and the next line too)\n"
           "    Mood 5 6\n"
           "    VoiceType 7\n"
           "}\n"
           "\n"
           "Character(\"Medic\", 1)\n"
           "{\n"
           "    Strength 40\n"
           "    Medical 80\n"
           "    Level 4\n"
           "    XPForKilling 250\n"
           "    AddItem 18\n"
           "    AddItem 10\n"
           "    Gender 0\n"
           "    Trait NoSuchTrait\n"
           "}\n"
           "Character(\"Civilian\", 5) { }\n"
           "Character(\"Hound\", 2)\n"
           "{\n"
           "    Gender 2\n"
           "}\n"
           "Character(\"Broken\", 2)\n"
           "{\n"
           "    Likes 2 \"Medic\"\n"
           "    Hates 1 \"Gunner\"\n"
           "    Strength 44\n"
           "}\n"
           "Character(\"Stray\", 9) { Strength 10 }\n"
           "Character(Unquoted, 1) { Strength 10 }\n";
}

std::string ToolPerceptionFileText()
{
    // The last line has the word Noise but no parentheses, and it is not among the noise lines the
    // header lists: 20 and 55 count, 40 and 70 do not.
    return "// Noise by kind, in percent\n"
           "Sight 40\n"
           "Noise(20)\n"
           "Noise(55)   // running\n"
           "Noise 70\n";
}

std::vector<SToolTextFile> ToolCharacterFixture()
{
    // Paths are relative to the data root, with forward slashes, and the files are written in this
    // order.
    return {{"configs/main_quests.txt", ToolQuestFileText()},
            {"configs/characters.txt", ToolCharacterFileText()},
            {"configs/perception.txt", ToolPerceptionFileText()}};
}

bool ToolWriteCharacterFixture(const std::string& rootPath)
{
    // On false, files written before the failing one stay on disk.
    return ToolWriteTextFiles(rootPath, ToolCharacterFixture());
}
