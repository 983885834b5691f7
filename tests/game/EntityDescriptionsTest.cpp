/*
 * Feeds entity description files, made by the tools' writer, to a CEntityDescriptionSet and checks
 * what it holds afterwards. File gives the standard content and Bytes stores it in either byte
 * order; a test may damage or cut it before Read or Load takes it. An accepted file adds to the
 * set and replaces descriptions of the same id, keeping the old ones alive for entities that refer
 * to them. A refused file changes nothing. The second fixture reads from a folder on disk and
 * looks at the recorded file errors and exits.
 */
#include "game/EntityDescriptions.h"
#include "game/EntityManager.h"
#include "tests/game/PresentationTestSupport.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/RecordedDataRoot.h"
#include "tests/support/TestAllocations.h"
#include "tools/game/ToolEntityDescriptions.h"
#include "visual/VisStaticEntityScene.h"

using namespace gametest;
using Tools::SEntityDescriptionFile;
using Tools::SEntityDescriptionRecord;

namespace {

// Fills a template slot that names no template, and has to resolve to null just as an unknown id
// does.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The numbers are derived from the id, so a value read from the wrong record shows up: id 5 gives
// the byte 15 and the value 1005. The byte holds id * 3 without wrapping for ids up to 85.
SEntityDescriptionRecord Description(uint32_t id, const std::string& name, uint32_t resource, uint32_t effect)
{
    SEntityDescriptionRecord record;
    record.id = id;
    record.unused = 0x5A;
    record.byteValue = uint8_t(id * 3);
    record.name = name;
    record.value = 1000 + id;
    record.templateIds[0] = resource;
    record.templateIds[2] = effect;
    return record;
}

SEntityDescriptionRecord Absent(uint32_t id)
{
    SEntityDescriptionRecord record;
    record.id = id;
    record.absent = 1;
    return record;
}

// Names (one id twice), a crate, a description with every template id
// unknown or of another kind, an absent record, and a barrel.
SEntityDescriptionFile File()
{
    SEntityDescriptionFile file;
    file.leadingByte = 0x11;
    // The last field overrides the stored name length. With nullopt the writer stores the real
    // one; the damage tests put a false length there.
    file.names = {{7, 1, "door", std::nullopt}, {9, 0, "gate", std::nullopt}, {7, 2, "hatch", std::nullopt}};
    file.middleByte = 0x22;
    // Both ids exist but sit in each other's slot: an effect template where a resource is wanted,
    // and a resource where an effect is wanted. The 77 below names no template at all.
    SEntityDescriptionRecord odd = Description(8, "odd", kSparks, kCrate);
    odd.templateIds[1] = 77;
    odd.templateIds[3] = kSmoke;
    odd.templateIds[4] = kNone;
    // The absent record stands before the barrel, so reading the barrel correctly shows that the
    // stream was at the right byte after it.
    file.descriptions = {Description(5, "crate", kCrate, kSparks), odd, Absent(6), Description(4, "barrel", kBarrel, kNone)};
    return file;
}

std::vector<uint8_t> Bytes(const SEntityDescriptionFile& file, bool swapped = false)
{
    return Tools::WriteEntityDescriptionFile(file, swapped);
}

class EntityDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        templates = MakeTemplateManager();
        set = std::make_unique<Game::CEntityDescriptionSet>(*templates);
    }
    void TearDown() override
    {
        // The set was built on a reference to the templates, so it goes first.
        set.reset();
        templates.reset();
    }

    // The flag must match the byte order the bytes were written in. Reads of one test go into the
    // same set, so a second call shows how files combine.
    bool Read(const std::vector<uint8_t>& bytes, bool swapped = false)
    {
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, swapped);
        return set->Read(stream);
    }

    void ExpectEmpty() const
    {
        EXPECT_TRUE(set->GetNames().empty());
        EXPECT_TRUE(set->GetDescriptions().empty());
        EXPECT_TRUE(set->GetCreationMap().empty());
        EXPECT_TRUE(set->GetReplaced().empty());
    }

    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Game::CEntityDescriptionSet> set;
};

