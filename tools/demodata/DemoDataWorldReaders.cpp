/*
 * Checks whether a game data file can be opened by the same loaders the game uses, and answers
 * false with a reason when it cannot. A typical reader takes a path, loads or looks up the file,
 * runs the loader under a guard that records file system failures, and then tests that something
 * usable came out. The level readers go further: they build a whole level with the services it
 * borrows and hand it to an inspection that holds it to tutorial or campaign rules. The display,
 * the physics main and the level services are made on first use and shared by later readers. The
 * constants at the end pair each reader function with a display name for use by other code.
 */
#include "tools/demodata/DemoDataWorldReaders.h"

#include "animation/AniAnimation.h"
#include "base/BaseExit.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "base/BaseString.h"
#include "base/UtlScriptParser.h"
#include "display/DspTexture.h"
#include "display/DspTypes.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "effects/EftEffectTemplate.h"
#include "effects/EftManager.h"
#include "fendrix/include/FdxEffect.h"
#include "fendrix/include/FdxManager.h"
#include "game/Dynamics.h"
#include "game/EntityDescriptions.h"
#include "game/GroundDecalDefinitions.h"
#include "game/ItemDescriptionSets.h"
#include "game/Level.h"
#include "game/MoveEffects.h"
#include "game/PlayerBodyFile.h"
#include "game/WaterEffects.h"
#include "logic/System.h"
#include "logic/ai/AIVocabulary.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/level/LogicPath.h"
#include "game/TutorialNames.h"
#include "logic/tactical/Grid.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/World.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldMapSetting.h"
#include "logic/world/WorldQuestDefinitions.h"
#include "materials/DspChunkFile.h"
#include "materials/MtlWater.h"
#include "navigation/NavMesh.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "physics/PskRagdoll.h"
#include "physics/PskRagdollInstance.h"
#include "scene/DspMeshGrid.h"
#include "scene/ScnResource.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainMain.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/game/ToolTutorialYard.h"
#include "materials/MtlMaterialCallbacks.h"
#include "tools/demodata/DemoDataEffects.h"
#include "tools/demodata/DemoDataInterface.h"
#include "visual/LightMaps.h"
#include "visual/VisPhysicMaterials.h"
#include "visual/VisTemplates.h"
#include "visual/VisWaterTemplates.h"
#include "visual/VolumeFX.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"
#include "game/Vehicle.h"
#include "game/WorldMarker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tools::Demo {

// Returns the one display the readers share. The static is initialised by the first call, so the
// display is set up once and later calls only return the pointer.
CDspMainDX9* DemoReaderDisplay()
{
    static CDspMainDX9* const display = [] {
        CDspMainDX9* made = ToolSharedWindowedDisplay();
        // The display is handed the address of this object, so it is static and outlives the call.
        // Registration sits inside the initialiser, which keeps the callbacks from being added
        // again on each call.
        static CMtlMaterialCallbacks callbacks;
        made->AddMaterialCallbacks(&callbacks);
        return made;
    }();
    return display;
}

}  // namespace Tools::Demo

namespace Tools::Demo::World {

namespace {

// While a reader runs, the file system's fatal path (a file that does not
// open, a read past its end) is recorded instead of ending the process, so
// that the reader can answer false with the reason.
class CReadGuard {
public:
    CReadGuard()
    {
        // The list is shared by all guards, so it is emptied here to keep an earlier reader's
        // failures out of this one. For the same reason a guard made while another is active would
        // drop what the outer one has recorded; loaders with their own guard must finish before
        // the next guard starts.
        Failures().clear();
        // The old callback and its context have to be fetched before the new ones are set, since
        // the destructor puts exactly this pair back.
        previousCallback = CFsFileSystem::GetInstance()->GetErrorCallback(previousContext);
        CFsFileSystem::GetInstance()->SetErrorCallback(this, &Record);
        previousExit = BaseSetExitHook(&RecordExit);
    }
    // What was installed before (the check's own recorder) comes back.
    ~CReadGuard()
    {
        // Undone in the reverse order of the constructor, so the process is left with the hooks it
        // had before the guard.
        BaseSetExitHook(previousExit);
        CFsFileSystem::GetInstance()->SetErrorCallback(previousContext, previousCallback);
    }
    // A copy would restore the previous hooks a second time, possibly after somebody else had
    // installed new ones.
    CReadGuard(const CReadGuard&) = delete;
    CReadGuard& operator=(const CReadGuard&) = delete;

    // False, with the first failure as the reason, once the file system
    // reported one.
    bool Clean(std::string& why) const
    {
        if (Failures().empty())
            return true;
        // Only the first failure becomes the reason, because later ones are often consequences of
        // it: the loader goes on running after a failure has been recorded.
        why = Failures().front();
        return false;
    }

private:
    // A function-local static, built on first use. It is not a member because Record is static and
    // ignores its context pointer, so it has no guard object to write to.
    static std::vector<std::string>& Failures()
    {
        static std::vector<std::string> failures;
        return failures;
    }
    static void Record(void*, int32_t code, bool, const std::string& path)
    {
        // Open and read failures have their own wording; any other code is reported as a missing
        // size.
        const char* what = code == CFsFileSystem::kErrorOpen   ? "does not open"
                           : code == CFsFileSystem::kErrorRead ? "cannot be read whole"
                                                               : "has no size";
        // The path is the check's to name; a second file the reader needed
        // is named here.
        std::string lowered = path;
        BaseStringToLower(lowered);
        Failures().push_back("the file system reports that " + lowered + " " + what);
    }
    // Does nothing on purpose. With this hook in place a fatal error comes back to the loader
    // instead of ending the process, so loaders can return with partial results and the guard has
    // to be asked before a result is believed.
    static void RecordExit(int32_t) {}

    BaseExitHook previousExit = nullptr;
    void* previousContext = nullptr;
    CFsFileSystem::ErrorCallback previousCallback = nullptr;
};

// False, with the reason, when the file system finds the file neither in an
// archive nor on disk.
bool Present(const std::string& path, std::string& why)
{
    if (CFsFileSystem::GetInstance()->FileExists(path, false))
        return true;
    why = "the file system does not find it";
    return false;
}

// Runs a reader with the file system's failures recorded: false with the
// first failure, else false with the refusal when the reader answers false.
template <typename TRead>
bool ReadGuarded(const char* refusal, std::string& why, TRead read)
{
    // The guard lives in this function, not in the lambda. Objects the lambda creates are
    // therefore destroyed before Clean looks, and a failure raised while they close still counts.
    CReadGuard guard;
    const bool accepted = read();
    // A recorded failure goes before the loader's own answer, in both directions: it overrules a
    // true, and it gives a more exact reason than the refusal text when the answer is false. On
    // success why is left as it was.
    if (!guard.Clean(why))
        return false;
    if (!accepted) {
        why = refusal;
        return false;
    }
    return true;
}

// Compares without regard to letter case, since the paths may be spelled in either. An empty
// suffix matches any text, and a text shorter than the suffix never matches.
bool EndsWith(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size())
        return false;
    // The characters go through unsigned char because tolower is undefined for negative values,
    // which a plain char can hold for letters outside ASCII.
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}

// The data root of a file the game names by a fixed path under it.
bool RootOf(const std::string& gamePath, const std::string& suffix, std::string& root, std::string& why)
{
    // Several loaders take only the data root and add the fixed path themselves. Refusing other
    // paths here ensures that the file such a loader opens is the one that was asked about.
    if (!EndsWith(gamePath, suffix)) {
        why = "the game reads this kind of file only as " + suffix;
        return false;
    }
    root = gamePath.substr(0, gamePath.size() - suffix.size());
    return true;
}

// The folder (with its separator) and the name of a path.
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    // Only the backslash counts as a separator. A path without one gives an empty folder and the
    // whole path as the name.
    const size_t slash = path.find_last_of('\\');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the first dot, not the last: main.dsc gives main, and a.b.txt gives a. Without a dot
// find returns npos and the whole name is kept.
std::string Stem(const std::string& name)
{
    return name.substr(0, name.find('.'));
}

// A file's whole bytes through the file system; false when it is in no
// archive and not on disk.
bool LoadBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& why)
{
    std::unique_ptr<CFsFileInput> input = CFsFileInput::OpenIfPresent(path);
    if (input == nullptr) {
        why = "the file system does not find it";
        return false;
    }
    bytes.resize(input->GetSize());
    // An empty file succeeds with an empty vector, so a caller for whom empty is wrong has to test
    // for it.
    if (!bytes.empty())
        input->Read(bytes.data(), uint32_t(bytes.size()));
    // The stream's open state is read again after the read; a stream that is no longer open means
    // the bytes did not all arrive, and the buffer is not to be used.
    if (!input->IsOpen()) {
        why = "it cannot be read whole";
        return false;
    }
    return true;
}

