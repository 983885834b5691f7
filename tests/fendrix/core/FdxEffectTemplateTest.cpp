// Effect files read into templates: every container version with the fields
// it has, the placement the container or the record gives, the host's
// notifications and cookies, missing, oversized, damaged and cut files.
#include "fendrix/core/FdxEffectTemplate.h"

#include "fendrix/core/FdxEffectElementTemplate.h"
#include "fendrix/core/FdxEmitterTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/core/FdxSoundTemplate.h"
#include "tests/fendrix/core/FdxWatchedEmitter.h"
#include "tests/fendrix/support/FdxRecordingHost.h"
#include "tools/fendrix/ToolEffectFiles.h"
#include "tools/fendrix/ToolEmitterRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>

namespace {

using ENotice = CFdxRecordingTemplateResponder::EKind;

struct SRelease {
    void operator()(CFdxManager* manager) const { manager->Release(); }
    void operator()(FdxEffectTemplate* effectTemplate) const { effectTemplate->Release(); }
};
using ManagerPtr = std::unique_ptr<CFdxManager, SRelease>;
using TemplatePtr = std::unique_ptr<CFdxEffectTemplate, SRelease>;

constexpr char kFileName[] = "Fx\\Camp\\Fire.FXB";
constexpr char kLowerName[] = "fx\\camp\\fire.fxb";

SToolElementCommon Common(const CMatVector3& position, uint32_t flags = 0x11, float startTime = 0.25f)
{
    SToolElementCommon common;
    common.rotation.Set(0.0f, 0.0f, 0.5f);
    common.position = position;
    common.flags = flags;
    common.startTime = startTime;
    return common;
}

// The fixture of one container version: two emitters up to
// version 4 (the only type such files have), then an emitter, a sound and a
// point light. Every record carries a placement of its own that the
// container's, where it has one, replaces.
SToolEffectFile Fixture(uint8_t version)
{
    SToolEffectFile file;
    file.version = version;
    file.duration = 4.5f;
    file.scale = 2.0f;
    file.effectFlags = FdxEffectSortElements;
    file.reserved = 77;

    SToolEffectEntry spark;
    spark.name = "Spark";
    spark.position.Set(1.0f, 2.0f, 3.0f);
    spark.rotation.Set(0.1f, 0.0f, 0.0f);
    spark.startTime = 0.5f;
    spark.repeatFlag = 1;
    spark.tag = kToolEffectTagEmitter;
    spark.record = FdxStillEmitterRecord(Common(CMatVector3(7.0f, 8.0f, 9.0f), 0x10 | 0x1, 0.75f), 1.5f);
    spark.extraCount = 1;
    file.entries.push_back(spark);

    if (version <= 4) {
        SToolEffectEntry glow = spark;
        glow.name = "Glow";
        glow.position.Set(-1.0f, 0.0f, 4.0f);
        glow.repeatFlag = 2;
        glow.extraCount = 2;
        file.entries.push_back(glow);
        return file;
    }

    SToolEffectEntry sound;
    sound.name = "Crackle";
    sound.position.Set(0.0f, 1.0f, 0.0f);
    sound.startTime = 1.0f;
    sound.repeatFlag = 0;
    sound.tag = kToolEffectTagSound;
    SToolSoundRecord soundRecord;
    soundRecord.common = Common(CMatVector3(0.0f, 0.0f, 6.0f), 0x11, 2.0f);
    soundRecord.sounds = {SToolSoundEntry{1.0f, 1.0f, "fire1.wav", 6}, SToolSoundEntry{0.5f, 2.0f, "fire2.wav", 6}};
    sound.record = ToolMakeSoundRecord(soundRecord);
    file.entries.push_back(sound);

    SToolEffectEntry light;
    light.name = "Glow";
    light.position.Set(0.0f, 0.0f, -2.0f);
    light.tag = kToolEffectTagPointLight;
    SToolPointLightRecord lightRecord;
    lightRecord.common = Common(CMatVector3(5.0f, 0.0f, 0.0f), 0x10);
    lightRecord.duration = 2.0f;
    light.record = ToolMakePointLightRecord(lightRecord);
    file.entries.push_back(light);
    return file;
}

// The library's own kinds in one container version: emitters of record
// versions 8 to 11 (the only kind files up to version 4 hold), then for
// version 5 on a sound and a point light between them.
SToolEffectFile LibraryFixture(uint8_t version)
{
    SToolEffectFile file;
    file.version = version;
    file.scale = 1.5f;
    const uint16_t recordVersions[] = {8, 9, 10, 11};
    for (uint16_t recordVersion : recordVersions) {
        SToolEmitterRecord record;
        record.version = recordVersion;
        record.count.maxCount = 10u * recordVersion;
        record.look.blendMode = recordVersion % 6;
        record.look.frames.assign(recordVersion - 6, {0.0f, 0.0f, 0.25f, 1.0f});
        record.look.animated = recordVersion & 1;
        record.look.shape = recordVersion & 3;
        record.legacyMotion = SToolLegacyMotion::FromMotionWords(record.motion.words, recordVersion == 9);
        record.motion.flags = recordVersion == 10 ? 0x8 : 0x2;
        record.layer.lit = 1;
        record.layer.normalMapped = recordVersion == 11;
        record.layer.normalMapName = "bumps.dds";
        SToolEffectEntry entry;
        entry.name = "Emitter" + std::to_string(recordVersion);
        entry.position.Set(float(recordVersion), 0.0f, 0.0f);
        entry.tag = kToolEffectTagEmitter;
        entry.record = ToolMakeEmitterRecord(record);
        entry.extraCount = recordVersion & 1;
        file.entries.push_back(entry);
        if (version >= 5 && recordVersion == 9) {
            SToolEffectEntry sound;
            sound.name = "Crackle";
            sound.tag = kToolEffectTagSound;
            SToolSoundRecord soundRecord;
            soundRecord.sounds = {SToolSoundEntry{1.0f, 1.0f, "fire1.wav", 6}};
            sound.record = ToolMakeSoundRecord(soundRecord);
            file.entries.push_back(sound);
            SToolEffectEntry light;
            light.name = "Glow";
            light.tag = kToolEffectTagPointLight;
            light.record = ToolMakePointLightRecord(SToolPointLightRecord{});
            file.entries.push_back(light);
        }
    }
    return file;
}

class FdxEffectTemplateTest : public ::testing::Test {
protected:
    ManagerPtr MakeManager(uint32_t flags = 0x1)
    {
        return ManagerPtr(new CFdxManager(host, flags, 1.0f));
    }

