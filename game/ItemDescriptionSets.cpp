/*
 * Reads the six item text files and turns each entry into a description object plus a definition
 * registered in the item table. LoadItemDescriptions builds one set per file; a set's ReadText
 * passes its text to ReadEntries, which parses the entry heads and cuts out the blocks. For each
 * block a handler starts from default data, lets a CBlockReader deliver keyword codes, reads their
 * arguments with the same parser, then registers the definition and stores the description.
 * Weapons and attachments also get a node per description. Prices are worked out last, when all
 * six files have been read.
 */
#include "game/ItemDescriptionSets.h"

#include "base/BaseKeyword.h"
#include "base/UtlScriptParser.h"
#include "filesystem/FsFileInput.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/FileObject.h"
#include "visual/VisTemplates.h"

#include <functional>
#include <utility>

namespace Game::Kv {

using Logic::Kv::CItemDefinitionTable;

namespace {

// Keyword codes are four-letter constants, as chunk tags are.
constexpr int32_t Code(const char (&letters)[5])
{
    // The array parameter accepts a literal of exactly four letters plus its terminator, so a code
    // of another length does not compile. Being constexpr, the result can serve as a case label.
    return int32_t(Logic::Kv::MakeFileObjectTag(letters));
}

// Ends a block; the empty word has it too, so the end of the block's text
// (or a character no keyword can start with) ends it.
constexpr int32_t kEnd = Code("end ");

// Section headers.
constexpr int32_t kWeapon = Code("wepn");
constexpr int32_t kAttachment = Code("atta");
constexpr int32_t kClothing = Code("clth");
constexpr int32_t kItem = Code("item");
constexpr int32_t kAmmunition = Code("ammo");
constexpr int32_t kConsumable = Code("cons");
constexpr int32_t kCollectible = Code("coll");

// Header tables have no row for the empty word, unlike the block tables. A stray character at the
// top level therefore gives -1 and costs its line, instead of ending the file. Weapons and
// attachments share one file, so this table has two headers.
const SBaseKeyword kWeaponHeaders[] = {{"Weapon", kWeapon}, {"Attachment", kAttachment}, {"end", -1}};
const SBaseKeyword kClothingHeaders[] = {{"Clothing", kClothing}, {"end", -1}};
const SBaseKeyword kItemHeaders[] = {{"Item", kItem}, {"end", -1}};
const SBaseKeyword kAmmunitionHeaders[] = {{"Ammunition", kAmmunition}, {"end", -1}};
const SBaseKeyword kConsumableHeaders[] = {{"Consumable", kConsumable}, {"end", -1}};
const SBaseKeyword kCollectibleHeaders[] = {{"Collectible", kCollectible}, {"end", -1}};

// Values of the section heads.
const SBaseKeyword kWeaponClasses[] = {
    {"Launcher", 0}, {"Rifle", 1}, {"HandGun", 2}, {"Knife", 3}, {"None", 4}, {"end", -1}};
// The values are not row positions: 1 is not used, and Glasses, the second row, is 2.
const SBaseKeyword kBodyParts[] = {{"Cap", 0},  {"Glasses", 2}, {"Torso", 3},      {"Vest", 4},
                                   {"Legs", 5}, {"Feet", 6},    {"Attachment", 7}, {"end", -1}};
const SBaseKeyword kItemTypes[] = {{"Medikit", 0}, {"Grenade", 1}, {"Mine", 2}, {"Defuse", 3},
                                   {"Explosive", 4}, {"Opener", 5}, {"Tool", 6}, {"end", -1}};
const SBaseKeyword kConsumableTypes[] = {{"Food", 0}, {"Drink", 1}, {"Drug", 2}, {"Mag", 3}, {"end", -1}};

// Values of identifier arguments.
const SBaseKeyword kCalibres[] = {{"None", 0},   {"357cal", 1},  {"375cal", 2},       {"38cal", 3},
                                  {"45cal", 4},  {"50cal", 5},   {"120cal", 6},       {"4_7mm", 7},
                                  {"5_45mm", 8}, {"5_56mm", 9},  {"5_70mm", 10},      {"7_62mm", 11},
                                  {"7_62mm_Nato", 12}, {"9_mm", 13}, {"Rocket", 14}, {"end", -1}};
const SBaseKeyword kGunTypes[] = {{"Shotgun", 0},     {"Handgun", 1},    {"AssaultRifle", 2}, {"SniperRifle", 3},
                                  {"MachineGun", 4}, {"SubmachineGun", 5}, {"end", -1}};
// Any other word gives -1, which ReadNamedValue stores in place of the default.
const SBaseKeyword kDamageTypes[] = {{"Physical", 0}, {"end", -1}};

// The codes come from CEquipmentBase because they are passed on to ReadCommonKeyword. CBlockReader
// looks here after the table of the item kind, so a kind could take over one of these words by
// listing it itself.
const SBaseKeyword kCommonKeywords[] = {{"Icon", CEquipmentBase::KEYWORD_ICON},
                                        {"Picture", CEquipmentBase::KEYWORD_PICTURE},
                                        {"Weight", CEquipmentBase::KEYWORD_WEIGHT},
                                        {"Price", CEquipmentBase::KEYWORD_PRICE},
                                        {"Deliverable", CEquipmentBase::KEYWORD_DELIVERABLE},
                                        {"end", -1}};

// A code has to be unique only among the rows it can meet in one switch. "Ammunition" has the code
// of the section header here without conflict, since headers and block keywords are looked up in
// different tables. "Damage" has its own code here, as its argument is a number, while in an
// ammunition block it is a name.
const SBaseKeyword kWeaponKeywords[] = {
    {"Damage", Code("damn")},    {"BestRange", Code("bxrn")},    {"StanceFactor", Code("stfc")},
    {"Spread", Code("sprd")},    {"Burst", Code("brst")},        {"Auto", Code("auto")},
    {"RPM", Code("rpmt")},       {"ClipSize", Code("clip")},     {"Ammunition", Code("ammo")},
    {"GunType", Code("gtyp")},   {"Quality", Code("qual")},      {"ResourceId", Code("rsid")},
    {"ShotEffectId", Code("sfid")}, {"AnchorPoint", Code("anco")}, {"DisableAttachments", Code("disa")},
    {"End", kEnd},               {"", kEnd},                     {"end", -1}};
const SBaseKeyword kAttachmentKeywords[] = {{"ResourceId", Code("rsid")}, {"ShotEffectId", Code("sfid")},
                                            {"Silencing", Code("sile")},  {"Accuracy", Code("accu")},
                                            {"End", kEnd},                {"", kEnd},
                                            {"end", -1}};
const SBaseKeyword kClothingKeywords[] = {{"Armor", Code("armr")},     {"CamoDesert", Code("cdst")},
                                          {"CamoWoods", Code("cwds")}, {"CamoUrban", Code("cubn")},
                                          {"CamoNight", Code("cnhg")}, {"Property", Code("prop")},
                                          {"End", kEnd},               {"", kEnd},
                                          {"end", -1}};
const SBaseKeyword kItemKeywords[] = {{"SubType", Code("sbty")},    {"Charges", Code("chrg")},
                                      {"Requirement", Code("rqrm")}, {"Efficiency", Code("effi")},
                                      {"Range", Code("rang")},       {"End", kEnd},
                                      {"", kEnd},                    {"end", -1}};
const SBaseKeyword kAmmunitionKeywords[] = {{"Ammunition", Code("ammo")},  {"Damage", Code("damg")},
                                            {"Projectiles", Code("proj")}, {"BoxSize", Code("boxs")},
                                            {"ArmorFactor", Code("amrf")}, {"End", kEnd},
                                            {"", kEnd},                    {"end", -1}};
const SBaseKeyword kConsumableKeywords[] = {
    {"Efficiency", Code("effi")}, {"StackSize", Code("stck")}, {"End", kEnd}, {"", kEnd}, {"end", -1}};
const SBaseKeyword kCollectibleKeywords[] = {
    {"StackSize", Code("stck")}, {"ConvertToMoney", Code("comy")}, {"End", kEnd}, {"", kEnd}, {"end", -1}};

// The parenthesised head of an entry: id, then for some headers a value
// named by an identifier (-1 when unknown or absent) and a number.
struct SItemHead {
    // Set by the caller before ReadHead runs, since it decides what the head may contain.
    int32_t header = 0;
    int32_t id = 0;
    int32_t first = -1;
    int32_t number = 0;
};

void HeadShape(int32_t header, const SBaseKeyword*& firstTable, bool& hasNumber)
{
    // These values stand for ammunition and collectibles, which match no branch below: their heads
    // need nothing but an id.
    firstTable = nullptr;
    hasNumber = false;
    if (header == kWeapon || header == kAttachment) {
        firstTable = kWeaponClasses;
    } else if (header == kClothing) {
        firstTable = kBodyParts;
        hasNumber = true;
    } else if (header == kItem) {
        firstTable = kItemTypes;
        hasNumber = true;
    } else if (header == kConsumable) {
        firstTable = kConsumableTypes;
    }
}

// '(' id [',' identifier [number]] ')' '{'; false when '(' or '{' is not
// there, or the text ends first.
bool ReadHead(CUtlScriptParser& parser, SItemHead& head)
{
    // For example "Clothing(12, Torso 40) {" gives id 12, first 3 and number 40, while
    // "Ammunition(5) {" leaves first at -1 and number at 0. The header word itself has already
    // been consumed. On success the parser stands inside the block.
    const SBaseKeyword* firstTable = nullptr;
    bool hasNumber = false;
    HeadShape(head.header, firstTable, hasNumber);
    if (!parser.ReadOpen(true))
        return false;
    parser.ReadInt(head.id);
    if (parser.ReadComma()) {
        std::string word;
        parser.CBaseStringParser::ReadIdentifier(word);
        // A header without a table still has its identifier read, so that the closing parenthesis
        // can be found; the word itself is then ignored.
        head.first = firstTable != nullptr ? BaseLookupKeyword(firstTable, word) : -1;
        // The number stands right after the identifier, without a comma.
        if (hasNumber)
            parser.ReadInt(head.number);
    }
    if (!parser.ReadCloseParen())
        return false;
    return parser.ReadOpen(false);
}

using EntryHandler = std::function<void(const SItemHead& head, const std::string& block)>;

// The top level of every item file: lines starting with '/' are skipped, an
// identifier that is no header of the file skips its line, a header with a
// malformed head is skipped.
void ReadEntries(const std::string& text, const SBaseKeyword* headers, const EntryHandler& onEntry)
{
    // Each block is cut out as a text of its own and parsed a second time by the handler. A faulty
    // line in a block therefore cannot run on into the next entry. This outer parser sees just the
    // heads and the space between entries.
    CUtlScriptParser parser(text);
    std::string word;
    std::string block;
    while (parser.SkipWhitespace()) {
        if (parser.IsChar('/')) {
            if (!parser.SkipLine())
                return;
            continue;
        }
        parser.CBaseStringParser::ReadIdentifier(word);
        // A fresh head for each entry, so that no value carries over from the one before.
        SItemHead head;
        head.header = BaseLookupKeyword(headers, word);
        if (head.header == -1) {
            if (!parser.SkipLine())
                return;
            continue;
        }
        // Scanning resumes where ReadHead stopped, not at the next line, so the remains of the
        // entry are read as top-level words and skipped line by line unless one is a header.
        if (!ReadHead(parser, head))
            continue;
        // Without a complete block the entry is dropped and reading ends; entries handled before
        // it stay.
        if (!parser.ReadBlock(block))
            return;
        parser.Advance();  // past the closing '}'
        // The block string is reused for the next entry, so a handler must not keep a reference to
        // it.
        onEntry(head, block);
    }
}

// Walks the keywords of one block. A word that is neither in the kind's
// table nor a common keyword skips the rest of its line.
class CBlockReader {
public:
    // The weapon and clothing blocks skip comments before each keyword; the
    // others skip lines that start with '/'.
    CBlockReader(const std::string& block, bool skipsComments) : parser(block), skipsComments(skipsComments) {}