// A text the game reads through its text loader: present, and up to the
// first zero byte.
bool LoadText(const std::string& path, std::string& text, std::string& why)
{
    // Looked up first so that a missing file gets the plain reason and does not reach the text
    // loader's fatal path.
    if (!Present(path, why))
        return false;
    // This guard ends with the function. Callers load their texts before they enter ReadGuarded,
    // so the two guards do not overlap.
    CReadGuard guard;
    text = FsLoadTextFile(path);
    return guard.Clean(why);
}

// Returns the shared physics main and makes it when no instance is registered yet. An existing
// instance is used as it is and only gets the ground material if that is lacking.
CPskMain& Physics()
{
    static CPskMain* const main = [] {
        CPskMain* made = CPskMain::GetInstance();
        if (made == nullptr) {
            made = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
            CPskMain::SetInstance(made);
        }
        // Looked up by name first, so that a ground material somebody else has created keeps its
        // id.
        if (made->FindMaterial("ground") == nullptr)
            made->CreateMaterial("ground")->id = 1;
        return made;
    }();
    return *main;
}

// The template file of the definition set beside a file under the root.
bool LoadTemplates(const std::string& root, Visual::CTemplateManager& templates, std::string& why)
{
    // The root is joined without a separator, so it must be empty or end in one, as RootOf and
    // SplitPath deliver it.
    const std::string path = root + "main.vtp";
    // Does not use Present, because the missing file here is not the one the caller asked about
    // and the reason has to name it.
    if (!CFsFileSystem::GetInstance()->FileExists(path, false)) {
        why = "it needs main.vtp, which the file system does not find";
        return false;
    }
    return ReadGuarded("main.vtp beside it is refused", why, [&] {
        CFsFileInput stream(path, false);
        CBaseProgress quiet;
        return templates.ReadTemplateFile(stream, quiet);
    });
}

// ---------------------------------------------------------------------------

bool OpenTemplateFile(const std::string& gamePath, std::string& why)
{
    return ReadGuarded("the template file reader refuses it", why, [&] {
        CFsFileInput stream(gamePath, false);
        Visual::CTemplateManager templates(false);
        CBaseProgress quiet;
        // Three conditions in order: the file is open, the reader accepts all of it, and at least
        // one template came out. A well-formed file without templates is refused.
        return stream.IsOpen() && templates.ReadTemplateFile(stream, quiet) && !templates.GetTemplates().empty();
    });
}

// Descriptions are read against the templates of main.vtp in the same folder, so a missing or
// refused main.vtp fails this file too, with a reason that names main.vtp.
bool OpenEntityDescriptions(const std::string& gamePath, std::string& why)
{
    std::string folder, name;
    SplitPath(gamePath, folder, name);
    // Declared outside the lambda because the description set is built over it and must not
    // outlive it.
    Visual::CTemplateManager templates(false);
    if (!LoadTemplates(folder, templates, why))
        return false;
    return ReadGuarded("the entity description reader refuses it", why, [&] {
        Game::CEntityDescriptionSet descriptions(templates);
        // The loader is given the folder and the stem, not the path, and settles on the file
        // itself. A set that loads but holds no description counts as refused.
        return descriptions.Load(folder, Stem(name)) && !descriptions.GetDescriptions().empty();
    });
}

bool OpenDecalTemplates(const std::string& gamePath, std::string& why)
{
    return ReadGuarded("the dynamic decal template reader refuses it", why, [&] {
        CFsFileInput stream(gamePath, false);
        PatchGround::CDynamicDecalTemplates templates;
        return stream.IsOpen() && templates.Read(stream);
    });
}

// The template is built by a constructor, which has no result to test. What decides is whether the
// file system recorded a failure and whether the file had any bytes; the content itself is not
// judged here.
bool OpenWaterTemplate(const std::string& gamePath, std::string& why)
{
    // Called for its effect: the display has to exist before water is made. The returned pointer
    // is not needed.
    DemoReaderDisplay();
    std::vector<uint8_t> bytes;
    if (!LoadBytes(gamePath, bytes, why))
        return false;
    return ReadGuarded("an empty water template", why, [&] {
        CFsFileInput stream(gamePath, false);
        CMtlWaterTemplate water(stream);
        return !bytes.empty();
    });
}

// Passes only when the loader made at least as many records as the list has lines that are not
// blank. This second count is needed because the loader alone would accept a list with some of its
// files missing.
bool OpenWaterList(const std::string& gamePath, std::string& why)
{
    DemoReaderDisplay();
    std::string folder, name;
    SplitPath(gamePath, folder, name);
    std::string text;
    if (!LoadText(gamePath, text, why))
        return false;
    size_t records = 0;
    const bool any = ReadGuarded("the water list names no water file the reader takes", why, [&] {
        Visual::CWaterTemplates waters(folder, 50.0f);
        waters.ReadWaterList(name, nullptr);
        // Copied out because the set is gone when the lambda returns, while the count is compared
        // further down.
        records = waters.Records().size();
        return records != 0;
    });
    if (!any)
        return false;
    // The list skips a water file it cannot find; the set holds each it names.
    // Every line that is not blank is one water file.
    size_t lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // The newline is not in the skipped set, so on a blank line the search stops at end itself
        // and the line is not counted. Trailing blanks at the end of the text give npos, which is
        // not below end either. For the text a, newline, newline, b the rounds see start 0 and end
        // 1, start 2 and end 2, start 3 and end 4, which makes two lines.
        if (text.find_first_not_of(" \t\r", start) < end)
            ++lines;
        // Steps over the newline. After a last line without one, end is the text size and start
        // passes it, which ends the loop.
        start = end + 1;
    }
    // Fewer records than lines means that the loader passed over a file. More records than lines
    // would not be refused.
    if (records < lines) {
        why = "a water file the list names is missing or unread";
        return false;
    }
    return true;
}

// The three effect texts: the game opens each and hands its whole length to
// the definitions' reader, which takes any text; refused is only a file that
// is not there or does not read whole.
template <typename TRead>
bool OpenEffectText(const std::string& gamePath, std::string& why, TRead read)
{
    return ReadGuarded("an empty definition text", why, [&] {
        CFsFileInput stream(gamePath, false);
        if (stream.IsOpen())
            read(stream);
        // The verdict rests on the length alone, since read returns nothing. A file that did not
        // open has left a recorded failure, which ReadGuarded reports ahead of the empty-text
        // reason.
        return stream.GetSize() != 0;
    });
}