    // Read through the manager, with the kinds of the library.
    TemplatePtr LoadLibrary(CFdxManager& manager, const std::vector<uint8_t>& bytes)
    {
        responder.files[kLowerName] = bytes;
        FdxEffectTemplate* made = manager.CreateEffectTemplate(kFileName, &responder);
        return TemplatePtr(static_cast<CFdxEffectTemplate*>(made));
    }

    // Read with the emitter watched.
    TemplatePtr Load(CFdxManager& manager, const std::vector<uint8_t>& bytes)
    {
        responder.files[kLowerName] = bytes;
        return TemplatePtr(new CFdxEffectTemplate(&manager, kFileName, &responder, kinds));
    }

    CFdxRecordingHost host;
    CFdxRecordingTemplateResponder responder;
    const std::vector<SFdxElementKind> kinds = FdxKindsWithWatchedEmitter();
};

TEST_F(FdxEffectTemplateTest, EveryContainerVersionReadsItsHeaderAndEntries)
{
    ManagerPtr manager = MakeManager();
    for (uint8_t version : {1, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(int(version));
        responder.notices.clear();
        const SToolEffectFile file = Fixture(version);
        TemplatePtr effectTemplate = Load(*manager, ToolMakeEffectFile(file));

        EXPECT_EQ(version >= 2 ? 4.5f : 10.0f, effectTemplate->GetDuration());
        EXPECT_EQ(version >= 2 ? 2.0f : 1.0f, effectTemplate->GetScale());
        EXPECT_EQ(version >= 7 ? 1u : 0u, effectTemplate->GetEffectFlags());
        EXPECT_EQ(version >= 8 ? 77u : 0u, effectTemplate->GetReserved());

        // One notification per entry, in file order, each with its template
        // and its cookie kept in the template.
        const auto& elements = effectTemplate->GetElementTemplates();
        ASSERT_EQ(file.entries.size(), elements.size());
        ASSERT_EQ(file.entries.size(), responder.notices.size());
        EXPECT_EQ(elements.size(), effectTemplate->GetElementCount());
        const ENotice expectedKinds[] = {ENotice::Render, version <= 4 ? ENotice::Render : ENotice::Sound,
                                         ENotice::Light};
        for (size_t i = 0; i < elements.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(expectedKinds[i], responder.notices[i].kind);
            EXPECT_EQ(100 + int32_t(i), elements[i]->GetResponderCookie());
            EXPECT_EQ(file.entries[i].name, elements[i]->GetName());
        }
        if (version >= 5) {
            const auto* sound = dynamic_cast<const CFdxSoundTemplate*>(elements[1].get());
            ASSERT_NE(nullptr, sound);
            EXPECT_EQ(static_cast<const FdxEffectSoundElementTemplate*>(sound), responder.notices[1].elementTemplate);
            EXPECT_EQ(2u, sound->GetSoundCount());
        }

        // Placement: the container's up to version 5, the record's after.
        const CFdxEffectElementTemplate& first = *elements[0];
        const SToolEffectEntry& entry = file.entries[0];
        const CMatVector3 position = version <= 5 ? entry.position : CMatVector3(7.0f, 8.0f, 9.0f);
        EXPECT_EQ(position.x, first.GetPosition().x);
        EXPECT_EQ(position.y, first.GetPosition().y);
        EXPECT_EQ(position.z, first.GetPosition().z);
        EXPECT_EQ(version <= 5 ? 0.1f : 0.0f, first.GetRotation().x);
        EXPECT_EQ(version < 2 ? 0.0f : (version <= 5 ? 0.5f : 0.75f), first.GetStartTime());
        EXPECT_TRUE(first.HasFlag(FdxElementRepeat));
        // The local transform is placed with the file's scale.
        const float fileScale = version >= 2 ? 2.0f : 1.0f;
        EXPECT_FLOAT_EQ(position.x * fileScale, first.GetLocalTransform().row3.x);
        EXPECT_FLOAT_EQ(position.z * fileScale, first.GetLocalTransform().row3.z);
        EXPECT_EQ(fileScale, dynamic_cast<const CFdxWatchedEmitterTemplate&>(first).fileScale);

        // Repeat: set by old files, by the flag byte in versions 4 and 5,
        // by the record after.
        const CFdxEffectElementTemplate& second = *elements[1];
        if (version <= 4)
            EXPECT_EQ(version < 4, second.HasFlag(FdxElementRepeat)) << "flag byte 2";
        else if (version == 5)
            EXPECT_FALSE(second.HasFlag(FdxElementRepeat)) << "flag byte 0";
        else
            EXPECT_TRUE(second.HasFlag(FdxElementRepeat)) << "the record's flags";
        if (version >= 5) {
            EXPECT_EQ(version == 5 ? 1.0f : 2.0f, second.GetStartTime());
            EXPECT_EQ(version == 5 ? 1.0f : 0.0f, second.GetPosition().y);
            EXPECT_EQ(version == 5 ? 0.0f : 6.0f, second.GetPosition().z);
        }
    }
}

TEST_F(FdxEffectTemplateTest, TheLibraryReadsSoundAndPointLightEntriesThroughTheManager)
{
    ManagerPtr manager = MakeManager();
    for (uint8_t version : {5, 6, 7, 8}) {
        SCOPED_TRACE(int(version));
        responder.notices.clear();
        SToolEffectFile file = Fixture(version);
        file.entries.erase(file.entries.begin());  // the emitter
        TemplatePtr effectTemplate = LoadLibrary(*manager, ToolMakeEffectFile(file));
        ASSERT_NE(nullptr, effectTemplate);
        ASSERT_EQ(2u, effectTemplate->GetElementCount());
        ASSERT_EQ(2u, responder.notices.size());
        EXPECT_EQ(ENotice::Sound, responder.notices[0].kind);
        EXPECT_EQ(ENotice::Light, responder.notices[1].kind);
        EXPECT_EQ(kLowerName, responder.requestedFiles.back()) << "the name is lower-cased";
    }
}

TEST_F(FdxEffectTemplateTest, NothingReadGivesAnEmptyTemplate)
{
    ManagerPtr manager = MakeManager();
    struct SCase {
        const char* rule;
        std::vector<uint8_t> bytes;
    };
    SToolEffectFile noEntries = Fixture(8);
    noEntries.entries.clear();
    const SCase cases[] = {
        {"no bytes", {}},
        {"the version only", {8}},
        {"a header cut inside the scale", {8, 0, 0, 0x80, 0x40, 0, 0}},
        {"no entries", ToolMakeEffectFile(noEntries)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.rule);
        responder.notices.clear();
        TemplatePtr effectTemplate = Load(*manager, c.bytes);
        EXPECT_EQ(0u, effectTemplate->GetElementCount());
        EXPECT_TRUE(responder.notices.empty());
    }

    // A file the host does not have.
    responder.files.clear();
    TemplatePtr missing(static_cast<CFdxEffectTemplate*>(manager->CreateEffectTemplate("none.fxb", &responder)));
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(0u, missing->GetElementCount());
    EXPECT_EQ(10.0f, missing->GetDuration());
    EXPECT_EQ(1.0f, missing->GetScale());
}

// A host that claims a file larger than the buffer it was given.
class COverlongResponder : public CFdxRecordingTemplateResponder {
public:
    uint32_t LoadFile(const char* fileName, void* buffer, uint32_t capacity) override
    {
        const uint32_t size = CFdxRecordingTemplateResponder::LoadFile(fileName, buffer, capacity);
        return size == 0 ? 0 : capacity + 1;
    }
};

TEST_F(FdxEffectTemplateTest, AFileLargerThanTheBufferIsRefused)
{
    ManagerPtr manager = MakeManager();
    COverlongResponder overlong;
    overlong.files[kLowerName] = ToolMakeEffectFile(Fixture(8));
    TemplatePtr effectTemplate(new CFdxEffectTemplate(manager.get(), kFileName, &overlong, kinds));
    EXPECT_EQ(0u, effectTemplate->GetElementCount());
    EXPECT_TRUE(overlong.notices.empty());
    EXPECT_EQ(10.0f, effectTemplate->GetDuration()) << "not even the header is read";
}

TEST_F(FdxEffectTemplateTest, VersionsOutsideOneToEightReadLikeTheNearestOne)
{
    ManagerPtr manager = MakeManager();
    // Version 0 is laid out like 1, version 9 like 8.
    SToolEffectFile old = Fixture(1);
    old.version = 0;
    std::vector<uint8_t> bytes = ToolMakeEffectFile(old);
    TemplatePtr zero = Load(*manager, bytes);
    EXPECT_EQ(2u, zero->GetElementCount());
    EXPECT_EQ(10.0f, zero->GetDuration());

    bytes = ToolMakeEffectFile(Fixture(8));
    bytes[0] = 9;
    TemplatePtr nine = Load(*manager, bytes);
    EXPECT_EQ(3u, nine->GetElementCount());
    EXPECT_EQ(77u, nine->GetReserved());
}

TEST_F(FdxEffectTemplateTest, UnitFileScaleReadsElementsWithScaleOne)
{
    for (bool unit : {false, true}) {
        SCOPED_TRACE(unit);
        ManagerPtr manager = MakeManager(0x1 | (unit ? FdxFlagUnitFileScale : 0));
        SToolEffectFile file = Fixture(6);
        file.scale = 3.0f;
        TemplatePtr effectTemplate = Load(*manager, ToolMakeEffectFile(file));
        EXPECT_EQ(3.0f, effectTemplate->GetScale()) << "the template keeps the file's scale";
        const auto& first = dynamic_cast<const CFdxWatchedEmitterTemplate&>(*effectTemplate->GetElementTemplates()[0]);
        EXPECT_EQ(unit ? 1.0f : 3.0f, first.fileScale);
        EXPECT_FLOAT_EQ(unit ? 7.0f : 21.0f, first.GetLocalTransform().row3.x);
    }
}

TEST_F(FdxEffectTemplateTest, ReadingStopsAtTheFirstEntryItCannotRead)
{
    ManagerPtr manager = MakeManager();
    struct SCase {
        const char* rule;
        uint8_t version;
        uint32_t tag;
        int16_t type16;
        uint32_t kept;
    };
    const SCase cases[] = {
        {"an unknown tag", 6, 0x12345678, 0, 1},
        {"a 16-bit type other than the emitter's", 4, 0, 0, 1},
        {"a 16-bit type of -1", 1, 0, -1, 1},
        {"a kind this build does not read", 8, kToolEffectTagTrail, 0, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.rule);
        responder.notices.clear();
        SToolEffectFile file = Fixture(c.version);
        // Between the first and the second entry.
        SToolEffectEntry unknown = file.entries[0];
        unknown.tag = c.tag;
        unknown.type16 = c.type16;
        unknown.record = {};
        file.entries.insert(file.entries.begin() + 1, unknown);
        TemplatePtr effectTemplate = Load(*manager, ToolMakeEffectFile(file));
        EXPECT_EQ(c.kept, effectTemplate->GetElementCount());
        EXPECT_EQ(c.kept, responder.notices.size());
    }
}

TEST_F(FdxEffectTemplateTest, CountsBeyondTheFileAreRefused)
{
    ManagerPtr manager = MakeManager();
    struct SCase {
        const char* rule;
        uint8_t version;
        int64_t elementCount;
        int64_t soundCount;
        int64_t rangeKeyCount;
        uint32_t extraCount;
        uint32_t kept;
    };
    const SCase cases[] = {
        {"an element count of 0xFFFFFFFF", 8, 0xFFFFFFFF, -1, -1, 1, 0},
        {"more elements than the file can hold", 6, 1000, -1, -1, 1, 0},
        {"fewer elements than the file holds", 8, 2, -1, -1, 1, 2},
        {"a sound count beyond the file", 8, -1, 0x7FFFFFFF, -1, 1, 1},
        {"a range key count beyond the file", 8, -1, -1, 0x10000000, 1, 2},
        {"an extra list beyond the file", 1, -1, -1, -1, 0x40000000, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.rule);
        responder.notices.clear();
        SToolEffectFile file = Fixture(c.version);
        file.elementCountOverride = c.elementCount;
        if (c.version >= 5) {
            SToolSoundRecord sound;
            sound.sounds = {SToolSoundEntry{}};
            sound.soundCountOverride = c.soundCount;
            file.entries[1].record = ToolMakeSoundRecord(sound);
            SToolPointLightRecord light;
            light.rangeKeyCountOverride = c.rangeKeyCount;
            file.entries[2].record = ToolMakePointLightRecord(light);
        }
        if (c.version < 2)
            file.entries[0].extraCountOverride = c.extraCount;
        TemplatePtr effectTemplate = Load(*manager, ToolMakeEffectFile(file));
        EXPECT_EQ(c.kept, effectTemplate->GetElementCount());
        EXPECT_EQ(c.kept, responder.notices.size()) << "a template is announced only when it is kept";
    }
}

TEST_F(FdxEffectTemplateTest, EveryFixtureCutAtEveryLengthLoadsOrStopsCleanly)
{
    ManagerPtr manager = MakeManager();
    for (uint8_t version : {1, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(int(version));
        const std::vector<uint8_t> whole = ToolMakeEffectFile(Fixture(version));
        uint32_t lastCount = 0;
        for (size_t length = 0; length <= whole.size(); ++length) {
            responder.notices.clear();
            TemplatePtr effectTemplate = Load(*manager, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
            const uint32_t count = effectTemplate->GetElementCount();
            EXPECT_EQ(count, responder.notices.size());
            EXPECT_LE(lastCount, count) << "a longer file never yields fewer elements";
            lastCount = count;
            // Effects can be made and run from whatever was read.
            FdxEffect* effect = effectTemplate->CreateEffect(nullptr);
            effect->Start(true);
            effect->Update(0.5f);
            effect->Release();
        }
        EXPECT_EQ(Fixture(version).entries.size(), lastCount);
    }
}

TEST_F(FdxEffectTemplateTest, EmittersOfEveryContainerVersionAreReadAndAnnounced)
{
    for (uint8_t version : {1, 4, 5, 8}) {
        SCOPED_TRACE(int(version));
        CFdxRecordingHost versionHost;
        ManagerPtr manager(new CFdxManager(versionHost, 0x1, 1.0f));
        responder.notices.clear();
        const SToolEffectFile file = LibraryFixture(version);
        TemplatePtr effectTemplate = LoadLibrary(*manager, ToolMakeEffectFile(file));
        ASSERT_EQ(file.entries.size(), effectTemplate->GetElementCount()) << "every entry read";
        ASSERT_EQ(file.entries.size(), responder.notices.size());
        uint32_t emitters = 0;
        for (size_t i = 0; i < file.entries.size(); ++i) {
            SCOPED_TRACE(file.entries[i].name);
            const CFdxEffectElementTemplate& element = *effectTemplate->GetElementTemplates()[i];
            EXPECT_EQ(file.entries[i].name, element.GetName());
            EXPECT_EQ(responder.notices[i].cookie, element.GetResponderCookie());
            if (file.entries[i].tag != kToolEffectTagEmitter)
                continue;
            ++emitters;
            ASSERT_EQ(FdxKindEmitter, element.GetKindTag());
            const auto& emitter = static_cast<const CFdxPtlEmitterTemplate&>(element);
            EXPECT_EQ(ENotice::Render, responder.notices[i].kind);
            EXPECT_EQ(static_cast<const FdxEffectRenderElementTemplate*>(&emitter),
                      responder.notices[i].elementTemplate);
            EXPECT_EQ(emitter.GetCount().maxCount, 10u * (emitters + 7));
            if (version <= 5) {
                const float scale = version >= 2 ? 1.5f : 1.0f;
                EXPECT_FLOAT_EQ(float(emitters + 7) * scale, element.GetLocalTransform().row3.x)
                    << "the container's placement";
            }
            EXPECT_NE(-1, emitter.GetRenderParameters().vertexShader);
            EXPECT_NE(-1, emitter.GetRenderParameters().pixelShader);
        }
        EXPECT_EQ(4u, emitters);
        // Every shader the host was given assembles.
        ASSERT_FALSE(versionHost.shaders.empty());
        for (const CFdxRecordingHost::SShader& shader : versionHost.shaders)
            EXPECT_FALSE(shader.tokens.empty()) << shader.text.substr(0, 40);
        EXPECT_TRUE(versionHost.errors.empty());

        // Effects of it make one emitter element per emitter and announce each.
        CFdxRecordingEffectResponder effectResponder;
        FdxEffect* effect = effectTemplate->CreateEffect(&effectResponder);
        uint32_t announced = 0;
        for (const auto& notice : effectResponder.notices)
            announced += notice.kind == CFdxRecordingEffectResponder::EKind::Emitter ? 1 : 0;
        EXPECT_EQ(emitters, announced);
        effect->Release();
        effectTemplate.reset();
        EXPECT_EQ(0u, versionHost.LiveTextures());
        EXPECT_EQ(0u, versionHost.LiveShaders(false));
        EXPECT_EQ(0u, versionHost.LiveShaders(true));
    }
}

TEST_F(FdxEffectTemplateTest, FilesWithEmittersCutAtEveryLengthLoadOrStopCleanly)
{
    ManagerPtr manager = MakeManager();
    for (uint8_t version : {1, 4, 5, 8}) {
        SCOPED_TRACE(int(version));
        const std::vector<uint8_t> whole = ToolMakeEffectFile(LibraryFixture(version));
        uint32_t lastCount = 0;
        for (size_t length = 0; length <= whole.size(); ++length) {
            responder.notices.clear();
            TemplatePtr effectTemplate =
                LoadLibrary(*manager, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
            const uint32_t count = effectTemplate->GetElementCount();
            EXPECT_EQ(count, responder.notices.size());
            EXPECT_LE(lastCount, count);
            lastCount = count;
            FdxEffect* effect = effectTemplate->CreateEffect(nullptr);
            effect->Start(true);
            effect->Update(0.5f);
            effect->Release();
            effectTemplate.reset();
            // Nothing of a dropped record stays with the host.
            ASSERT_EQ(0u, host.LiveTextures()) << length;
            ASSERT_EQ(0u, host.LiveShaders(false)) << length;
            ASSERT_EQ(0u, host.LiveShaders(true)) << length;
        }
        EXPECT_EQ(LibraryFixture(version).entries.size(), lastCount);
    }
    EXPECT_TRUE(host.errors.empty());
}

}  // namespace
