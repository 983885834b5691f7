/*
 * Holds the texts of the six item description files and writes lists of text files below a data
 * root. The fixture function only builds strings in memory; ToolWriteTextFiles does the disk work
 * for whatever list it is given, and the character fixture goes through it as well. Item numbers
 * are unique across the six files, and the character fixture refers to some of them, so a changed
 * number has to be changed there too.
 */
#include "tools/ToolItemFiles.h"

#include "tools/ToolPakWriter.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

std::vector<SToolTextFile> ToolItemDescriptionFixture()
{
    std::vector<SToolTextFile> files;
    // The rifle and the attachment give no Price, so they exercise the default price, while the
    // knife sets its own. For the rifle, 4 * 377 = 1508 ends as 1505. Changing one of the rifle's
    // values can move that price, which is also quoted in the header and in the character text.
    files.push_back({"configs/weapons.txt",
                     "// Weapons and attachments\n"
                     "Weapon(1, Rifle)\n"
                     "{\n"
                     "    Damage 40\n"
                     "    BestRange 16\n"
                     "    Burst 3\n"
                     "    ClipSize 30\n"
                     "    Quality 50      // sqrt(16) * (2 + 75 + 300) = 1508, priced 1505\n"
                     "    Ammunition 5_56mm\n"
                     "    GunType AssaultRifle\n"
                     "    StanceFactor 2 0.5\n"
                     "    ResourceId 101\n"
                     "    ShotEffectId 7\n"
                     "    AnchorPoint 0.1 0.2 -0.3\n"
                     "    Icon 3 10 20 64 32\n"
                     "    Picture 7 3 1 2\n"
                     "    Weight 3500\n"
                     "    Deliverable\n"
                     "}\n"
                     "\n"
                     "Weapon(2, Knife)\n"
                     "{\n"
                     "    /* no quality: the value is never scaled by condition */\n"
                     "    Damage 25\n"
                     "    Price 80\n"
                     "}\n"
                     "\n"
                     "Attachment(3, Rifle)\n"
                     "{\n"
                     "    Accuracy 4\n"
                     "    Silencing 10\n"
                     "}\n"});
    // Neither entry has a Price. The four camouflage values of the vest all differ, so a reader
    // that mixes them up shows in a test.
    files.push_back({"configs/clothings.txt",
                     "Clothing(10, Vest 5)\n"
                     "{\n"
                     "    Armor 20\n"
                     "    CamoNight 3\n"
                     "    CamoUrban 5\n"
                     "    CamoWoods 7\n"
                     "    CamoDesert 9\n"
                     "}\n"
                     "Clothing(11, Hat 2)\n"
                     "{\n"
                     "    Property 1\n"
                     "}\n"});
    // Both entries state their price, so no default is involved here. Item 18 is one of the two
    // that the character Medic starts with.
    files.push_back({"configs/items.txt",
                     "/ usable items\n"
                     "Item(17, Grenade 3)\n"
                     "{\n"
                     "    Charges 2\n"
                     "    Price 60\n"
                     "}\n"
                     "Item(18, Medikit 4)\n"
                     "{\n"
                     "    SubType 1\n"
                     "    Charges 10\n"
                     "    Requirement 20\n"
                     "    Efficiency 5\n"
                     "    Range 2.5\n"
                     "    Price 200\n"
                     "}\n"});
    // These entries have a number but no type in the parentheses; the calibre stands in the block.
    // Number 20 has the calibre the rifle names, while no weapon in this set uses that of 21.
    files.push_back({"configs/ammunition.txt",
                     "Ammunition(20)\n"
                     "{\n"
                     "    Ammunition 5_56mm\n"
                     "    Damage Physical\n"
                     "    BoxSize 30\n"
                     "    Price 45\n"
                     "    Deliverable\n"
                     "}\n"
                     "Ammunition(21)\n"
                     "{\n"
                     "    Ammunition 9_mm\n"
                     "    ArmorFactor 0.5\n"
                     "    Price 20\n"
                     "}\n"});
    // Has the same stack size and price as collectible 40, so the two differ in their kind and in
    // the keys Efficiency and ConvertToMoney.
    files.push_back({"configs/consumables.txt",
                     "Consumable(30, Drink)\n"
                     "{\n"
                     "    StackSize 10\n"
                     "    Efficiency 5\n"
                     "    Price 50\n"
                     "}\n"});
    files.push_back({"configs/collectibles.txt",
                     "Collectible(40)\n"
                     "{\n"
                     "    StackSize 10\n"
                     "    Price 50\n"
                     "    ConvertToMoney\n"
                     "}\n"});
    return files;
}

bool ToolWriteTextFiles(const std::string& rootPath, const std::vector<SToolTextFile>& files)
{
    for (const SToolTextFile& file : files) {
        // Plain joining of strings, which is why rootPath must end with a separator: "data/" gives
        // "data/configs/items.txt", but "data" would give "dataconfigs/items.txt".
        const std::filesystem::path folder = std::filesystem::path(rootPath + file.path).parent_path();
        // Declared anew for each file, so it stays clear when the folder step is skipped. Passing
        // it makes create_directories report a failure here instead of throwing; a folder that
        // already exists is not an error.
        std::error_code error;
        // The folder is empty for a bare file name with an empty root, and then there is nothing
        // to make.
        if (!folder.empty())
            std::filesystem::create_directories(folder, error);
        if (error)
            return false;
        const std::vector<uint8_t> bytes(file.text.begin(), file.text.end());
        // Stops at the first failure and leaves the earlier files in place, so a false result can
        // mean a partly written set.
        if (!ToolWriteFile(rootPath + file.path, bytes))
            return false;
    }
    return true;
}

bool ToolWriteItemDescriptionFixture(const std::string& rootPath)
{
    return ToolWriteTextFiles(rootPath, ToolItemDescriptionFixture());
}