bool OpenWaterEffects(const std::string& gamePath, std::string& why)
{
    // The manager stays empty; no main.vtp is loaded for this check. It is declared before the
    // definitions that keep a pointer to it, so it is destroyed after them.
    Visual::CTemplateManager templates(false);
    Game::CWaterEffectDefinitions definitions(&templates);
    return OpenEffectText(gamePath, why, [&](CFsFileInput& stream) { definitions.Read(stream, stream.GetSize()); });
}

bool OpenDynamicDecals(const std::string& gamePath, std::string& why)
{
    Game::Ground::DynamicDecal::CDefinitions definitions(nullptr);
    return OpenEffectText(gamePath, why, [&](CFsFileInput& stream) { definitions.Read(stream, stream.GetSize()); });
}

bool OpenMoveEffects(const std::string& gamePath, std::string& why)
{
    // Declaration order matters here: the move effects are given pointers to both objects, and
    // locals are destroyed in reverse order, so the borrower goes first.
    Visual::CTemplateManager templates(false);
    Game::Ground::DynamicDecal::CDefinitions decals(nullptr);
    Game::CMoveEffectDefinitions definitions(&templates, &decals);
    return OpenEffectText(gamePath, why, [&](CFsFileInput& stream) { definitions.Read(stream, stream.GetSize()); });
}

// Works from two views of the file: the raw chunk directory says what the file claims to hold, and
// the resource built from it says what the reader kept. Only the contradiction between the two is
// refused.
bool OpenMeshDescriptor(const std::string& gamePath, std::string& why)
{
    DemoReaderDisplay();
    std::vector<uint8_t> bytes;
    if (!LoadBytes(gamePath, bytes, why))
        return false;
    CDspChunkFile chunks;
    // The size is tested before the container is opened, so a file under four bytes is turned away
    // without being parsed.
    if (bytes.size() < 4 || !chunks.Open(bytes.data(), uint32_t(bytes.size()))) {
        why = "not a chunk container";
        return false;
    }
    return ReadGuarded("the mesh descriptor reader finds its chunks damaged or inconsistent", why, [&] {
        CScnResource resource(gamePath, 0);
        // The reader drops everything of a damaged or inconsistent descriptor.
        const bool empty = resource.GetMeshFile() == nullptr && resource.GetSkeleton() == nullptr &&
                           resource.GetGeometryMeshCount() == 0 && resource.GetJointMap() == nullptr;
        // Becomes true as soon as one of the five part chunks is in the directory; after that the
        // or skips the remaining lookups.
        bool holdsParts = false;
        for (const char* part : {"meshfile", "jointmap", "skeleton", "skininfo", "geomesh"})
            holdsParts = holdsParts || DspFindChunk(part, chunks.Directory()) != 0;
        // A container with none of these chunks passes although the resource is empty, because
        // nothing was dropped. With a skeleton chunk present and nothing at all in the resource,
        // the file is refused.
        return !(empty && holdsParts);
    });
}

bool OpenTexture(const std::string& gamePath, std::string& why)
{
    DemoReaderDisplay();
    std::vector<uint8_t> bytes;
    if (!LoadBytes(gamePath, bytes, why))
        return false;
    CDspTextures* textures = DspTextures();
    if (textures == nullptr) {
        why = "no display to load textures on";
        return false;
    }
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    // Starts at an invalid value, so a loader that answers true without giving an id is still
    // caught by the id < 0 test below. The suffixes used for cube maps begin with a separator, so
    // they match whole file names: old_sky_day.dds is loaded as 2D.
    int32_t id = -1;
    // Cube maps are asked for as cubes; the loader refuses a 2D file then.
    const bool cube = EndsWith(gamePath, "\\environment_cube_01.dds") || EndsWith(gamePath, "\\sky_day.dds") ||
                      EndsWith(gamePath, "\\sky_night.dds");
    const uint32_t kind = cube ? kDspTextureCube : kDspTexture2D;
    if (!textures->LoadTextureFromMemory(stream, uint32_t(bytes.size()), 0, id, 0, kind, kDspFormatNone) || id < 0) {
        why = "the texture loader refuses it";
        return false;
    }
    // The texture manager is shared, so the loaded texture is given back; otherwise each checked
    // file would keep its texture for the rest of the run.
    textures->Release(id);
    return true;
}

// The item files: the game builds each set over the path it names.
template <typename TSet>
bool OpenItemFile(const std::string& gamePath, const std::string& suffix, std::string& why)
{
    std::string root;
    // Only the path test matters here; the root itself is not used further.
    if (!RootOf(gamePath, suffix, root, why))
        return false;
    // The text is loaded before ReadGuarded so that a missing file and a file without items get
    // different reasons, and so that the two guards do not overlap.
    std::string text;
    if (!LoadText(gamePath, text, why))
        return false;
    return ReadGuarded("the item reader finds no item in it", why, [&] {
        // The set parses the text but puts the items it finds into this table, so the table is
        // what is tested. It is declared first and outlives the set.
        Logic::Kv::CItemDefinitionTable table;
        TSet set;
        set.ReadText(text, gamePath, table);
        return !table.GetDefinitions().empty();
    });
}

// This and the five functions after it differ only in the set type that parses the text and in the
// one path they accept. A new item file needs such a pair and a reader constant at the end.
bool OpenWeapons(const std::string& gamePath, std::string& why)
{
    return OpenItemFile<Game::Kv::CWeaponSet>(gamePath, "configs\\weapons.txt", why);
}
bool OpenClothings(const std::string& gamePath, std::string& why)
{
    return OpenItemFile<Game::Kv::CClothingSet>(gamePath, "configs\\clothings.txt", why);
}
bool OpenItems(const std::string& gamePath, std::string& why)
{
    return OpenItemFile<Game::Kv::CItemSet>(gamePath, "configs\\items.txt", why);
}
bool OpenAmmunition(const std::string& gamePath, std::string& why)
{
    return OpenItemFile<Game::Kv::CAmmunitionSet>(gamePath, "configs\\ammunition.txt", why);
}
bool OpenConsumables(const std::string& gamePath, std::string& why)
{
    return OpenItemFile<Game::Kv::CConsumableSet>(gamePath, "configs\\consumables.txt", why);
}
bool OpenCollectibles(const std::string& gamePath, std::string& why)
{
    return OpenItemFile<Game::Kv::CCollectibleSet>(gamePath, "configs\\collectibles.txt", why);
}

// Has two ways to fail after loading: one refused block fails the file even when other blocks were
// read, and a text without any character fails although no block was refused.
bool OpenCharacters(const std::string& gamePath, std::string& why)
{
    std::string root;
    if (!RootOf(gamePath, "configs\\characters.txt", root, why))
        return false;
    std::string text;
    if (!LoadText(gamePath, text, why))
        return false;
    Logic::Kv::CCharacterDatabase database;
    if (!database.ReadCharacterText(text, gamePath)) {
        why = "the character reader refuses a block";
        return false;
    }
    if (database.GetTemplateCount() == 0) {
        why = "the character reader finds no character";
        return false;
    }
    return true;
}