    // The code of the next keyword; kEnd when the block is done.
    int32_t Next(const SBaseKeyword* table)
    {
        for (;;) {
            // In the other mode this check is left out and the comments are left to ReadKeyword.
            if (!skipsComments) {
                if (!parser.SkipWhitespace())
                    return kEnd;
                if (parser.IsChar('/')) {
                    if (!parser.SkipLine())
                        return kEnd;
                    continue;
                }
            }
            int32_t code = parser.ReadKeyword(table, word);
            if (code != -1)
                return code;
            // ReadKeyword has left the unmatched word in the member, so it can be looked up again
            // without moving the parser.
            code = BaseLookupKeyword(kCommonKeywords, word);
            if (code != -1)
                return code;
            if (!parser.SkipLine())
                return kEnd;
        }
    }

    // Gives the handlers the parser that Next uses, so an argument is read from right behind its
    // keyword. The reference is good for the lifetime of the reader.
    CUtlScriptParser& Parser() { return parser; }

    // An identifier looked up in a table (-1 when unknown); out keeps its
    // value when the block ends first.
    void ReadNamedValue(const SBaseKeyword* table, int32_t& out)
    {
        std::string name;
        if (parser.ReadIdentifier(name))
            out = BaseLookupKeyword(table, name);
    }

private:
    CUtlScriptParser parser;
    bool skipsComments;
    std::string word;
};

}  // namespace

// Weapons and attachments ---------------------------------------------------

namespace {

// Without a template manager the result is null, so descriptions can still be read with no visuals
// attached.
Visual::CResourceTemplate* FindModelTemplate(const Visual::CTemplateManager* templates, int32_t id)
{
    return templates != nullptr ? templates->FindResourceTemplate(uint32_t(id)) : nullptr;
}

Visual::CEffectTemplate* FindShotEffectTemplate(const Visual::CTemplateManager* templates, int32_t id)
{
    return templates != nullptr ? templates->FindEffectTemplate(uint32_t(id)) : nullptr;
}

// Files the node under the id before the description it replaces goes, so
// no node outlives its description.
template <class TDescription, class TNode>
void Keep(std::map<int32_t, std::unique_ptr<TDescription>>& descriptions,
          std::map<int32_t, std::unique_ptr<TNode>>& nodes, int32_t id, std::unique_ptr<TDescription> description)
{
    // The node is tied to the object behind the pointer, not to the unique_ptr. Moving the pointer
    // into the map on the next line leaves the object at its address, so the node's link stays
    // valid.
    nodes[id] = std::make_unique<TNode>(*description);
    descriptions[id] = std::move(description);
}

}  // namespace

// Starts an empty set; ReadText can fill it later from a text in memory.
CWeaponSet::CWeaponSet(const Visual::CTemplateManager* templates) : templates(templates) {}

CWeaponSet::CWeaponSet(const std::string& path, const Visual::CTemplateManager* templates,
                       CItemDefinitionTable& table)
    : templates(templates)
{
    ReadText(FsLoadTextFile(path), path, table);
}

CWeaponSet::~CWeaponSet()
{
    // A node only points at its description; none reads it while going.
    weapons.clear();
    weaponNodes.clear();
    attachments.clear();
    attachmentNodes.clear();
}

void CWeaponSet::ReadText(const std::string& text, const std::string& source, CItemDefinitionTable& table)
{
    // The handler captures by reference, which holds because ReadEntries calls it before returning
    // and does not keep it.
    ReadEntries(text, kWeaponHeaders, [&](const SItemHead& head, const std::string& block) {
        if (head.header == kWeapon) {
            auto description = std::make_unique<CWeaponDescription>(head.id, table);
            // The defaults depend on the class in the head, and the block then changes just what
            // it names. An unknown or absent class arrives here as -1.
            Logic::Kv::SItemWeaponData data = Logic::Kv::SItemWeaponData::Defaults(head.first);
            // Holds the model id for two uses: the template lookup and the registered definition.
            // Without a ResourceId line a weapon registers 0, whereas an attachment registers -1.
            int32_t value = 0;
            CBlockReader reader(block, true);
            CUtlScriptParser& parser = reader.Parser();
            for (int32_t code = reader.Next(kWeaponKeywords); code != kEnd; code = reader.Next(kWeaponKeywords)) {
                switch (code) {
                case Code("damn"): parser.ReadInt(data.damage); break;
                case Code("bxrn"): parser.ReadFloat(data.bestRange); break;
                case Code("stfc"): {
                    int32_t stance = -1;
                    float factor = 1.0f;
                    parser.ReadInt(stance);
                    parser.ReadFloat(factor);
                    // The factor multiplies the default of the weapon class and does not replace
                    // it, so repeated lines build up: two lines with 0.5 for stance 2 leave a
                    // quarter of its default. A stance outside 0 to 3 is ignored, as it would
                    // index past the four factors, but both of its numbers have been read by then.
                    if (stance >= 0 && stance < 4)
                        data.stanceFactors[stance] *= factor;
                    break;
                }
                case Code("sprd"): parser.ReadFloat(data.spread); break;
                case Code("brst"): parser.ReadInt(data.burst); break;
                case Code("auto"): parser.ReadInt(data.autoFire); break;
                case Code("rpmt"): parser.ReadInt(data.rpm); break;
                case Code("clip"): parser.ReadInt(data.clipSize); break;
                case Code("ammo"): reader.ReadNamedValue(kCalibres, data.calibre); break;
                case Code("gtyp"): reader.ReadNamedValue(kGunTypes, data.gunType); break;
                case Code("qual"): parser.ReadInt(data.quality); break;
                case Code("rsid"):
                    if (parser.ReadInt(value))
                        description->modelTemplate = FindModelTemplate(templates, value);
                    break;
                case Code("sfid"): {
                    // A separate variable keeps the effect id from overwriting the model id, which
                    // is still needed for the registration below.
                    int32_t effect = 0;
                    if (parser.ReadInt(effect))
                        description->shotEffectTemplate = FindShotEffectTemplate(templates, effect);
                    break;
                }
                case Code("anco"): {
                    CMatVector3& point = description->anchorPoint;
                    parser.ReadVector3(point.x, point.y, point.z);
                    break;
                }
                case Code("disa"): data.disableAttachments = 1; break;
                // Next returns a code of its table or a common one. As each code of the weapon
                // table has a case above, apart from kEnd, which ends the loop, just the common
                // keywords arrive here. A new row in the table needs its own case, or its code
                // would be handed to ReadCommonKeyword.
                default: description->ReadCommonKeyword(code, parser); break;
                }
            }
            // Registration waits for the end of the block, when data is complete. It must also
            // come before Keep, because the move there leaves the local pointer empty. The table
            // entry uses the description's item id, while the maps of this set use the id from the
            // head.
            description->RegisterDefinition(
                Logic::Kv::CreateWeaponDefinition(description->GetItemId(), value, data), source);
            Keep(weapons, weaponNodes, head.id, std::move(description));
        } else {
            // kWeaponHeaders has two headers, so what is not a weapon is an attachment. A third
            // header would need a branch of its own.
            auto description = std::make_unique<CWeaponAttachmentDescription>(head.id, table);
            Logic::Kv::SItemAttachmentData data = Logic::Kv::SItemAttachmentData::Defaults(head.first);
            int32_t value = -1;
            CBlockReader reader(block, false);
            CUtlScriptParser& parser = reader.Parser();
            for (int32_t code = reader.Next(kAttachmentKeywords); code != kEnd;
                 code = reader.Next(kAttachmentKeywords)) {
                switch (code) {
                case Code("rsid"):
                    if (parser.ReadInt(value))
                        description->modelTemplate = FindModelTemplate(templates, value);
                    break;
                case Code("sfid"): {
                    int32_t effect = 0;
                    if (parser.ReadInt(effect))
                        description->shotEffectTemplate = FindShotEffectTemplate(templates, effect);
                    break;
                }
                case Code("sile"): parser.ReadInt(data.silencing); break;
                case Code("accu"): parser.ReadInt(data.accuracy); break;
                default: description->ReadCommonKeyword(code, parser); break;
                }
            }
            description->RegisterDefinition(
                Logic::Kv::CreateAttachmentDefinition(description->GetItemId(), value, data), source);
            Keep(attachments, attachmentNodes, head.id, std::move(description));
        }
    });
}

// Initialises the nodes the set holds now. Nodes from entries read afterwards, and those made by
// CreateWeapon or CreateAttachment, are not covered by this call.
void CWeaponSet::LoadResources()
{
    for (auto& [id, node] : weaponNodes)
        node->Init();
    for (auto& [id, node] : attachmentNodes)
        node->Init();
}

// Makes a new node that belongs to the caller, apart from the one the set keeps for the id. It
// refers to the set's description, so it must not be used after the set is destroyed or the entry
// is read again under the same id. An unknown id gives null.
std::unique_ptr<CWeapon> CWeaponSet::CreateWeapon(int32_t id) const
{
    const CWeaponDescription* description = FindWeapon(id);
    return description != nullptr ? std::make_unique<CWeapon>(*description) : nullptr;
}

std::unique_ptr<CWeaponAttachment> CWeaponSet::CreateAttachment(int32_t id) const
{
    const CWeaponAttachmentDescription* description = FindAttachment(id);
    return description != nullptr ? std::make_unique<CWeaponAttachment>(*description) : nullptr;
}

// The set keeps ownership. Reading another entry with this id destroys the description returned
// here.
const CWeaponDescription* CWeaponSet::FindWeapon(int32_t id) const
{
    const auto found = weapons.find(id);
    return found != weapons.end() ? found->second.get() : nullptr;
}

const CWeaponAttachmentDescription* CWeaponSet::FindAttachment(int32_t id) const
{
    const auto found = attachments.find(id);
    return found != attachments.end() ? found->second.get() : nullptr;
}

// Returns the set's own node, the one LoadResources initialises, and not a new one as CreateWeapon
// does.
CWeapon* CWeaponSet::FindWeaponNode(int32_t id) const
{
    const auto found = weaponNodes.find(id);
    return found != weaponNodes.end() ? found->second.get() : nullptr;
}

CWeaponAttachment* CWeaponSet::FindAttachmentNode(int32_t id) const
{
    const auto found = attachmentNodes.find(id);
    return found != attachmentNodes.end() ? found->second.get() : nullptr;
}

// Clothing ------------------------------------------------------------------

CClothingSet::CClothingSet(const std::string& path, CItemDefinitionTable& table)
{
    ReadText(FsLoadTextFile(path), path, table);
}

void CClothingSet::ReadText(const std::string& text, const std::string& source, CItemDefinitionTable& table)
{
    ReadEntries(text, kClothingHeaders, [&](const SItemHead& head, const std::string& block) {
        auto description = std::make_unique<CClothingDescription>(head.id, table);
        // The body part picks the defaults; the number in the head is not used until the
        // registration.
        Logic::Kv::SItemClothingData data = Logic::Kv::SItemClothingData::Defaults(head.first);
        CBlockReader reader(block, true);
        CUtlScriptParser& parser = reader.Parser();
        for (int32_t code = reader.Next(kClothingKeywords); code != kEnd; code = reader.Next(kClothingKeywords)) {
            switch (code) {
            case Code("armr"): parser.ReadInt(data.armor); break;
            case Code("cdst"): parser.ReadInt(data.camoDesert); break;
            case Code("cwds"): parser.ReadInt(data.camoWoods); break;
            case Code("cubn"): parser.ReadInt(data.camoUrban); break;
            case Code("cnhg"): parser.ReadInt(data.camoNight); break;
            case Code("prop"): {
                // Unlike the lines above, this one goes through a local that starts at -1, so the
                // default in data is replaced by whatever the local holds.
                int32_t property = -1;
                parser.ReadInt(property);
                data.property = property;
                break;
            }
            default: description->ReadCommonKeyword(code, parser); break;
            }
        }
        // The number from the head goes where a weapon passes its model id. Insert comes after
        // this call, since the move gives up the description that still supplies the item id.
        description->RegisterDefinition(
            Logic::Kv::CreateClothingDefinition(description->GetItemId(), head.number, data), source);
        Insert(std::move(description));
    });
}

const CClothingDescription* FindClothingDescription(int32_t id, const CClothingSet& set)
{
    return set.Find(id);
}

// Items ---------------------------------------------------------------------

CItemSet::CItemSet(const std::string& path, CItemDefinitionTable& table)
{
    ReadText(FsLoadTextFile(path), path, table);
}

void CItemSet::ReadText(const std::string& text, const std::string& source, CItemDefinitionTable& table)
{
    // Same course as for clothing, with a type in place of a body part, but comments in the block
    // are recognised just at the start of a line.
    ReadEntries(text, kItemHeaders, [&](const SItemHead& head, const std::string& block) {
        auto description = std::make_unique<CItemDescription>(head.id, table);
        Logic::Kv::SItemToolData data = Logic::Kv::SItemToolData::Defaults(head.first);
        CBlockReader reader(block, false);
        CUtlScriptParser& parser = reader.Parser();
        for (int32_t code = reader.Next(kItemKeywords); code != kEnd; code = reader.Next(kItemKeywords)) {
            switch (code) {
            case Code("sbty"): parser.ReadInt(data.subType); break;
            case Code("chrg"): parser.ReadInt(data.charges); break;
            case Code("rqrm"): parser.ReadInt(data.requirement); break;
            case Code("effi"): parser.ReadInt(data.efficiency); break;
            case Code("rang"): parser.ReadFloat(data.range); break;
            default: description->ReadCommonKeyword(code, parser); break;
            }
        }
        description->RegisterDefinition(
            Logic::Kv::CreateToolDefinition(description->GetItemId(), head.number, data), source);
        Insert(std::move(description));
    });
}

// Ammunition ----------------------------------------------------------------

CAmmunitionSet::CAmmunitionSet(const std::string& path, CItemDefinitionTable& table)
{
    ReadText(FsLoadTextFile(path), path, table);
}

void CAmmunitionSet::ReadText(const std::string& text, const std::string& source, CItemDefinitionTable& table)
{
    ReadEntries(text, kAmmunitionHeaders, [&](const SItemHead& head, const std::string& block) {
        auto description = std::make_unique<CAmmunitionDescription>(head.id, table);
        // An ammunition head has no type, so all entries start from the same defaults.
        Logic::Kv::SItemAmmunitionData data = Logic::Kv::SItemAmmunitionData::Defaults();
        CBlockReader reader(block, false);
        CUtlScriptParser& parser = reader.Parser();
        for (int32_t code = reader.Next(kAmmunitionKeywords); code != kEnd;
             code = reader.Next(kAmmunitionKeywords)) {
            switch (code) {
            // Calibres use the same table as the weapon blocks, so equal names give equal numbers:
            // "7_62mm" is 11 in both. Changing the table for one side would break that match.
            case Code("ammo"): reader.ReadNamedValue(kCalibres, data.calibre); break;
            case Code("damg"): reader.ReadNamedValue(kDamageTypes, data.damageType); break;
            case Code("proj"): parser.ReadInt(data.projectiles); break;
            case Code("boxs"): parser.ReadInt(data.boxSize); break;
            case Code("amrf"): parser.ReadFloat(data.armorFactor); break;
            default: description->ReadCommonKeyword(code, parser); break;
            }
        }
        description->RegisterDefinition(Logic::Kv::CreateAmmunitionDefinition(description->GetItemId(), data),
                                        source);
        Insert(std::move(description));
    });
}

// Consumables ---------------------------------------------------------------

CConsumableSet::CConsumableSet(const std::string& path, CItemDefinitionTable& table)
{
    ReadText(FsLoadTextFile(path), path, table);
}

void CConsumableSet::ReadText(const std::string& text, const std::string& source, CItemDefinitionTable& table)
{
    ReadEntries(text, kConsumableHeaders, [&](const SItemHead& head, const std::string& block) {
        auto description = std::make_unique<CConsumableDescription>(head.id, table);
        // The consumable type from the head selects the defaults and is not passed on by itself.
        Logic::Kv::SItemConsumableData data = Logic::Kv::SItemConsumableData::Defaults(head.first);
        CBlockReader reader(block, false);
        CUtlScriptParser& parser = reader.Parser();
        for (int32_t code = reader.Next(kConsumableKeywords); code != kEnd;
             code = reader.Next(kConsumableKeywords)) {
            switch (code) {
            case Code("effi"): parser.ReadInt(data.efficiency); break;
            case Code("stck"): parser.ReadInt(data.stackSize); break;
            default: description->ReadCommonKeyword(code, parser); break;
            }
        }
        description->RegisterDefinition(Logic::Kv::CreateConsumableDefinition(description->GetItemId(), data),
                                        source);
        Insert(std::move(description));
    });
}

// Collectibles --------------------------------------------------------------

CCollectibleSet::CCollectibleSet(const std::string& path, CItemDefinitionTable& table)
{
    ReadText(FsLoadTextFile(path), path, table);
}

void CCollectibleSet::ReadText(const std::string& text, const std::string& source, CItemDefinitionTable& table)
{
    ReadEntries(text, kCollectibleHeaders, [&](const SItemHead& head, const std::string& block) {
        auto description = std::make_unique<CCollectibleDescription>(head.id, table);
        Logic::Kv::SItemCollectibleData data = Logic::Kv::SItemCollectibleData::Defaults();
        CBlockReader reader(block, false);
        CUtlScriptParser& parser = reader.Parser();
        for (int32_t code = reader.Next(kCollectibleKeywords); code != kEnd;
             code = reader.Next(kCollectibleKeywords)) {
            switch (code) {
            case Code("stck"): parser.ReadInt(data.stackSize); break;
            // The keyword alone sets the flag; no argument is read.
            case Code("comy"): data.convertToMoney = 1; break;
            default: description->ReadCommonKeyword(code, parser); break;
            }
        }
        description->RegisterDefinition(Logic::Kv::CreateCollectibleDefinition(description->GetItemId(), data),
                                        source);
        Insert(std::move(description));
    });
}

// All six -------------------------------------------------------------------

SItemDescriptionSets LoadItemDescriptions(const std::string& rootPath, Logic::Kv::CCharacterDatabase& database,
                                          const Visual::CTemplateManager* templates)
{
    // The table belongs to the database, so the definitions of all six sets end up in one place.
    CItemDefinitionTable& table = database.GetItemTable();
    SItemDescriptionSets sets;
    // The path is joined without a separator, so a root that is not empty must end with one:
    // "data/" gives "data/configs/weapons.txt".
    sets.weapons = std::make_unique<CWeaponSet>(rootPath + "configs/weapons.txt", templates, table);
    sets.clothings = std::make_unique<CClothingSet>(rootPath + "configs/clothings.txt", table);
    sets.items = std::make_unique<CItemSet>(rootPath + "configs/items.txt", table);
    sets.ammunition = std::make_unique<CAmmunitionSet>(rootPath + "configs/ammunition.txt", table);
    sets.consumables = std::make_unique<CConsumableSet>(rootPath + "configs/consumables.txt", table);
    sets.collectibles = std::make_unique<CCollectibleSet>(rootPath + "configs/collectibles.txt", table);
    // Has to follow the six constructors, which fill the item table; called earlier, it would run
    // before some definitions were registered.
    database.PriceTemplates();
    return sets;
}

std::vector<const SBaseKeyword*> ItemDescriptionKeywordTables()
{
    // The tables are static arrays, so the pointers stay valid. They carry no length; the row with
    // -1 closes each table.
    return {
        kWeaponHeaders,
        kClothingHeaders,
        kItemHeaders,
        kAmmunitionHeaders,
        kConsumableHeaders,
        kCollectibleHeaders,
        kWeaponClasses,
        kBodyParts,
        kItemTypes,
        kConsumableTypes,
        kCalibres,
        kGunTypes,
        kDamageTypes,
        kCommonKeywords,
        kWeaponKeywords,
        kAttachmentKeywords,
        kClothingKeywords,
        kItemKeywords,
        kAmmunitionKeywords,
        kConsumableKeywords,
        kCollectibleKeywords,
    };
}

}  // namespace Game::Kv