TEST_F(EntityDescriptionTest, EveryFieldIsReadInEitherByteOrderAndTemplatesResolveByKind)
{
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "as stored");
        // A new set for each byte order, so that values left from the first cannot pass for those
        // of the second.
        set = std::make_unique<Game::CEntityDescriptionSet>(*templates);
        ASSERT_TRUE(Read(Bytes(File(), swapped), swapped));

        // A later name record of an id replaces the earlier one.
        ASSERT_EQ(set->GetNames().size(), 2u);
        EXPECT_EQ(set->FindName(7)->name, "hatch");
        EXPECT_EQ(set->FindName(7)->flag, 2);
        EXPECT_EQ(set->FindName(9)->name, "gate");

        // Four records were written, and the absent one makes no description.
        ASSERT_EQ(set->GetDescriptions().size(), 3u);
        const Game::CEntityDescription* crate = set->FindForCreation(5);
        ASSERT_NE(crate, nullptr);
        EXPECT_NE(dynamic_cast<const Game::CEntityStaticDescription*>(crate), nullptr);
        EXPECT_EQ(crate->GetKind(), 0);
        EXPECT_EQ(crate->GetId(), 5u);
        EXPECT_EQ(crate->GetByteValue(), 15);
        EXPECT_EQ(crate->GetName(), "crate");
        EXPECT_EQ(crate->GetValue(), 1005u);
        EXPECT_FALSE(crate->IsUpdatedEveryFrame());
        EXPECT_EQ(crate->GetTemplates().GetResourceTemplate(), templates->FindResourceTemplate(kCrate));
        EXPECT_EQ(crate->GetTemplates().GetEffectTemplate(), templates->FindEffectTemplate(kSparks));
        EXPECT_EQ(crate->GetTemplates().GetShadowTemplate(), nullptr);

        // Ids of no template or of a template of another kind resolve to none.
        const Game::CEntityDescription* odd = set->FindForCreation(8);
        ASSERT_NE(odd, nullptr);
        // The id is kept as stored even though no template answers to it.
        EXPECT_EQ(odd->GetTemplateIds().animation, 77u);
        const Visual::CEntityTemplateSet& oddTemplates = odd->GetTemplates();
        EXPECT_EQ(oddTemplates.GetResourceTemplate(), nullptr);
        EXPECT_EQ(oddTemplates.GetAnimationTemplate(), nullptr);
        EXPECT_EQ(oddTemplates.GetEffectTemplate(), nullptr);
        EXPECT_EQ(oddTemplates.GetPhysicTemplate(), nullptr);
        EXPECT_EQ(oddTemplates.GetShadowTemplate(), nullptr);

        EXPECT_EQ(set->FindForCreation(4)->GetName(), "barrel");
    }
}

TEST_F(EntityDescriptionTest, AnAbsentRecordMakesNoDescriptionAndNoEntity)
{
    ASSERT_TRUE(Read(Bytes(File())));
    EXPECT_EQ(set->FindForCreation(6), nullptr);
    EXPECT_EQ(set->GetDescriptions().count(6), 0u);

    Visual::CStaticEntityScene scene;
    Game::CEntityManager manager(*set, scene);
    // Id 6 has an absent record and 12345 has no record; both give null, and neither entity
    // reaches the manager's lists or the scene.
    EXPECT_EQ(manager.CreateStaticEntity(6, CMatMatrix43(), 60, 0, 1), nullptr);
    EXPECT_EQ(manager.CreateStaticEntity(12345, CMatMatrix43(), 61, 0, 1), nullptr);
    EXPECT_TRUE(manager.GetOthers().empty());
    EXPECT_TRUE(manager.GetUpdated().empty());
    EXPECT_TRUE(scene.GetPending().empty());
}