bool OpenQuests(const std::string& gamePath, std::string& why)
{
    std::string root;
    if (!RootOf(gamePath, "configs\\main_quests.txt", root, why))
        return false;
    if (!Present(gamePath, why))
        return false;
    return ReadGuarded("the quest reader finds no quest", why, [&] {
        // The reader gets the root and a prefix and finds its file from them, which is why only
        // configs\main_quests.txt can be accepted above.
        Logic::Kv::CQuestDefinitionMap quests = Logic::Kv::ReadQuestDefinitions(root, "main_");
        const bool any = !quests.empty();
        // The definitions in the map are released through this call, so whether there were any has
        // to be noted before it.
        Logic::Kv::FreeQuestDefinitions(quests);
        return any;
    });
}

bool OpenSectors(const std::string& gamePath, std::string& why)
{
    std::string root;
    if (!RootOf(gamePath, "configs\\main_sectors.txt", root, why))
        return false;
    // Only the sector text is filled in. The locations text stays empty, so this judges the
    // sectors on their own; OpenCampaignLevel is where both are loaded together.
    Logic::Kv::SWorldMapTexts texts;
    if (!LoadText(gamePath, texts.sectors, why))
        return false;
    Logic::Kv::CWorldMap map(root + "configs\\", texts, nullptr, nullptr);
    if (map.GetSectors().empty()) {
        why = "the sector reader finds no sector";
        return false;
    }
    return true;
}

bool OpenLocations(const std::string& gamePath, std::string& why)
{
    std::string root;
    if (!RootOf(gamePath, "configs\\main_locations.txt", root, why))
        return false;
    // Loaded only to prove that the file is there and can be read, with the plain reason if not.
    // CWorldLocations is given the path and not this text.
    std::string text;
    if (!LoadText(gamePath, text, why))
        return false;
    return ReadGuarded("the location reader finds no location", why, [&] {
        Logic::Kv::CWorldLocations locations(gamePath, nullptr, nullptr);
        return !locations.GetLocations().empty();
    });
}

bool OpenNavMesh(const std::string& gamePath, std::string& why)
{
    std::string folder, name;
    SplitPath(gamePath, folder, name);
    if (!Present(gamePath, why))
        return false;
    return ReadGuarded("the navigation mesh reader refuses it", why, [&] {
        // The mesh is created through a factory and must go back through Release. The result of
        // Init is kept in read, because the mesh cannot be asked after that.
        CNavMesh* mesh = CNavMesh::Create(0, folder);
        CFsFileInput file(gamePath, false);
        CBaseProgress quiet;
        const bool read = mesh != nullptr && file.IsOpen() && mesh->Init(file, quiet);
        CNavMesh::Release(mesh);
        return read;
    });
}

bool OpenPerception(const std::string& gamePath, std::string& why)
{
    std::string root;
    if (!RootOf(gamePath, "configs\\perception.txt", root, why))
        return false;
    if (!Present(gamePath, why))
        return false;
    // The reader takes the root and not the path, so the suffix test and the Present call above
    // speak for the file it will open.
    return ReadGuarded("the perception reader refuses it", why, [&] {
        Logic::Kv::SNoiseTable table;
        return Logic::Kv::ReadPerceptionNoise(root, table);
    });
}

bool OpenAITemplates(const std::string& gamePath, std::string& why)
{
    std::string root;
    if (!RootOf(gamePath, "configs\\templatesaidescription.txt", root, why))
        return false;
    if (!Present(gamePath, why))
        return false;
    return ReadGuarded("the AI template reader finds no template", why,
                       [&] { return !Logic::Kv::LoadAITemplates(root).empty(); });
}

// The materials are made in the physics main that the other readers share, so they have to be
// removed again to leave it as it was found.
bool OpenPhysicMaterials(const std::string& gamePath, std::string& why)
{
    std::string text;
    if (!LoadText(gamePath, text, why))
        return false;
    CPskMain& physics = Physics();
    std::vector<CPskMaterial*> made;
    Visual::ReadPhysicMaterials(text, physics, made);
    // Noted before the release loop, since the pointers in made must not be used afterwards.
    const bool any = !made.empty();
    for (CPskMaterial* material : made)
        material->Release();
    if (!any) {
        why = "the physics material reader makes no material of it";
        return false;
    }
    return true;
}

bool OpenRagdollDescription(const std::string& gamePath, std::string& why)
{
    std::string text;
    if (!LoadText(gamePath, text, why))
        return false;
    // The description is owned by this function and freed on return. Having no description and
    // having one without bodies are treated alike.
    std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(Physics(), text);
    if (description == nullptr || description->bodies.empty()) {
        why = "the ragdoll reader finds no body in it";
        return false;
    }
    return true;
}

// The loader is given the stem and the folder separately, in that order, which is the reverse of
// the entity description loader.
bool OpenRagdollSet(const std::string& gamePath, std::string& why)
{
    std::string folder, name;
    SplitPath(gamePath, folder, name);
    if (!Present(gamePath, why))
        return false;
    return ReadGuarded("the ragdoll set reader refuses it", why,
                       [&] { return PskLoadRagdollSet(Physics(), Stem(name), folder) != nullptr; });
}

bool OpenClip(const std::string& gamePath, std::string& why)
{
    // The bytes are not parsed; this load gives a missing or short file its own reason before the
    // clip reader opens the file again through a stream.
    std::vector<uint8_t> bytes;
    if (!LoadBytes(gamePath, bytes, why))
        return false;
    return ReadGuarded("the clip reader refuses it", why, [&] {
        CFsFileInput stream(gamePath, false);
        CAniAnimation clip;
        return clip.Read(stream);
    });
}

bool OpenPlayerBodyFile(const std::string& gamePath, std::string& why)
{
    std::string root;
    if (!RootOf(gamePath, "configs\\playerbodies.txt", root, why))
        return false;
    std::string text;
    if (!LoadText(gamePath, text, why))
        return false;
    // The parser returns a collection and no error, so an empty one is the only sign that nothing
    // was understood.
    if (Game::Kv::ReadPlayerBodyFile(text).empty()) {
        why = "the player body file reader finds no entry";
        return false;
    }
    return true;
}

bool OpenGrid(const std::string& gamePath, std::string& why)
{
    if (!Present(gamePath, why))
        return false;
    return ReadGuarded("the grid reader refuses it", why, [&] {
        CNavMesh* mesh = CNavMesh::Create(0, "grid");
        bool loaded = false;
        {
            // The inner block ends the lives of the grid and its file before the mesh is released,
            // because the grid is built on a reference to that mesh. The loaded flag is copied out
            // for use after the block.
            CFsFileInput file(gamePath, true);
            Logic::Kv::CGrid grid(*mesh, file);
            loaded = grid.IsLoaded();
        }
        CNavMesh::Release(mesh);
        return loaded;
    });
}

bool OpenMapSetting(const std::string& gamePath, std::string& why)
{
    std::string folder, name;
    SplitPath(gamePath, folder, name);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // map_harbor.txt passes and old_map_harbor.txt does not. It distinguishes upper and lower
    // case, unlike EndsWith.
    if (name.rfind("map_", 0) != 0) {
        why = "the game reads map settings only as map_<level>.txt";
        return false;
    }
    std::string text;
    if (!LoadText(gamePath, text, why))
        return false;
    CUtlScriptParser parser(text);
    Logic::Kv::CWorldMapSetting setting;
    Logic::Kv::CWorldMapSetting::ReadScript(parser, setting);
    // One of the three is enough: a door, a container, or an area whose right edge is above 1. A
    // setting with nothing but an area is therefore accepted.
    if (setting.GetDoors().empty() && setting.GetContainers().empty() && setting.GetArea().right <= 1.0f) {
        why = "the map setting reader finds nothing in it";
        return false;
    }
    return true;
}

// The services a level borrows, made once: the headless display, physics
// with its ground material, two light-map workers, mesh grids, the terrain
// root and the fog materials.
struct SLevelServices {
    // The three pointers are created with new in LevelServices and stay for the rest of the
    // process, so levels may borrow them without taking ownership.
    CDspMeshGrids* grids = nullptr;
    PatchGround::CMain* terrain = nullptr;
    Visual::VolumeFX::CMaterialFactory* fogMaterials = nullptr;
};

SLevelServices& LevelServices()
{
    static SLevelServices services = [] {
        SLevelServices made;
        DemoReaderDisplay();
        // The texture manager can be absent even after the display was asked for, so it is tested
        // before the flag is set.
        if (DspTextures() != nullptr)
            DspTextures()->quietOutOfVideoMemory = true;
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
        Physics();
        // Made before the terrain root, which takes the grids as its first argument.
        made.grids = new CDspMeshGrids(4096, 8);
        made.terrain = new PatchGround::CMain(made.grids, "terrain_test_color", "terrain_test_normal",
                                              "terrain_test_mask", Visual::CSystem::kGroundMaterialId,
                                              Visual::CSystem::kCellSize, Visual::CSystem::kHeightScale,
                                              PatchGround::STextureBudget{2, 25});
        made.fogMaterials = new Visual::VolumeFX::CDefaultMaterialFactory();
        return made;
    }();
    return services;
}

// What a check of a loaded level looks at before the level is released:
// false with what is wrong.
using LevelInspection = std::function<bool(const Game::CLevel&, const Logic::CLevel&, std::string&)>;

// Opens the level the way the game does, for the time of day asked (the
// night keeps the entities with the night bit), and lets the inspection
// look at it before its states are handed out.
bool OpenLevelWith(const std::string& gamePath, bool night, std::string& why, const LevelInspection& inspect)
{
    std::string root;
    const size_t at = gamePath.rfind("levels\\");
    if (at == std::string::npos) {
        why = "the game reads levels only under levels\\";
        return false;
    }
    root = gamePath.substr(0, at);
    if (!Present(gamePath, why))
        return false;
    SLevelServices& services = LevelServices();
    Visual::CTemplateManager templates(false);
    if (!LoadTemplates(root, templates, why))
        return false;
    // Placed after LoadTemplates, which runs a guard of its own and would clear this one's
    // records. From here one guard covers the descriptions, the water list, the level and the
    // inspection.
    CReadGuard guard;
    Game::CEntityDescriptionSet descriptions(templates);
    if (!descriptions.Load(root, "main") || !guard.Clean(why)) {
        // Clean is asked only when Load answered true, so a plain refusal arrives here without a
        // reason and gets the general one. This relies on the caller handing in an empty why.
        if (why.empty())
            why = "main.dsc beside it is refused";
        return false;
    }
    Visual::CWaterTemplates waters(root + "configs\\water\\", 50.0f);
    // The result is not tested at this point; a failure the file system reports while reading the
    // list stays in the guard and surfaces at the Clean call after the level.
    waters.ReadWaterList("main.txt", nullptr);
    Game::Ground::DynamicDecal::CDefinitions decals(nullptr);
    Game::CMoveEffectDefinitions moveEffects(&templates, &decals);
    Game::CWaterEffectDefinitions waterEffects(&templates);
    bool complete = false;
    bool inspected = true;
    // Kept apart from why so that the inspection's finding can be ranked below a file system
    // failure and an incomplete level.
    std::string wrong;
    // Created outside the block below and released after it, because the logic level works on this
    // mesh until it is destroyed.
    CNavMesh* navMesh = CNavMesh::Create(0, "level");
    {
        CFsFileInput stream(gamePath, false);
        CBaseProgress quiet;
        // The order of these three declarations is needed: the game level takes references to the
        // visual and logic levels and to the stream, and being declared last it is destroyed
        // first.
        Visual::CLevel visualLevel(waters, *services.grids, *services.terrain, *services.fogMaterials);
        Logic::CLevel logicLevel(navMesh, Logic::Kv::CSystem::LEVEL_CATEGORIES);
        Game::CLevel level(descriptions, moveEffects, waterEffects, &decals, visualLevel, logicLevel, stream,
                           CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, night, quiet);
        complete = level.IsComplete();
        // An empty function means that there is nothing to inspect, as OpenLevel uses it, and
        // inspected then stays true. An incomplete level is not shown to the inspection.
        if (complete && inspect)
            inspected = inspect(level, logicLevel, wrong);
        // Comes after the inspection, which has to see the logic level as it was loaded.
        if (complete)
            level.RestoreLogicLevel();
    }
    CNavMesh::Release(navMesh);
    // The reasons are ranked: a file system failure first, then an incomplete level, then the
    // inspection's finding, because each can be the cause of the ones after it.
    if (!guard.Clean(why))
        return false;
    if (!complete) {
        why = "the level reader refuses a section";
        return false;
    }
    if (!inspected) {
        why = wrong;
        return false;
    }
    return true;
}

bool OpenLevel(const std::string& gamePath, std::string& why)
{
    return OpenLevelWith(gamePath, false, why, nullptr);
}

// The tutorial's level: every name the tutorial looks up is there, and
// every item id its lessons name has the kind they need.
struct STutorialItem {
    int16_t id;
    int32_t kind;
    int32_t toolType;  // -1: any
    int32_t variant;   // -1: any
    const char* what;
};
// For weapons both tool fields are -1, which keeps the check from looking at the item part of a
// definition. The text in what is used word for word in the reason, so it has to be changed along
// with the numbers.
const STutorialItem kTutorialItems[] = {
    {7, Logic::Kv::ITEM_KIND_WEAPON, -1, -1, "a weapon (knife)"},
    {14, Logic::Kv::ITEM_KIND_WEAPON, -1, -1, "a weapon (rifle)"},
    {100, Logic::Kv::ITEM_KIND_ITEM, 0, -1, "a medical item (tool type 0)"},
    {104, Logic::Kv::ITEM_KIND_ITEM, 0, -1, "a medical item (tool type 0)"},
    {110, Logic::Kv::ITEM_KIND_ITEM, 6, -1, "a repair tool (tool type 6)"},
    {120, Logic::Kv::ITEM_KIND_ITEM, 3, -1, "a mine clearing tool (tool type 3)"},
    // The hand grenade, whose armed throw is the one the throwing lesson
    // waits for.
    {126, Logic::Kv::ITEM_KIND_ITEM, 1, 1, "a hand grenade (tool type 1, variant 1)"},
    {161, Logic::Kv::ITEM_KIND_ITEM, 4, 1, "explosives (tool type 4, variant 1)"},
    {181, Logic::Kv::ITEM_KIND_ITEM, 5, 3, "a pick lock (tool type 5, variant 3)"},
    {182, Logic::Kv::ITEM_KIND_ITEM, 5, 2, "a crowbar (tool type 5, variant 2)"},
    {201, Logic::Kv::ITEM_KIND_ITEM, 5, 1, "a key (tool type 5, variant 1)"},
};