TEST_F(EntityDescriptionTest, TheSecondRecordOfAnIdIsInBothMapsAndTheFirstStaysAlive)
{
    SEntityDescriptionFile file = File();
    // Comes last in the file, after the first record of id 5 has already been read.
    file.descriptions.push_back(Description(5, "crate again", kBarrel, kSmoke));
    ASSERT_TRUE(Read(Bytes(file)));

    Game::CEntityDescription* second = set->FindForCreation(5);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetName(), "crate again");
    // The map of descriptions and the lookup for creation must name the same object; otherwise new
    // entities would be made from the replaced one.
    EXPECT_EQ(set->GetDescriptions().at(5).get(), second);
    EXPECT_EQ(second->GetTemplates().GetResourceTemplate(), templates->FindResourceTemplate(kBarrel));
    ASSERT_EQ(set->GetReplaced().size(), 1u);
    EXPECT_EQ(set->GetReplaced()[0]->GetName(), "crate");
    EXPECT_EQ(set->GetReplaced()[0]->GetId(), 5u);
}

TEST_F(EntityDescriptionTest, AnEntityOfADescriptionReplacedByALaterFileKeepsItsDescription)
{
    ASSERT_TRUE(Read(Bytes(File())));
    Visual::CStaticEntityScene scene;
    Game::CEntityManager manager(*set, scene);
    Game::CStaticEntity* entity = manager.CreateStaticEntity(5, CMatMatrix43(), 50, 0, 1);
    ASSERT_NE(entity, nullptr);

    SEntityDescriptionFile later;
    later.descriptions = {Description(5, "new crate", kBarrel, kNone)};
    // Goes into the same set while the entity still refers to the first description, so replacing
    // must not delete that one.
    ASSERT_TRUE(Read(Bytes(later)));
    EXPECT_EQ(set->FindForCreation(5)->GetName(), "new crate");
    // Under the sanitizers a freed description would be caught here.
    EXPECT_EQ(entity->GetDescription().GetName(), "crate");
    // Only entities created after the second read get the new description.
    EXPECT_EQ(manager.CreateStaticEntity(5, CMatMatrix43(), 51, 0, 1)->GetDescription().GetName(), "new crate");
}

TEST_F(EntityDescriptionTest, AFileCutAtAnyByteIsRefusedWholeWithoutALargeAllocation)
{
    const std::vector<uint8_t> whole = Bytes(File());
    // Starts with an empty file and stops one byte short of the whole one. The set is shared by
    // all cuts, so anything a refused read left behind would also show in later rounds.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        // Reset after the copy is made, so that only what the read allocates is measured.
        TestResetLargestAllocation();
        EXPECT_FALSE(Read(part));
        EXPECT_LT(TestLargestAllocation(), 1024u);
        ExpectEmpty();
    }
    // Shows that the refusals came from the cuts, and that the set can still be used after them.
    EXPECT_TRUE(Read(whole));
}

// The damage is a plain function pointer, so the lambdas in the table cannot capture anything;
// they work on the file they are given.
struct SDamageCase {
    const char* rule;
    void (*damage)(SEntityDescriptionFile& file);
};

TEST_F(EntityDescriptionTest, ACountOrLengthBeyondTheBytesLeftRefusesTheFileBeforeAllocatingForIt)
{
    // File has three names and four descriptions, counting the absent one, so counts of 4 and 5
    // are each one too many. With a name count of 4 the reader takes the bytes after the names for
    // another record and still has to refuse the file.
    const SDamageCase cases[] = {
        {"a name length of 2^31", [](SEntityDescriptionFile& f) { f.names[1].nameLength = 0x80000000u; }},
        {"a description name length of 2^31", [](SEntityDescriptionFile& f) { f.descriptions[3].nameLength = 0x80000000u; }},
        {"a name length one beyond the file",
         [](SEntityDescriptionFile& f) {
             // The last record's name runs exactly to the end, plus one.
             f.descriptions.clear();
             f.middleByte = 0;
             // After the 5 bytes of "hatch" come only the middle byte and the 4 bytes of the
             // description count. A length of 10 would end exactly at the end of the file, and 5 +
             // 1 + 1 + 4 = 11 is one beyond.
             f.names.back().nameLength = uint32_t(f.names.back().name.size() + 1 + 1 + 4);
         }},
        {"a name count of 2^32 - 1", [](SEntityDescriptionFile& f) { f.nameCount = 0xFFFFFFFFu; }},
        {"a name count one above the records", [](SEntityDescriptionFile& f) { f.nameCount = 4; }},
        {"a description count of 2^31", [](SEntityDescriptionFile& f) { f.descriptionCount = 0x80000000u; }},
        {"a description count one above the records", [](SEntityDescriptionFile& f) { f.descriptionCount = 5; }},
    };
    for (const SDamageCase& c : cases) {
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(c.rule) + (swapped ? ", swapped" : ""));
            SEntityDescriptionFile file = File();
            c.damage(file);
            // The bytes are written after this reset, so the writer's allocations count towards
            // the limit as well.
            TestResetLargestAllocation();
            EXPECT_FALSE(Read(Bytes(file, swapped), swapped));
            EXPECT_LT(TestLargestAllocation(), 1024u);
            ExpectEmpty();
        }
    }
}