// Reads weapons and items into one table, the way ids are looked up later, and then compares the
// table with the list above. The first entry that does not match ends the check and is named in
// why.
bool CheckTutorialItems(const std::string& root, std::string& why)
{
    std::string weapons;
    std::string items;
    if (!LoadText(root + "configs\\weapons.txt", weapons, why) || !LoadText(root + "configs\\items.txt", items, why))
        return false;
    Logic::Kv::CItemDefinitionTable table;
    Game::Kv::CWeaponSet weaponSet;
    Game::Kv::CItemSet itemSet;
    // The lambda answers true whatever was parsed, so only file system failures stop here; missing
    // or wrong items are found by the loop below.
    if (!ReadGuarded("the item readers refuse the item files", why, [&] {
            weaponSet.ReadText(weapons, root + "configs\\weapons.txt", table);
            itemSet.ReadText(items, root + "configs\\items.txt", table);
            return true;
        }))
        return false;
    // Holds the two lists to the same length at compile time, so an item added to the tutorial's
    // names needs an entry here too. It compares only the counts, not the ids.
    static_assert(std::size(kTutorialItems) == Game::Kv::TutorialNames::kItems.size());
    for (const STutorialItem& want : kTutorialItems) {
        const Logic::Kv::SItemDefinition* item = table.Find(want.id);
        const char* file = want.kind == Logic::Kv::ITEM_KIND_WEAPON ? "configs\\weapons.txt" : "configs\\items.txt";
        // A negative toolType or variant skips its comparison. Item 181 must have type 5 and
        // subtype 3 and item 182 type 5 and subtype 2, so exchanging the two in the file fails at
        // 181.
        const bool right = item != nullptr && item->kind == want.kind &&
                           (want.toolType < 0 || item->data.item.type == want.toolType) &&
                           (want.variant < 0 || item->data.item.subType == want.variant);
        if (!right) {
            why = std::string(file) + ": item " + std::to_string(want.id) + " is not " + want.what +
                  ", as the tutorial needs it";
            return false;
        }
    }
    return true;
}

// The yard's militiaman and its begging civilian, as the character file
// gives them.
bool CheckTutorialCharacters(const std::string& root, std::string& why)
{
    const std::string path = root + "configs\\characters.txt";
    std::string text;
    if (!LoadText(path, text, why))
        return false;
    Logic::Kv::CCharacterDatabase database;
    if (!database.ReadCharacterText(text, path)) {
        why = "configs\\characters.txt: the character reader refuses a block";
        return false;
    }
    namespace Yard = ToolTutorialYard;
    // The template is looked up by the same name constant that the yard uses, so the two cannot
    // drift apart. The pointer is tested before the faction is read.
    const Logic::Kv::SCharacterTemplate* militiaman = database.FindTemplate(Yard::kMilitiaman);
    if (militiaman == nullptr || militiaman->faction != Yard::kMilitiaFaction) {
        why = std::string("configs\\characters.txt: \"") + Yard::kMilitiaman +
              "\" is not a militia character (faction 1), as the tutorial yard needs it";
        return false;
    }
    const Logic::Kv::SCharacterTemplate* civilian = database.FindTemplate(Yard::kCivilian);
    if (civilian == nullptr || civilian->faction != Yard::kCivilianFaction ||
        civilian->npcType != Yard::kCivilianNpcType) {
        why = std::string("configs\\characters.txt: \"") + Yard::kCivilian +
              "\" is not a civilian (faction 5) of \"NPCType\" 1, as the tutorial yard needs it";
        return false;
    }
    return true;
}

bool OpenTutorialLevel(const std::string& gamePath, std::string& why)
{
    const size_t at = gamePath.rfind("levels\\");
    if (at == std::string::npos) {
        why = "the game reads levels only under levels\\";
        return false;
    }
    // The item and character files are checked first, since they need no level; a fault there is
    // reported before the costly loading starts.
    if (!CheckTutorialItems(gamePath.substr(0, at), why) || !CheckTutorialCharacters(gamePath.substr(0, at), why))
        return false;
    namespace Names = Game::Kv::TutorialNames;
    return OpenLevelWith(gamePath, false, why, [](const Game::CLevel&, const Logic::CLevel& logic,
                                                  std::string& wrong) {
        // True when at least one object of the category has the name, the wanted kind and a place
        // in the level. A negative kind accepts any kind, and several objects may share the name.
        const auto named = [&logic](uint32_t category, int32_t kind, const std::string& name) {
            std::vector<Logic::CObject*> objects;
            logic.FindObjectsByName(category, name, objects);
            for (const Logic::CObject* object : objects)
                if ((kind < 0 || object->kind == kind) && object->IsPlaced())
                    return true;
            return false;
        };
        for (const char* area : Names::kAreas)
            if (!named(9, -1, area)) {
                wrong = std::string("no area \"") + area + "\" (level object of category 9)";
                return false;
            }
        for (const char* dummy : Names::kDummies)
            if (!named(6, 3, dummy)) {
                wrong = std::string("no target dummy \"") + dummy + "\" (level object of category 6, kind 3)";
                return false;
            }
        // The squad's places are one-point paths labelled with the names, in
        // squad order.
        std::vector<std::string> squad;
        // Collects the label of any path that has at least one point; the key of the map is not
        // used. A mercenary then passes either through such a label or through a placed object of
        // category 2, kind 0, and the order of the labels is not compared.
        for (const auto& [name, path] : logic.GetPaths())
            if (!path->points.empty())
                squad.push_back(path->label);
        for (const char* character : Names::kMercenaries)
            if (std::find(squad.begin(), squad.end(), character) == squad.end() && !named(2, 0, character)) {
                wrong = std::string("no place of the mercenary \"") + character + "\"";
                return false;
            }
        for (const char* character : Names::kPatients)
            if (!named(2, 0, character)) {
                wrong = std::string("no place of the patient \"") + character + "\"";
                return false;
            }
        if (!named(2, 0, ToolTutorialYard::kMilitiaman)) {
            wrong = std::string("no place of the militiaman \"") + ToolTutorialYard::kMilitiaman + "\"";
            return false;
        }
        // The path is found by its key, while its label must name the civilian. At least two
        // points are required because a single point gives nothing to walk along.
        const auto walk = logic.GetPaths().find(ToolTutorialYard::kCivilianPath);
        if (walk == logic.GetPaths().end() || walk->second->label != ToolTutorialYard::kCivilian ||
            walk->second->points.size() < 2) {
            wrong = std::string("no path \"") + ToolTutorialYard::kCivilianPath + "\" walked by \"" +
                    ToolTutorialYard::kCivilian + "\"";
            return false;
        }
        if (!named(8, -1, Names::kRepairContainer)) {
            wrong = std::string("no container \"") + Names::kRepairContainer + "\"";
            return false;
        }
        std::vector<Logic::CObject*> doors;
        logic.CollectObjectsOfKind(6, 0, doors);
        // Doors are matched by the number taken from their name and not by the full name, so the
        // rest of a door's name is free. A door that is not placed does not count.
        for (const int32_t id : Names::kDoors) {
            const bool found = std::any_of(doors.begin(), doors.end(), [id](const Logic::CObject* door) {
                return door->IsPlaced() && Logic::Kv::LeadingNumber(door->name) == id;
            });
            if (!found) {
                wrong = "no door " + std::to_string(id);
                return false;
            }
        }
        return true;
    });
}

std::string MapPoint(const CMatVector2& point)
{
    char text[64];
    // The %g format drops trailing zeros, so 12.5 and 40 give (12.5, 40). It writes at most 13
    // characters for each number, so the 64 bytes are ample.
    std::snprintf(text, sizeof(text), "(%g, %g)", double(point.x), double(point.y));
    return text;
}

// All four edges belong to the rectangle, so a point exactly on the border is inside. The vertical
// test expects top to be the smaller value.
bool Inside(const CMatRect& rect, const CMatVector2& point)
{
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

// A level of the campaign: read as the game reads it when the new
// campaign's squad arrives (by the hour of the start deployment), with its
// sector's map setting, and held to the rules that tie it to the strategic
// world: the level lies inside its sector's rectangle, every post lies in
// the location its route area maps into, and by night every placed object
// is there.
bool OpenCampaignLevel(const std::string& gamePath, std::string& why)
{
    const size_t at = gamePath.rfind("levels\\");
    if (at == std::string::npos) {
        why = "the game reads levels only under levels\\";
        return false;
    }
    const std::string root = gamePath.substr(0, at);
    const std::string name = gamePath.substr(at + 7);
    Logic::Kv::SWorldMapTexts texts;
    if (!LoadText(root + "configs\\main_sectors.txt", texts.sectors, why) ||
        !LoadText(root + "configs\\main_locations.txt", texts.locations, why)) {
        // Puts the origin in front of the reason LoadText gave, because that reason does not say
        // which file it means and would read as if the level were missing.
        why = "the world files beside it: " + why;
        return false;
    }
    // Must stay alive until the inspection has run: the sector and the locations used there are
    // reached through this map.
    Logic::Kv::CWorldMap map(root + "configs\\", texts, nullptr, nullptr);
    const Logic::Kv::CLevelInfo info(root, name, nullptr);
    const Logic::Kv::SWorldSector* sector = map.FindSectorForLevel(info);
    if (sector == nullptr) {
        why = "no sector of configs\\main_sectors.txt is named " + name;
        return false;
    }
    using Logic::Kv::CWorld;
    // The time of arrival decides whether the level is opened by day or by night, so a change to
    // either constant can change which objects this check demands.
    const uint32_t arrival = CWorld::START_TIME + CWorld::DEPLOYMENT2_DELAY;
    const Logic::Kv::SLevelMapPlacement placement = map.PlaceLevel(info, arrival);
    const bool night = placement.night;
    // Used only for the message. Division and remainder run from left to right: with 3600 seconds
    // to the hour, an arrival at 97200 gives 27 and then 3. Multiplying back below shows the full
    // hour without minutes.
    const uint32_t hour = arrival / CWorld::SECONDS_PER_HOUR % 24;
    const std::string sectorName = "sector " + std::to_string(sector->id) + " \"" + sector->name + "\"";

    // The lambda captures by reference, which is sound because OpenLevelWith calls it before
    // returning and does not keep it.
    return OpenLevelWith(gamePath, night, why, [&](const Game::CLevel& level, const Logic::CLevel& logic,
                                                   std::string& wrong) {
        // By day this test is skipped. By night a single switched-off object is enough to refuse
        // the level.
        if (night && !level.GetSwitchedOff().empty()) {
            wrong = std::to_string(level.GetSwitchedOff().size()) +
                    " placed object(s) without the night bit, while the new campaign arrives at " +
                    Logic::Kv::CWorldMap::FormatClockTime(hour * CWorld::SECONDS_PER_HOUR) + ", by night";
            return false;
        }
        const CMatBox& bounds = logic.GetBounds();
        // Only the two extreme corners of the bounds are mapped and compared; the message gives
        // the corner in level units and the result in map units.
        for (const CMatVector3& corner : {bounds.minimum, bounds.maximum}) {
            const CMatVector2 point = Logic::Kv::LevelToWorldMapPosition(corner, placement);
            if (!Inside(placement.mapRect, point)) {
                wrong = "the level's corner (x " + std::to_string(int(corner.x)) + ", z " +
                        std::to_string(int(corner.z)) + ") lies at map " + MapPoint(point) + ", outside " +
                        sectorName + ", " + MapPoint(CMatVector2(placement.mapRect.left, placement.mapRect.top)) +
                        " to " + MapPoint(CMatVector2(placement.mapRect.right, placement.mapRect.bottom));
                return false;
            }
        }
        std::vector<Logic::CObject*> areas;
        std::vector<Logic::CObject*> posts;
        logic.CollectObjectsOfKind(7, 0, areas);
        logic.CollectObjectsOfKind(2, 0, posts);
        const std::vector<Logic::Kv::CWorldObjectLocation*> locations =
            map.GetLocations().GetLocationsInSector(sector->id);
        for (const Logic::CObject* post : posts) {
            // Posts with any other value are not held to the location rule.
            if (post->value != 0 && post->value != 2)
                continue;
            const Logic::CObject* nearest = nullptr;
            // The start value is never compared, because the first area is taken while nearest is
            // still null. The strict comparison keeps the earlier area on a tie: distances 8, 5
            // and 5 choose the second.
            float best = 0.0f;
            for (const Logic::CObject* area : areas) {
                const float distance =
                    Logic::Kv::SLevelRouteNetwork::GetObjectFloorCentre(*area).Distance(post->position);
                if (nearest == nullptr || distance < best) {
                    nearest = area;
                    best = distance;
                }
            }
            const std::string postName = "post \"" + post->name + "\"";
            // Happens only when the level has no route area at all, since otherwise the first one
            // is always taken.
            if (nearest == nullptr) {
                wrong = postName + " has no route area";
                return false;
            }
            const CMatVector2 centre =
                Logic::Kv::LevelToWorldMapPosition(Logic::Kv::SLevelRouteNetwork::GetObjectFloorCentre(*nearest), placement);
            const Logic::Kv::CWorldObjectLocation* location = nullptr;
            // The first location in the list that contains the centre wins, even if others overlap
            // it. The null test keeps later candidates from replacing it.
            for (const Logic::Kv::CWorldObjectLocation* candidate : locations)
                if (location == nullptr && candidate->ContainsPosition(centre))
                    location = candidate;
            if (location == nullptr) {
                wrong = "route area \"" + nearest->name + "\" of " + postName + " maps to " + MapPoint(centre) +
                        ", in no location of " + sectorName;
                return false;
            }
            const CMatVector2 point = Logic::Kv::LevelToWorldMapPosition(post->position, placement);
            // The post is tested against the location of its area and not against all of them, so
            // a post that lies in a neighbouring location is refused as well.
            if (!location->ContainsPosition(point)) {
                wrong = postName + " lies at map " + MapPoint(point) + ", outside \"" + location->GetName() +
                        "\", the location of its route area \"" + nearest->name + "\"";
                return false;
            }
        }
        return true;
    });
}

// The effect manager the game makes with its visual system, made here when
// none is there (and then removed again), on the shared display with the
// game's texture folders; its search folders are the reader's own.
class CEffectLibraryUse {
public:
    CEffectLibraryUse()
    {
        UseGameTextureFolders();
        // An effect manager that already exists is used and left standing. Only an object that
        // made the manager sets the flag, so nested uses do not destroy it under the outer one.
        if (CEftManager::GetInstance() == nullptr) {
            CEftManager::CreateInstance(false, Visual::CSystem::kEffectScale);
            made = true;
        }
    }
    ~CEffectLibraryUse()
    {
        if (made)
            CEftManager::DestroyInstance();
    }
    // A copy would carry the made flag along and destroy the manager twice.
    CEffectLibraryUse(const CEffectLibraryUse&) = delete;
    CEffectLibraryUse& operator=(const CEffectLibraryUse&) = delete;

    // The effect file under the root as the asset cache loads it: a template
    // of the library with at least one element. Empty when it opens, else
    // why not.
    static std::string Open(const std::string& root, const std::string& name)
    {
        CEftManager* manager = CEftManager::GetInstance();
        if (manager == nullptr || manager->GetFdxManager() == nullptr)
            return "no effect library on the display";
        std::string refusal;
        const std::vector<std::string>& folders = manager->SearchFolders();
        // Added only once, so opening many effects from one root does not lengthen the list. The
        // path is not removed here, so it stays for as long as the manager does.
        if (std::find(folders.begin(), folders.end(), root) == folders.end())
            manager->AddSearchPath(root);
        CEftEffectTemplate* effect = manager->LoadEffectTemplate(name);
        if (effect == nullptr)
            refusal = "the effect manager does not find it";
        else if (effect->GetFdxTemplate() == nullptr || effect->GetFdxTemplate()->GetElementCount() == 0)
            refusal = "the effect library refuses it";
        // The loaded template belongs to this function. The refusal is worked out before it is
        // deleted, and deleting a null pointer is harmless when nothing was found.
        delete effect;
        return refusal;
    }

private:
    bool made = false;
};

bool OpenEffectFile(const std::string& gamePath, std::string& why)
{
    std::string folder, name;
    SplitPath(gamePath, folder, name);
    CEffectLibraryUse library;
    // Declared outside the lambda so that the exact reason survives it; ReadGuarded knows only its
    // fixed text.
    std::string refusal;
    const bool read = ReadGuarded("the effect library refuses it", why, [&] {
        refusal = CEffectLibraryUse::Open(folder, name);
        return refusal.empty();
    });
    // Replaces whatever ReadGuarded wrote, including a recorded file system failure. When the
    // library had no complaint of its own, the recorded failure stays as the reason.
    if (!read && !refusal.empty())
        why = refusal;
    return read;
}

// The presentation's ids: each under its kind, each effect's file opened
// through the effect library, each model's file through the file system.
bool OpenMainTemplateFile(const std::string& gamePath, std::string& why)
{
    if (!OpenTemplateFile(gamePath, why))
        return false;
    std::string root;
    if (!RootOf(gamePath, "main.vtp", root, why))
        return false;
    // The manager filled by OpenTemplateFile is gone when that returns, so the file is read a
    // second time to look up the ids.
    Visual::CTemplateManager templates(false);
    if (!LoadTemplates(root, templates, why))
        return false;
    // Held for the whole function, so the manager is not made and destroyed again for each effect.
    CEffectLibraryUse library;
    for (uint32_t id : DemoPresentationEffectIds()) {
        const Visual::CEffectTemplate* effect = templates.FindEffectTemplate(id);
        if (effect == nullptr) {
            why = "no effect template " + std::to_string(id);
            return false;
        }
        // All states and all of their names are opened, so one bad file in a rarely used state
        // fails the whole template file.
        for (const auto& [index, state] : effect->GetStates())
            for (const std::string& asset : state.names) {
                const std::string refusal = CEffectLibraryUse::Open(root, asset);
                if (!refusal.empty()) {
                    why = "effect template " + std::to_string(id) + ": " + asset + ": " + refusal;
                    return false;
                }
            }
    }
    // Only asks whether the files exist; unlike the effects, the models are not loaded. The lambda
    // writes why itself, and the callers stop at the first false, so the first problem found is
    // the one reported.
    auto model = [&](uint32_t id) {
        const Visual::CResourceTemplate* found = templates.FindResourceTemplate(id);
        if (found == nullptr) {
            why = "no model template " + std::to_string(id);
            return false;
        }
        for (const auto& [index, state] : found->GetStates())
            for (const std::string& asset : state.names)
                if (!CFsFileSystem::GetInstance()->FileExists(root + asset, false)) {
                    why = "model template " + std::to_string(id) + " names " + asset + ", which is not there";
                    return false;
                }
        return true;
    };
    auto physic = [&](uint32_t id) {
        if (templates.FindPhysicTemplate(id) == nullptr) {
            why = "no physic template " + std::to_string(id);
            return false;
        }
        return true;
    };
    // Each vehicle type needs three templates: the model, its shadow model and the physics.
    for (const Game::Kv::CVehicle::STypeTemplates& type : Game::Kv::CVehicle::kTypes)
        if (!model(type.model) || !model(type.shadowModel) || !physic(type.physics))
            return false;
    using Game::Kv::CVehicleTank;
    // The tank's turret has ids of its own that are not part of the type table, so they are
    // checked separately.
    return model(CVehicleTank::kTurretModel) && model(CVehicleTank::kTurretShadowModel) &&
           physic(CVehicleTank::kTurretPhysics);
}

}  // namespace