TEST_F(EntityDescriptionTest, ARefusedFileLeavesWhatAnEarlierFileGave)
{
    ASSERT_TRUE(Read(Bytes(File())));
    SEntityDescriptionFile damaged;
    damaged.names = {{7, 3, "lost", std::nullopt}};
    damaged.descriptions = {Description(5, "lost", kBarrel, kNone), Description(30, "lost too", kBarrel, kNone)};
    // Only the last record is bad. The name and the first description before it are well formed,
    // so the test fails if records are put into the set before the whole file has been read.
    damaged.descriptions[1].nameLength = 1000;
    EXPECT_FALSE(Read(Bytes(damaged)));
    EXPECT_EQ(set->FindName(7)->name, "hatch");
    EXPECT_EQ(set->FindForCreation(5)->GetName(), "crate");
    EXPECT_EQ(set->FindForCreation(30), nullptr);
    // The refused file held a record of id 5 too, which must not have pushed "crate" out of the
    // maps.
    EXPECT_TRUE(set->GetReplaced().empty());
}

// Runs Load against real files under root; the base fixture provides root and the recorded errors
// and exits.
class EntityDescriptionLoadTest : public CRecordedDataRootTest {
protected:
    void SetUp() override
    {
        CRecordedDataRootTest::SetUp();
        templates = MakeTemplateManager();
        set = std::make_unique<Game::CEntityDescriptionSet>(*templates);
    }
    void TearDown() override
    {
        set.reset();
        templates.reset();
        CRecordedDataRootTest::TearDown();
    }

    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Game::CEntityDescriptionSet> set;
};

TEST_F(EntityDescriptionLoadTest, TheFileOfTheSetNameIsReadFromTheDataRoot)
{
    // Load is given the bare set name and adds the extension itself.
    TestWriteDiskFile(root + "main.dsc", Bytes(File()));
    EXPECT_TRUE(set->Load(root, "main"));
    EXPECT_EQ(set->GetDescriptions().size(), 3u);
    EXPECT_TRUE(fileErrors.empty());
    EXPECT_TRUE(exits.empty());
}

TEST_F(EntityDescriptionLoadTest, AMissingOrDamagedFileTakesTheFatalPathNamingIt)
{
    SEntityDescriptionFile damaged = File();
    damaged.names[0].nameLength = 0x80000000u;
    TestWriteDiskFile(root + "damaged.dsc", Bytes(damaged));
    const std::vector<uint8_t> whole = Bytes(File());
    TestWriteDiskFile(root + "cut.dsc", std::vector<uint8_t>(whole.begin(), whole.end() - 3));

    const struct {
        const char* name;
        // The code expected before the path in the recorded error: 0 if there is no such file, 2
        // if its content was refused.
        int32_t code;
    } cases[] = {{"missing", 0}, {"damaged", 2}, {"cut", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists collect over the whole test, so each case starts them afresh to compare with
        // exactly one entry.
        fileErrors.clear();
        exits.clear();
        EXPECT_FALSE(set->Load(root, c.name));
        // For the cut file this is "2:", then root, then "cut.dsc".
        EXPECT_EQ(fileErrors, std::vector<std::string>{std::to_string(c.code) + ":" + root + c.name + ".dsc"});
        // The exit is recorded and does not end the process, so Load returns and its result and
        // the set can be checked.
        EXPECT_EQ(exits, std::vector<int32_t>{1});
        EXPECT_TRUE(set->GetDescriptions().empty());
        EXPECT_TRUE(set->GetNames().empty());
    }
}

}  // namespace