// The functions have internal linkage and are reached only through these pairs. A const object at
// namespace scope is internal as well unless it was declared extern before, so a new reader also
// needs such a declaration in the header.
const SDemoReader kLevelReader = {"level reader", &OpenLevel};
const SDemoReader kCampaignLevelReader = {"campaign level reader", &OpenCampaignLevel};
const SDemoReader kTutorialLevelReader = {"tutorial level reader", &OpenTutorialLevel};
const SDemoReader kGridReader = {"tactical grid reader", &OpenGrid};
const SDemoReader kMapSettingReader = {"map setting reader", &OpenMapSetting};
const SDemoReader kTemplateFileReader = {"template file reader", &OpenTemplateFile};
const SDemoReader kEntityDescriptionReader = {"entity description reader", &OpenEntityDescriptions};
const SDemoReader kDecalTemplateReader = {"dynamic decal template reader", &OpenDecalTemplates};
const SDemoReader kWaterListReader = {"water list reader", &OpenWaterList};
const SDemoReader kWaterTemplateReader = {"water template reader", &OpenWaterTemplate};
const SDemoReader kWaterEffectsReader = {"water effect definition reader", &OpenWaterEffects};
const SDemoReader kDynamicDecalsReader = {"dynamic decal definition reader", &OpenDynamicDecals};
const SDemoReader kMoveEffectsReader = {"move effect definition reader", &OpenMoveEffects};
const SDemoReader kMeshDescriptorReader = {"mesh descriptor reader", &OpenMeshDescriptor};
const SDemoReader kTextureReader = {"texture loader", &OpenTexture};
const SDemoReader kWeaponFileReader = {"weapon file reader", &OpenWeapons};
const SDemoReader kClothingFileReader = {"clothing file reader", &OpenClothings};
const SDemoReader kItemFileReader = {"item file reader", &OpenItems};
const SDemoReader kAmmunitionFileReader = {"ammunition file reader", &OpenAmmunition};
const SDemoReader kConsumableFileReader = {"consumable file reader", &OpenConsumables};
const SDemoReader kCollectibleFileReader = {"collectible file reader", &OpenCollectibles};
const SDemoReader kCharacterFileReader = {"character file reader", &OpenCharacters};
const SDemoReader kQuestFileReader = {"quest file reader", &OpenQuests};
const SDemoReader kSectorFileReader = {"sector file reader", &OpenSectors};
const SDemoReader kLocationFileReader = {"location file reader", &OpenLocations};
const SDemoReader kNavMeshReader = {"navigation mesh reader", &OpenNavMesh};
const SDemoReader kPerceptionReader = {"perception reader", &OpenPerception};
const SDemoReader kAITemplateReader = {"AI template reader", &OpenAITemplates};
const SDemoReader kPhysicMaterialsReader = {"physics material reader", &OpenPhysicMaterials};
const SDemoReader kRagdollDescriptionReader = {"ragdoll description reader", &OpenRagdollDescription};
const SDemoReader kRagdollSetReader = {"ragdoll set reader", &OpenRagdollSet};
const SDemoReader kClipReader = {"animation clip reader", &OpenClip};
const SDemoReader kPlayerBodyFileReader = {"player body file reader", &OpenPlayerBodyFile};
const SDemoReader kMainTemplateFileReader = {"template file reader with the presentation's templates",
                                             &OpenMainTemplateFile};
const SDemoReader kEffectFileReader = {"effect library", &OpenEffectFile};

}  // namespace Tools::Demo::World
