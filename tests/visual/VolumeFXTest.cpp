/*
 * Builds volume effect sections in memory, loads them through CScene and checks what comes out:
 * the templates and instances read, the material constants and render states set, the slice
 * geometry and the draws made. Most tests fill a scene record with Template and Instance, then
 * pass it to the fixture's Load or ReadTemplate, which turn it into bytes and read it back through
 * a stream. Drawing is checked either by calling Draw on an instance or by filling a CScnList and
 * running RenderPass. Results are then read from the device's call log, its shader constants, the
 * render state cache and the template's LastDraw. The call log keeps growing, so tests that count
 * draws clear it just before the step they measure.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "math/MatScalar.h"
#include "scene/ScnList.h"
#include "tests/display/DspTestSupport.h"
#include "tools/visual/ToolVolumeFX.h"
#include "visual/VolumeFX.h"

using namespace Visual::VolumeFX;

namespace {

using Vec4 = std::array<float, 4>;

constexpr float kPi = 3.14159265f;

float Component3(const CMatVector3& v, int i)
{
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// A stream over bytes it keeps, with a marker after the section.
struct SSection {
    SSection(const Tools::SVolumeFXSceneRecord& scene, bool swap = false) : bytes(Tools::VolumeFXBytes(scene, swap))
    {
        // Taken before the marker is added, so a test can compare it with Tell() and see that
        // loading stopped exactly at the end of the section, neither short of it nor inside the
        // marker.
        sectionSize = uint32_t(bytes.size());
        const uint8_t marker[4] = {0xDE, 0xAD, 0xBE, 0xEF};
        // Growing the vector can move its storage, so the stream is made after this from the final
        // data pointer. Nothing may resize bytes afterwards while the stream is in use.
        bytes.insert(bytes.end(), marker, marker + 4);
        in = std::make_unique<CBaseMemoryStreamIn>(bytes.data(), uint32_t(bytes.size()), false, swap);
    }
    std::vector<uint8_t> bytes;
    uint32_t sectionSize;
    // Declared after bytes, so it is destroyed before the storage it was built over.
    std::unique_ptr<CBaseMemoryStreamIn> in;
};

// The default mask has all 32 bits set, so a template made without a mask is drawn for whatever
// variant the scene is loaded with. Tests add vectors, floats, integers and strings to the result
// themselves.
Tools::SVolumeFXTemplateRecord Template(const std::string& name, uint16_t type = kColorMaterial, uint8_t shape = 0,
                                        uint16_t slices = 4, uint32_t mask = 0xFFFFFFFFu)
{
    Tools::SVolumeFXTemplateRecord t;
    t.name = name;
    t.materialType = type;
    t.shape = shape;
    t.sliceCount = slices;
    t.variantMask = mask;
    return t;
}

// The default position is 20 units along z, in front of the camera that SetUp places and well
// inside its 0.5 to 5000 depth range.
Tools::SVolumeFXInstanceRecord Instance(const std::string& templateName, uint32_t id, const std::string& name,
                                        const std::array<float, 3>& at = {0, 0, 20})
{
    Tools::SVolumeFXInstanceRecord i;
    i.templateName = templateName;
    i.id = id;
    i.name = name;
    for (int k = 0; k < 3; ++k)
        i.translation[k] = at[size_t(k)];
    return i;
}

CMatMatrix33 RotationY(float angle)
{
    CMatMatrix33 m;
    MatMatrix33RotationAboutCoordinateAxis(m, 1, angle);
    return m;
}

CMatMatrix33 RotationZ(float angle)
{
    CMatMatrix33 m;
    MatMatrix33RotationAboutCoordinateAxis(m, 2, angle);
    return m;
}

// A camera rotation whose forward row is the given unit axis.
CMatMatrix43 CameraLooking(const CMatVector3& forward, const CMatVector3& at)
{
    // The cross product with up shrinks to nothing as forward nears the y axis, and normalizing it
    // would then give no usable direction. Above a cosine of 0.9, about 26 degrees from the axis,
    // z takes the place of y.
    CMatVector3 up(0, 1, 0);
    if (std::fabs(forward.Dot(up)) > 0.9f)
        up = CMatVector3(0, 0, 1);
    // For forward (1, 0, 0) this gives right = (0, 0, -1), and the next cross product gives up =
    // (0, 1, 0). The second product needs no normalizing, since forward and right are
    // perpendicular unit vectors.
    const CMatVector3 right = up.Cross(forward).GetNormalized();
    const CMatVector3 trueUp = forward.Cross(right);
    return CMatMatrix43(right, trueUp, forward, at);
}

// Gives each test a view with a perspective camera, a render list already begun on that view, and
// helpers that load a record and read back device state. Load fills section_, scene_ and loaded_,
// and the other helpers read the device or the cache.
class VolumeFXTest : public dsptest::ViewDisplayTest {
protected:
    void SetUp() override
    {
        // The base class runs first because the lines below use view_. The assertion stops the
        // set-up if there is no view, before the pointer is used.
        ViewDisplayTest::SetUp();
        ASSERT_NE(view_, nullptr);
        view_->SetNearFar(0.5f, 5000.0f);
        view_->SetPerspective(CMatMatrix43(), 1.5f);
        list_ = std::make_unique<CScnList>(100, nullptr, nullptr, 0);
        list_->Begin(*view_, 1.0f, 0.02f);
    }
    void TearDown() override
    {
        // The list and the scene go before the base class tears down, since the list was begun on
        // its view and the scene's templates own vertex and index buffers.
        list_.reset();
        scene_.reset();
        ViewDisplayTest::TearDown();
    }
    CScene& Load(const Tools::SVolumeFXSceneRecord& record, uint32_t variant = 0, bool swap = false)
    {
        // Every call replaces the section and the scene, so a CScene reference from an earlier
        // call is dead after the next one. The result of loading goes to loaded_ and is not
        // checked here, so a test that depends on it has to look.
        section_ = std::make_unique<SSection>(record, swap);
        scene_ = std::make_unique<CScene>(factory_);
        loaded_ = scene_->Load(*section_->in, variant);
        return *scene_;
    }
    // The template of one record, read alone.
    TRef<CTemplate> ReadTemplate(const Tools::SVolumeFXTemplateRecord& record)
    {
        // The returned reference keeps the template alive after a later call replaces the scene,
        // so one test can hold templates from several calls. If the name was not read the
        // reference is empty, which is why callers assert it before use.
        Tools::SVolumeFXSceneRecord scene;
        scene.templates.push_back(record);
        Load(scene);
        return scene_->FindTemplate(record.name);
    }
    CDspRenderStateCacheDX9& Cache() { return *DspEngine().renderStateCache; }
    Vec4 Pixel(uint32_t reg)
    {
        // Starts from zeros, so a failed read shows up as zeros and not as leftover stack values.
        Vec4 v{};
        device_->GetPixelShaderConstantF(reg, v.data(), 1);
        return v;
    }
    Vec4 Vertex(uint32_t reg)
    {
        Vec4 v{};
        device_->GetVertexShaderConstantF(reg, v.data(), 1);
        return v;
    }
    void LookAlong(const CMatVector3& forward)
    {
        // The camera stays at x = -30 whatever the direction. Looking along -x it therefore faces
        // away from a box at positive x, which is fine for tests that call Draw directly and care
        // about the direction alone.
        view_->SetPerspective(CameraLooking(forward, CMatVector3(-30, 0, 0)), 1.5f);
    }
    // Counts the draws logged since the last ClearLogs, so call that first when an exact number is
    // expected.
    size_t Draws() { return dsptest::Calls(device_, "DrawIndexedPrimitive").size(); }

    // Declared before scene_, which is constructed from it, so the factory outlives the scene when
    // the fixture is destroyed.
    CDefaultMaterialFactory factory_;
    std::unique_ptr<CScnList> list_;
    std::unique_ptr<SSection> section_;
    std::unique_ptr<CScene> scene_;
    bool loaded_ = false;
};

// Blend preset 5, no alpha test, depth test without write, no culling; End
// puts back preset 0, depth write and counter-clockwise culling.
void ExpectSliceStates(const CDspRenderStateCacheDX9& cache)
{
    EXPECT_EQ(cache.blendPreset, 5u);
    EXPECT_EQ(cache.alphaTestMode, 0u);
    EXPECT_EQ(cache.depthPreset, 9u);
    EXPECT_EQ(cache.cullMode, 0u);
}

void ExpectRestoredStates(const CDspRenderStateCacheDX9& cache)
{
    EXPECT_EQ(cache.blendPreset, 0u);
    EXPECT_EQ(cache.alphaTestMode, 0u);
    EXPECT_EQ(cache.depthPreset, 3u);
    EXPECT_EQ(cache.cullMode, 2u);
}

void ExpectVec(const Vec4& actual, const Vec4& expected, float tolerance = 1e-5f)
{
    // The tolerance is absolute and applies to each component separately. The index in the message
    // tells which of the four was off.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// ---- reading ----

TEST_F(VolumeFXTest, AnEmptySectionIsEightBytesAndLeavesTheStreamAtTheNextSection)
{
    // Runs in both byte orders: the swap flag goes to the writer and to the stream alike, so the
    // two must agree for the section to load.
    for (bool swap : {false, true}) {
        CScene& scene = Load(Tools::SVolumeFXSceneRecord(), 0, swap);
        EXPECT_TRUE(loaded_);
        EXPECT_EQ(section_->sectionSize, 8u);
        EXPECT_EQ(section_->in->Tell(), 8u);
        EXPECT_TRUE(scene.Templates().empty());
        EXPECT_TRUE(scene.Instances().empty());
        EXPECT_TRUE(scene.InstancesById().empty());
    }
}

TEST_F(VolumeFXTest, FloatsBeyondTheCountAreZeroNotTheMaterialDefaults)
{
    // The factory's own material has contrast 1 and non-zero speeds and
    // fluctuations; a record gets none of them.
    TRef<CMaterial> byDefault = factory_.CreateDefault(kTexture2DMaterial);
    // Shows first that the factory's values differ from zero. Without this, the zero checks below
    // would also pass if a record wrongly took over the defaults.
    EXPECT_EQ(byDefault->properties.floats[2], 1.0f);
    for (uint32_t i = 3; i < 7; ++i)
        EXPECT_NE(byDefault->properties.floats[i], 0.0f) << i;
    // Contrast given, given as 0, and not given.
    struct Case {
        // In the second case a contrast given as 0 must stay 0 and not turn into the default 1. In
        // the third the count is 2, so the 2.5 is cut off before writing and the contrast must
        // read as 0.
        uint32_t count;
        float givenContrast;
        float contrast;
    } cases[] = {{3, 2.5f, 2.5f}, {3, 0.0f, 0.0f}, {2, 2.5f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SCOPED_TRACE(c.givenContrast);
        Tools::SVolumeFXTemplateRecord record = Template("tex", kTexture2DMaterial);
        record.floats = {0.3f, 0.6f, c.givenContrast};
        // The record always starts with three floats; a count of 2 drops the contrast, so the
        // section really holds fewer values and not a zero in its place.
        record.floats.resize(c.count);
        record.vectors = {{0.2f, 0.4f, 0.6f}};
        TRef<CTemplate> t = ReadTemplate(record);
        ASSERT_TRUE(t);
        const CMaterialProperties& p = t->Material()->properties;
        EXPECT_EQ(p.floats[2], c.contrast);
        for (uint32_t i = 3; i < CMaterialProperties::kFloats; ++i)
            EXPECT_EQ(p.floats[i], 0.0f) << i;
        EXPECT_EQ(p.vectors[0].y, 0.4f);
        for (uint32_t i = 1; i < CMaterialProperties::kVectors; ++i)
            EXPECT_EQ(p.vectors[i].Length(), 0.0f) << i;
        EXPECT_TRUE(dynamic_cast<CTexture2DMaterial*>(t->Material()));
    }
}

TEST_F(VolumeFXTest, CountsBeyondTheTablesAreReadAndDroppedAndTheNextRecordStaysAligned)
{
    Tools::SVolumeFXTemplateRecord big = Template("big", kTexture2DMaterial);
    // Each value is made from its own index, so a read that slips by one entry gives a visibly
    // wrong number: floats[9] must be 9.25 and strings[3] must be "s3". The halves and quarters
    // are exact in binary, which allows exact comparison.
    for (uint32_t i = 0; i < 20; ++i)
        big.vectors.push_back({float(i), float(i) + 0.5f, -float(i)});
    for (uint32_t i = 0; i < 15; ++i)
        big.floats.push_back(float(i) + 0.25f);
    for (uint32_t i = 0; i < 9; ++i)
        big.integers.push_back(100 + i);
    for (uint32_t i = 0; i < 7; ++i)
        big.strings.push_back("s" + std::to_string(i));
    // Follows the oversized record directly. If the surplus values of big were skipped without
    // being consumed, this record's shape 2, slice count 3 and mask 0x5 would be read from the
    // wrong bytes.
    Tools::SVolumeFXTemplateRecord next = Template("next", kColorMaterial, 2, 3, 0x5);
    next.vectors = {{0.1f, 0.2f, 0.3f}};
    next.floats = {0.7f};
    Tools::SVolumeFXSceneRecord record;
    record.templates = {big, next};
    record.instances = {Instance("next", 9, "after")};
    CScene& scene = Load(record);
    ASSERT_TRUE(loaded_);
    // Standing exactly at the section's size means every surplus value was consumed and the marker
    // was left unread.
    EXPECT_EQ(section_->in->Tell(), section_->sectionSize);
    const CMaterialProperties& p = scene.FindTemplate("big")->Properties();
    EXPECT_EQ(p.vectors[12].x, 12.0f);
    EXPECT_EQ(p.floats[9], 9.25f);
    EXPECT_EQ(p.integers[5], 105u);
    EXPECT_EQ(p.strings[3], "s3");
    const TRef<CTemplate> after = scene.FindTemplate("next");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Shape(), 2u);
    EXPECT_EQ(after->SliceCount(), 3u);
    EXPECT_EQ(after->VariantMask(), 0x5u);
    EXPECT_EQ(after->Properties().floats[0], 0.7f);
    EXPECT_EQ(after->Properties().vectors[0].z, 0.3f);
    ASSERT_EQ(scene.Instances().size(), 1u);
    EXPECT_EQ(scene.Instances()[0]->name, "after");
}

TEST_F(VolumeFXTest, RepeatedNamesAndIdsAndAnUnknownTemplate)
{
    Tools::SVolumeFXSceneRecord record;
    // The slice counts 2 and 5 tell the two records apart: one template remains and it has 5
    // slices, so the later record with a repeated name wins.
    record.templates = {Template("a", kColorMaterial, 0, 2), Template("a", kColorMaterial, 1, 5)};
    record.instances = {Instance("a", 4, "first"), Instance("a", 4, "second", {3, 0, 20}),
                        Instance("b", 5, "stray"), Instance("a", 6, "last")};
    // Loaded with swapped bytes, so strings, ids and counts are also covered in the other byte
    // order.
    CScene& scene = Load(record, 0, true);
    ASSERT_TRUE(loaded_);
    EXPECT_EQ(section_->in->Tell(), section_->sectionSize);
    ASSERT_EQ(scene.Templates().size(), 1u);
    const TRef<CTemplate> a = scene.FindTemplate("a");
    EXPECT_EQ(a->SliceCount(), 5u);
    // Looking up "A" finds nothing although "a" exists: template names are case-sensitive.
    EXPECT_FALSE(scene.FindTemplate("A"));
    // Four instances are written and three kept, as "stray" names a template that does not exist.
    // Dropping it must not disturb the reading of "last" behind it.
    ASSERT_EQ(scene.Instances().size(), 3u);
    EXPECT_EQ(scene.Instances()[0]->GetTemplate().Get(), a.Get());
    // Both instances with id 4 stay in the list, but the id map holds one entry per id and the
    // later one takes it. Code that looks up by id therefore does not reach "first".
    EXPECT_EQ(scene.InstancesById().at(4)->name, "second");
    EXPECT_EQ(scene.InstancesById().count(5), 0u);
    EXPECT_EQ(scene.Instances()[2]->name, "last");
    // Render items come from the instance list and not from the id map, so "first" is added as
    // well and the total is 3.
    scene.AddRenderItems(0, *list_);
    EXPECT_EQ(list_->ItemCount(), 3u);
    EXPECT_EQ(list_->Bucket(3).size(), 3u);
}

TEST_F(VolumeFXTest, TheVariantBitOfTheTemplateMaskDecides)
{
    struct Case {
        uint32_t variant;
        uint32_t mask;
        // The variant picks a bit modulo 32: variant 33 tests bit 1, which mask 0x2 has, while
        // variant 1 with mask 0x1 finds only bit 0 set and is not drawn. Variant 31 tests the
        // topmost bit.
        bool drawn;
    } cases[] = {{1, 0x1, false}, {1, 0xFFFFFFFFu, true}, {33, 0x2, true}, {0, 0x2, false}, {31, 0x80000000u, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        // Begins the list anew for every case, so ItemCount covers this case alone and not the
        // items of the rounds before.
        list_->Begin(*view_, 1.0f, 0.02f);
        Tools::SVolumeFXSceneRecord record;
        record.templates = {Template("t", kColorMaterial, 0, 2, c.mask)};
        record.instances = {Instance("t", 1, "i")};
        CScene& scene = Load(record, c.variant);
        // The instance is read whatever the mask says. The mask takes effect later, when render
        // items are added.
        ASSERT_EQ(scene.Instances().size(), 1u);
        scene.AddRenderItems(0, *list_);
        EXPECT_EQ(list_->ItemCount(), c.drawn ? 1u : 0u);
    }
}

TEST_F(VolumeFXTest, ASectionCutShortFailsAndKeepsWhatWasRead)
{
    Tools::SVolumeFXSceneRecord record;
    record.templates = {Template("t")};
    record.instances = {Instance("t", 1, "i")};
    std::vector<uint8_t> bytes = Tools::VolumeFXBytes(record);
    // Instances follow the templates in the section, so taking 5 bytes off the end damages only
    // the instance. The template stays in the scene, and the half-read instance is not added.
    bytes.resize(bytes.size() - 5);
    // Uses its own stream and not Load, because SSection appends a marker and a read past the cut
    // would then find four more bytes.
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CScene scene(factory_);
    EXPECT_FALSE(scene.Load(in, 0));
    EXPECT_EQ(scene.Templates().size(), 1u);
    EXPECT_TRUE(scene.Instances().empty());
}

TEST_F(VolumeFXTest, SliceCountsBeyondSixteenBitIndicesAreCutAndZeroMakesNoBuffers)
{
    struct Case {
        uint8_t shape;
        uint16_t slices;
        // A 16-bit index reaches 65536 vertices. Shape 3 uses 6 per slice, and 65536 / 6 rounds
        // down to 10922; shape 0 uses 4, which gives 16384. The third case sits exactly on the
        // limit and must not be cut.
        uint32_t kept;
    } cases[] = {{3, 12000, 10922}, {0, 20000, 16384}, {3, 10922, 10922}, {1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slices);
        TRef<CTemplate> t = ReadTemplate(Template("t", kColorMaterial, c.shape, c.slices));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->SliceCount(), c.kept);
        if (c.kept == 0) {
            // With no slices both buffers are null, so Draw has to return before it touches them.
            // Calling it here checks that it does, and LastDraw then reports that nothing was
            // drawn.
            EXPECT_EQ(t->Vertices(), nullptr);
            EXPECT_EQ(t->Indices(), nullptr);
            CInstance instance(t, 1);
            CDspContext context;
            instance.Draw(*view_, context);
            EXPECT_FALSE(t->LastDraw().drawn);
        } else {
            EXPECT_EQ(t->Vertices()->Count(), (c.shape == 3 ? 6u : 4u) * c.kept);
            EXPECT_LE(t->Vertices()->Count(), 65536u);
        }
    }
}

// ---- materials ----

TEST_F(VolumeFXTest, TheFactoryChoosesByCodeAndDescribesEachKind)
{
    // Vector equality compares the order too: colour, 2D texture, fog.
    const std::vector<uint16_t> codes = {0x434D, 0x5432, 0x5646};
    EXPECT_EQ(factory_.GetTypeCodes(), codes);
    // A code the factory does not know gives a colour material, not null, and the same holds for
    // Create further down. Callers can rely on getting an object either way.
    TRef<CMaterial> unknown = factory_.CreateDefault(0x1234);
    EXPECT_TRUE(dynamic_cast<CColorMaterial*>(unknown.Get()));
    // The returned reference is the sole owner, so the factory keeps no reference to what it
    // makes.
    EXPECT_EQ(unknown->GetReferenceCount(), 1);
    EXPECT_EQ(unknown->properties.floats[0], 0.1f);
    EXPECT_TRUE(dynamic_cast<CColorMaterial*>(factory_.Create(0x1234, CMaterialProperties()).Get()));
    TRef<CMaterial> fog = factory_.CreateDefault(kFogMaterial);
    EXPECT_TRUE(dynamic_cast<CVolumeFogMaterial*>(fog.Get()));
    EXPECT_EQ(fog->properties.floats[0], 1.0f);
    EXPECT_EQ(fog->properties.floats[1], 1.0f);
    TRef<CMaterial> tex = factory_.CreateDefault(kTexture2DMaterial);
    ASSERT_TRUE(dynamic_cast<CTexture2DMaterial*>(tex.Get()));
    EXPECT_EQ(tex->properties.vectors[1].z, 20.0f);
    EXPECT_EQ(tex->properties.vectors[6].x, -0.05f);
    EXPECT_EQ(tex->properties.floats[1], 0.75f);
    // The 2D texture material describes seven floats, 0 to 6, so entry 7 is the first one it has
    // no use for and stays 0.
    EXPECT_EQ(tex->properties.floats[7], 0.0f);
    // Empty texture names still give texture objects, and the material draws.
    auto* textured = static_cast<CTexture2DMaterial*>(tex.Get());
    EXPECT_NE(textured->MainTexture(), nullptr);
    EXPECT_NE(textured->DetailTexture(), nullptr);
    CDspContext context;
    // End follows because Begin returned true; a material that returns false has nothing to draw,
    // as the fog test shows.
    EXPECT_TRUE(tex->Begin(*view_, context, SInstanceFrame(), 10.0f, 4, CMatVector3(1, 1, 1)));
    tex->End();

    SMaterialDescription d;
    unknown->Describe(d);
    EXPECT_EQ(d.name, "Single color");
    EXPECT_EQ(d.typeCode, 0x434Du);
    // The number beside a name tells what kind of vector it is. In the entries checked here it is
    // 2 for a colour, 1 for a direction and 0 for a plain fluctuation vector.
    EXPECT_EQ(d.vectors.at(0), (SMaterialDescription::SVector{"Color", 2}));
    EXPECT_EQ(d.floats.at(0), "Opacity / meter");
    SMaterialDescription f;
    fog->Describe(f);
    EXPECT_EQ(f.name, "Fog");
    EXPECT_EQ(f.typeCode, 0x5646u);
    EXPECT_EQ(f.floats.at(0), "Distance");
    EXPECT_EQ(f.floats.at(1), "Scale");
    SMaterialDescription t;
    tex->Describe(t);
    EXPECT_EQ(t.name, "2D Texture");
    EXPECT_EQ(t.typeCode, 0x5432u);
    EXPECT_EQ(t.vectors.size(), 13u);
    EXPECT_EQ(t.vectors.at(5), (SMaterialDescription::SVector{"Depth UV direction (main texture)", 1}));
    EXPECT_EQ(t.vectors.at(10), (SMaterialDescription::SVector{"Fluctuate by world pos (detail texture)", 0}));
    EXPECT_EQ(t.floats.size(), 7u);
    EXPECT_EQ(t.floats.at(6), "Fluctuate move influence (detail texture)");
    EXPECT_EQ(t.textures.at(0), "Main texture");
    EXPECT_EQ(t.textures.at(1), "Detail texture");
}

TEST(VolumeFXAlpha, SliceAlphasOfBothKinds)
{
    // The exponent is one over the slice count, so the slices together have the effect of the
    // whole volume. Ten slices with this alpha let through (0.5^0.1)^10 = 0.5 of what lies behind;
    // 0.5^0.1 is about 0.933, which leaves 0.067 per slice.
    EXPECT_NEAR(ColorSliceAlpha(0.1f, 50.0f, 10), 1.0f - std::pow(0.5f, 0.1f), 1e-6f);
    EXPECT_NEAR(ColorSliceAlpha(0.1f, 50.0f, 10), 0.0670f, 1e-4f);
    // b held at 0.000001: every slice almost opaque.
    EXPECT_NEAR(ColorSliceAlpha(1000.0f, 50.0f, 10), 1.0f - std::pow(0.000001f, 0.1f), 1e-6f);
    // The result is not held to 1: an opacity of 1.5 over four slices gives 1.025.
    EXPECT_NEAR(Texture2DSliceAlpha(1.5f, 10.0f, 4), 1.025f, 1e-5f);
    // Two slices at about 0.293 each let through 0.707 * 0.707 = 0.5, matching the opacity of 0.5.
    EXPECT_NEAR(Texture2DSliceAlpha(0.5f, 10.0f, 2), 1.0f - std::sqrt(0.5f), 1e-6f);
}

TEST_F(VolumeFXTest, ColourMaterialBeginAndEnd)
{
    CMaterialProperties p;
    p.vectors[0] = CMatVector3(0.2f, 0.5f, 0.9f);
    p.floats[0] = 0.1f;
    TRef<CMaterial> material = factory_.Create(kColorMaterial, p);
    // The frame is rotated and moved on purpose; the constant expected below depends only on the
    // colour, the opacity, the thickness of 50 and the 10 slices.
    SInstanceFrame frame{CMatMatrix43(RotationY(0.7f), CMatVector3(1, 2, 3)), CMatVector3(4, 5, 6)};
    CDspContext context;
    ASSERT_TRUE(material->Begin(*view_, context, frame, 50.0f, 10, CMatVector3(1, 1, 1)));
    ExpectVec(Pixel(0), {0.2f, 0.5f, 0.9f, ColorSliceAlpha(0.1f, 50.0f, 10)});
    ExpectSliceStates(Cache());
    material->End();
    ExpectRestoredStates(Cache());
}

TEST_F(VolumeFXTest, Texture2DMaterialBeginSetsFramesConstantsAndSamplers)
{
    CMaterialProperties p = CDefaultMaterialFactory::DefaultProperties(kTexture2DMaterial);
    p.vectors[0] = CMatVector3(0.9f, 0.8f, 0.7f);
    p.vectors[1] = CMatVector3(2, 0, 1);
    p.vectors[2] = CMatVector3(0, 3, 0.5f);
    p.vectors[3] = CMatVector3(0, 0, 4);
    p.vectors[4] = CMatVector3(1, 1, 0);
    p.vectors[5] = CMatVector3(0.05f, 0.06f, 0.07f);
    p.vectors[6] = CMatVector3(-0.05f, -0.04f, 0.03f);
    p.vectors[7] = CMatVector3(1, 2, 3);
    p.vectors[8] = CMatVector3(4, 5, 6);
    p.vectors[9] = CMatVector3(0.1f, 0.2f, 0.3f);
    p.vectors[10] = CMatVector3(0.4f, 0.5f, 0.6f);
    p.vectors[11] = CMatVector3(0.7f, 0.8f, 0.9f);
    p.vectors[12] = CMatVector3(-0.7f, -0.8f, -0.9f);
    const float floats[] = {0.2f, 0.6f, 1.7f, 0.5f, 2.0f, 0.03f, 0.04f};
    // Overwrites the first seven floats; the entries behind them keep their defaults.
    std::copy(std::begin(floats), std::end(floats), p.floats);
    TRef<CMaterial> material = factory_.Create(kTexture2DMaterial, p);
    auto* textured = static_cast<CTexture2DMaterial*>(material.Get());
    const CMatMatrix33 rotation = RotationY(0.6f);
    SInstanceFrame frame{CMatMatrix43(rotation, CMatVector3(1, 2, 3)), CMatVector3(4, 5, 6)};
    CDspContext context;
    // A time other than 0 or 1 makes the products at c4 and c5 below tell whether both factors
    // were used.
    context.gameTime = 3.0f;
    // Both samplers are left clamped and point-filtered, in the cache and on
    // the device, so each state Begin leaves out stays wrong.
    struct SamplerState {
        D3DSAMPLERSTATETYPE type;
        DWORD before;
        DWORD expected;
    } samplerStates[] = {{D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
                         {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
                         {D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
                         {D3DSAMP_MINFILTER, D3DTEXF_POINT, D3DTEXF_LINEAR},
                         {D3DSAMP_MAGFILTER, D3DTEXF_POINT, D3DTEXF_LINEAR},
                         {D3DSAMP_MIPFILTER, D3DTEXF_POINT, D3DTEXF_LINEAR}};
    for (uint32_t s : {0u, 1u}) {
        // The cache calls come before the direct device calls, so whatever they write to the
        // device is overwritten and the device ends up with the listed before values.
        Cache().SetSamplerAddress(s, 1);
        Cache().SetSamplerFilter(s, 1);
        for (const SamplerState& state : samplerStates)
            device_->SetSamplerState(s, state.type, state.before);
    }
    ASSERT_TRUE(material->Begin(*view_, context, frame, 20.0f, 4, CMatVector3(1, 1, 1)));

    // The frames: (R u, R v, R u x R v) inverted and transposed, main at c11,
    // detail at c14 (no fog volume in the context).
    auto expectFrame = [&](uint32_t reg, const CMatVector3& u, const CMatVector3& v) {
        // Only the rotation is applied to u and v. The frame's position (1, 2, 3) must not show
        // up, so the fourth component of each expected register is 0.
        const CMatVector3 ru = rotation.TransformVector(u), rv = rotation.TransformVector(v);
        const CMatVector3 w = ru.Cross(rv);
        // Starting from the identity keeps the last row at (0, 0, 0, 1), so the matrix can be
        // inverted as long as u and v are not parallel.
        CMatMatrix44 m = CMatMatrix44::Identity;
        const CMatVector3* rows[3] = {&ru, &rv, &w};
        for (int r = 0; r < 3; ++r) {
            m.m[r][0] = rows[r]->x;
            m.m[r][1] = rows[r]->y;
            m.m[r][2] = rows[r]->z;
            m.m[r][3] = 0.0f;
        }
        CMatMatrix44 inverse;
        m.Invert(inverse);
        // Register i gets column i of the inverse, so a dot product with a position gives texture
        // coordinate i. The first register dotted with the rotated u is 1 and with the rotated v
        // is 0: one step of u moves the first coordinate by 1.
        for (uint32_t i = 0; i < 3; ++i)
            ExpectVec(Vertex(reg + i), {inverse.m[0][i], inverse.m[1][i], inverse.m[2][i], inverse.m[3][i]});
    };
    expectFrame(11, p.vectors[1], p.vectors[2]);
    expectFrame(14, p.vectors[3], p.vectors[4]);
    ExpectVec(Vertex(17), {0.05f, 0.06f, 0.07f, 0});
    ExpectVec(Vertex(18), {-0.05f, -0.04f, 0.03f, 0});

    // Entries 0 to 12 at c5, c4, c3, c2, c10, c9, c12, c11, c7, c1, c0, c8, c6.
    ExpectVec(Pixel(6), {0.9f, 0.8f, 0.7f, Texture2DSliceAlpha(0.2f, 20.0f, 4)});
    // A single float fills all four components of its register.
    ExpectVec(Pixel(7), {0.6f, 0.6f, 0.6f, 0.6f});
    ExpectVec(Pixel(8), {1.7f, 1.7f, 1.7f, 1.7f});
    ExpectVec(Pixel(2), {1, 2, 3, 0});
    ExpectVec(Pixel(3), {4, 5, 6, 0});
    ExpectVec(Pixel(0), {0.05f, 0.06f, 0.07f, 0});
    ExpectVec(Pixel(1), {-0.05f, -0.04f, 0.03f, 0});
    ExpectVec(Pixel(11), {0.7f, 0.8f, 0.9f, 0});
    ExpectVec(Pixel(12), {-0.7f, -0.8f, -0.9f, 0});
    // The w component carries a float next to the vector: floats[5] = 0.03 here and floats[6] =
    // 0.04 in the next register.
    ExpectVec(Pixel(9), {0.1f, 0.2f, 0.3f, 0.03f});
    ExpectVec(Pixel(10), {0.4f, 0.5f, 0.6f, 0.04f});
    // Move speed times game time: 0.5 * 3 = 1.5 here and 2.0 * 3 = 6 in the next register.
    ExpectVec(Pixel(4), {1.5f, 0, 0, 0});
    ExpectVec(Pixel(5), {6.0f, 0, 0, 0});

    EXPECT_EQ(Cache().textures[0], textured->MainTexture());
    EXPECT_EQ(Cache().textures[1], textured->DetailTexture());
    for (uint32_t s : {0u, 1u}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(Cache().filter[s], 0u);
        EXPECT_EQ(Cache().address[s][0], 0u);
        EXPECT_EQ(Cache().address[s][1], 0u);
        for (const SamplerState& state : samplerStates) {
            // Starts from a value that matches no expected state, so a read that fails cannot pass
            // by chance.
            DWORD value = 0xFFFFu;
            device_->GetSamplerState(s, state.type, &value);
            EXPECT_EQ(value, state.expected) << "state " << state.type;
        }
    }
    ExpectSliceStates(Cache());
    material->End();
    ExpectRestoredStates(Cache());
}

TEST_F(VolumeFXTest, TheFogMaterialDrawsNothingAndGivesAFogBoxAroundTheInstance)
{
    Tools::SVolumeFXTemplateRecord fog = Template("fog", kFogMaterial, 1, 4);
    fog.vectors = {{0.3f, 0.4f, 0.5f}};
    fog.floats = {7.0f, 3.0f};
    TRef<CTemplate> t = ReadTemplate(fog);
    ASSERT_TRUE(t);
    TRef<CInstance> instance(new CInstance(t, 1));
    instance->size = CMatVector3(4, 2, 6);
    instance->SetTransform(CMatMatrix43(RotationY(kPi / 6.0f), CMatVector3(1, -1, 30)), true);
    CDspContext context;
    // Returning false means there is nothing to draw and no states to put back, so no End follows.
    EXPECT_FALSE(t->Material()->Begin(*view_, context, instance->Frame(), 1.0f, 4, CMatVector3(1, 1, 1)));
    dsptest::d3d::test::ClearLogs(device_);
    // Adding the node is enough to register the fog volume; no render pass has run yet.
    list_->AddNode(*instance, nullptr);
    ASSERT_EQ(list_->FogVolumes().size(), 1u);
    const SScnFogVolume& volume = list_->FogVolumes()[0];
    EXPECT_NEAR(volume.angle, kPi / 6.0f, 1e-5f);
    EXPECT_EQ(volume.f2, 30.0f);
    EXPECT_EQ(volume.v.z, 6.0f);
    // The template's first float, 7, arrives as the offset and the second, 3, as the distance.
    EXPECT_EQ(volume.offset, 7.0f);
    EXPECT_EQ(volume.distance, 3.0f);
    EXPECT_EQ(volume.color.y, 0.4f);
    const CMatBox box = CScnList::FogVolumeBox(volume);
    // The list's box (its culling box grows from the -0.5 .. 0.5 box) holds
    // the instance's, and not by much.
    for (int i = 0; i < 3; ++i) {
        // The first two checks make sure that the fog box encloses the instance, with a small
        // margin for rounding. The next two keep each side less than 1 unit larger, so an
        // oversized box would fail as well.
        EXPECT_LE(Component3(box.minimum, i), Component3(instance->worldBounds.minimum, i) + 1e-4f);
        EXPECT_GE(Component3(box.maximum, i), Component3(instance->worldBounds.maximum, i) - 1e-4f);
        EXPECT_GT(Component3(box.minimum, i), Component3(instance->worldBounds.minimum, i) - 1.0f);
        EXPECT_LT(Component3(box.maximum, i), Component3(instance->worldBounds.maximum, i) + 1.0f);
    }
    list_->Prepare();
    // Mode 4 is the pass in which a colour instance is drawn, so no draw here means that the fog
    // material itself held it back.
    view_->renderMode = 4;
    list_->RenderPass(*view_);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_FALSE(t->LastDraw().drawn);

    // Rolled a quarter turn about z: the heading from the second branch.
    const CMatMatrix33 rolled = RotationZ(kPi / 2.0f);
    // The roll lays the y row along x, the position in which the usual way of finding the heading
    // no longer works. The assertion confirms that the matrix really is in that case before
    // FogHeading is tested.
    ASSERT_GT(std::fabs(rolled.row1.x), 0.999f);
    EXPECT_NEAR(FogHeading(rolled), 0.0f, 1e-6f);
    CMatMatrix33 turned;
    // The turn about y is applied first and leaves the y axis in place, so the roll still carries
    // that axis onto x. In the other order its x part would shrink to cos 0.4 = 0.92 and the
    // assertion below would fail.
    MatMatrix33Multiply(turned, RotationY(0.4f), rolled);
    ASSERT_GT(std::fabs(turned.row1.x), 0.999f);
    EXPECT_NEAR(FogHeading(turned), 0.4f, 1e-5f);
}

// ---- geometry and draws ----

TEST_F(VolumeFXTest, OneSliceLiesAtTheStartOfTheAxisOrOnePercentIntoTheSpan)
{
    TRef<CTemplate> slab = ReadTemplate(Template("x", kColorMaterial, 0, 1));
    // One slice has 4 vertices of 3 floats, and 12 indices: 6 for the forward half and 6 for the
    // reversed half.
    std::vector<float> v(12);
    std::vector<uint16_t> i(12);
    slab->FillGeometry(v.data(), i.data());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(v[size_t(3 * k)], 0.0f);
    EXPECT_EQ(i, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 0, 2, 1, 1, 2, 3}));

    TRef<CTemplate> facing = ReadTemplate(Template("c", kColorMaterial, 3, 1));
    const CMatVector3 size(2, 2, 2);
    // Looking along +z: the slice is the face z = 0.02 (1 % of the span 2).
    EXPECT_NEAR(facing->BuildCameraSlices(size, CMatVector3(0, 0, 1)), 2.0f, 1e-5f);
    const float* slice = static_cast<const float*>(facing->Vertices()->Lock());
    ASSERT_NE(slice, nullptr);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(slice[3 * k + 2], 0.01f, 1e-5f) << k;  // in the unit cube
    facing->Vertices()->Unlock();
}

TEST_F(VolumeFXTest, ShapeZeroStartsAtTheReversedHalfOnlyWhenSeenAlongPlusX)
{
    // One slice as well as several: the reversed half starts at 6n either way,
    // and its first quad is the last slice (at x = 0 when there is only one).
    struct Count {
        uint32_t n;
        // With several slices the last one lies at x = 1. For n = 5 its vertices are 16 to 19, as
        // 4 * (5 - 1) = 16, and these are the indices at the start of the reversed half.
        float lastSliceX;
        std::vector<uint16_t> reversedFirstQuad;
    } counts[] = {{5, 1.0f, {16, 18, 17, 17, 18, 19}}, {1, 0.0f, {0, 2, 1, 1, 2, 3}}};
    for (const Count& count : counts) {
        const uint32_t n = count.n;
        SCOPED_TRACE(n);
        TRef<CTemplate> t = ReadTemplate(Template("x", kColorMaterial, 0, uint16_t(n)));
        CInstance instance(t, 1);
        instance.size = CMatVector3(10, 4, 6);
        instance.SetTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(0, 0, 20)), true);
        struct Case {
            CMatVector3 forward;
            // Slices are blended from far to near. Looking along +x the slice with the largest x
            // is farthest away, so drawing starts at the reversed half, at index 30 for n = 5; in
            // the other two cases it starts at 0.
            uint32_t start;
        } cases[] = {{CMatVector3(1, 0, 0), 6 * n}, {CMatVector3(-1, 0, 0), 0}, {CMatVector3(0, 0, 1), 0}};
        CDspContext context;
        for (const Case& c : cases) {
            LookAlong(c.forward);
            dsptest::d3d::test::ClearLogs(device_);
            instance.Draw(*view_, context);
            EXPECT_TRUE(t->LastDraw().drawn);
            EXPECT_EQ(t->LastDraw().startIndex, c.start) << c.forward.x;
            // The thickness is the size along the sliced x axis and stays 10 whichever way the
            // camera looks.
            EXPECT_EQ(t->LastDraw().thickness, 10.0f);
            EXPECT_EQ(Draws(), 1u);
        }
        // The second half holds the slices in decreasing order with the other
        // winding.
        std::vector<float> v(12 * n);
        std::vector<uint16_t> i(12 * n);
        t->FillGeometry(v.data(), i.data());
        EXPECT_EQ(v[12 * (n - 1)], count.lastSliceX);
        EXPECT_EQ(std::vector<uint16_t>(i.begin() + 6 * n, i.begin() + 6 * n + 6), count.reversedFirstQuad);
    }
}

TEST_F(VolumeFXTest, CameraSlicesDownADiagonalAreHexagonsInTheMiddleAndTrianglesAtTheCorners)
{
    const uint32_t n = 9;
    TRef<CTemplate> t = ReadTemplate(Template("c", kColorMaterial, 3, uint16_t(n)));
    const CMatVector3 size(3, 3, 3);
    const CMatVector3 f = CMatVector3(1, 1, 1).GetNormalized();
    // The extent of the box along its diagonal is 3 * 3 / sqrt(3), about 5.196, the same as the
    // length of (3, 3, 3).
    EXPECT_NEAR(t->BuildCameraSlices(size, f), size.Length(), 1e-4f);
    const float* v = static_cast<const float*>(t->Vertices()->Lock());
    ASSERT_NE(v, nullptr);
    // Counts the different points among a slice's 6 vertices, at 18 floats per slice. Every slice
    // fills 6 vertices whatever its outline, so a triangle shows up as 3 points with repeats.
    auto distinct = [&](uint32_t slice) {
        uint32_t count = 0;
        for (uint32_t k = 0; k < 6; ++k) {
            bool seen = false;
            for (uint32_t j = 0; j < k && !seen; ++j) {
                const float* a = v + 18 * slice + 3 * k;
                const float* b = v + 18 * slice + 3 * j;
                seen = std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 1e-5f;
            }
            count += seen ? 0 : 1;
        }
        return count;
    };
    // Three points at either end also show that the first and last planes lie inside the corners;
    // a plane exactly through a corner would meet the cube in one point.
    EXPECT_EQ(distinct(0), 3u);
    EXPECT_EQ(distinct(n - 1), 3u);
    EXPECT_EQ(distinct(n / 2), 6u);
    // Every vertex lies in the unit cube, and the middle slice winds one way
    // round seen against the viewing direction.
    for (uint32_t k = 0; k < 6 * n * 3; ++k) {
        EXPECT_GE(v[k], -1e-5f);
        EXPECT_LE(v[k], 1.0f + 1e-5f);
    }
    const float* m = v + 18 * (n / 2);
    // Takes the slice as a fan around vertex 0, with k from 1 to 4. A triangle with no area gives
    // 0 and passes, so repeated points do no harm.
    for (uint32_t k = 1; k + 1 < 6; ++k) {
        const CMatVector3 a(m[3 * k] - m[0], m[3 * k + 1] - m[1], m[3 * k + 2] - m[2]);
        const CMatVector3 b(m[3 * k + 3] - m[0], m[3 * k + 4] - m[1], m[3 * k + 5] - m[2]);
        EXPECT_LE(a.Cross(b).Dot(f), 1e-4f) << k;
    }
    t->Vertices()->Unlock();

    // A plane that meets the box in one edge: two points, every vertex on them.
    float out[18];
    const CMatBox box(CMatVector3(), CMatVector3(1, 1, 1));
    CMatPlane plane;
    const CMatVector3 normal = CMatVector3(1, 1, 0).GetNormalized();
    // The plane x + y = 2 touches the unit cube only along the edge from (1, 1, 0) to (1, 1, 1).
    plane.SetNormalPoint(normal, CMatVector3(1, 1, 0));
    EXPECT_EQ(CTemplate::WriteSlice(box, plane, normal, CMatVector3(1, 1, 1), out), 2u);
    // The four spare vertices all repeat the first point, so the slice has no area but still fills
    // its 6 places.
    for (uint32_t k = 2; k < 6; ++k)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(out[3 * k + c], out[c]);
}

TEST_F(VolumeFXTest, ThicknessFollowsTheSlicedAxisAndAnUnknownShapeDrawsNothing)
{
    TRef<CTemplate> t = ReadTemplate(Template("y", kColorMaterial, 1, 6));
    CInstance instance(t, 1);
    // Only y differs from the other sides, so a thickness of 2 can come from no other axis.
    instance.size = CMatVector3(10, 2, 10);
    instance.SetTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(-5, -1, 20)), true);
    CDspContext context;
    instance.Draw(*view_, context);
    EXPECT_TRUE(t->LastDraw().drawn);
    EXPECT_EQ(t->LastDraw().thickness, 2.0f);

    // Shape 7 is still read and kept as a template; it is Draw that leaves it out, without a
    // device call.
    TRef<CTemplate> odd = ReadTemplate(Template("odd", kColorMaterial, 7, 6));
    CInstance other(odd, 2);
    other.size = CMatVector3(10, 2, 10);
    other.SetTransform(CMatMatrix43(CMatMatrix33(), CMatVector3(-5, -1, 20)), true);
    dsptest::d3d::test::ClearLogs(device_);
    other.Draw(*view_, context);
    EXPECT_FALSE(odd->LastDraw().drawn);
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(VolumeFXTest, AnInstanceIsDrawnOnceInModeFourThroughTheList)
{
    Tools::SVolumeFXSceneRecord record;
    record.templates = {Template("t", kColorMaterial, 2, 3)};
    record.instances = {Instance("t", 1, "i", {-1, -1, 20})};
    CScene& scene = Load(record);
    const TRef<CInstance> instance = scene.Instances()[0];
    EXPECT_EQ(instance->flags, 0x41u);
    scene.AddRenderItems(0, *list_);
    list_->Prepare();
    // The list is prepared once and then rendered in every mode. Clearing the log inside the loop
    // makes each count belong to one mode.
    for (uint32_t mode = 1; mode <= 8; ++mode) {
        dsptest::d3d::test::ClearLogs(device_);
        view_->renderMode = mode;
        list_->RenderPass(*view_);
        EXPECT_EQ(Draws(), mode == 4 ? 1u : 0u) << mode;
    }
}

TEST_F(VolumeFXTest, ViewDistanceAndClone)
{
    TRef<CTemplate> t = ReadTemplate(Template("t"));
    TRef<CInstance> instance(new CInstance(t, 7));
    instance->size = CMatVector3(2, 4, 6);
    instance->SetTransform(CMatMatrix43(RotationY(kPi / 2.0f), CMatVector3(10, 0, 0)), true);
    // Set before cloning, so the flag comparison below is not just between two default values. The
    // distance queries still return true with the flag set.
    instance->flags |= kScnNodeHidden;
    // Starts at -1, so a call that leaves the distance untouched cannot pass as 0 for the point
    // inside.
    float distance = -1.0f;
    // The local point (1, 2, 3) is inside; (1, 2, 11) is 5 beyond the face z = 6.
    EXPECT_TRUE(instance->GetViewDistance(instance->transform.TransformPoint(CMatVector3(1, 2, 3)), 1.0f, distance));
    EXPECT_NEAR(distance, 0.0f, 1e-5f);
    EXPECT_TRUE(instance->GetViewDistance(instance->transform.TransformPoint(CMatVector3(1, 2, 11)), 1.0f, distance));
    EXPECT_NEAR(distance, 5.0f, 1e-4f);

    const TRef<CInstance> copy = instance->Clone();
    // The copy shares the template with the original and does not get one of its own.
    EXPECT_EQ(copy->GetTemplate().Get(), t.Get());
    EXPECT_EQ(copy->id, 7u);
    EXPECT_EQ(copy->size.z, 6.0f);
    EXPECT_EQ(copy->transform.row3.x, 10.0f);
    // After a quarter turn about y this entry has a magnitude of 1, where an unrotated matrix has
    // 0, so it shows that the rotation was copied too.
    EXPECT_NEAR(copy->transform.row0.z, instance->transform.row0.z, 1e-7f);
    EXPECT_EQ(copy->flags, instance->flags);
    EXPECT_EQ(copy->Frame().size.y, 4.0f);
    // The copy starts its own reference count and does not take over the original's.
    EXPECT_EQ(copy->GetReferenceCount(), 1);
}

TEST_F(VolumeFXTest, TheDemoSectionReadsItsFogTemplateAndInstance)
{
    CScene& scene = Load(Tools::DemoVolumeFX(), 1);
    ASSERT_TRUE(loaded_);
    ASSERT_EQ(scene.Templates().size(), 1u);
    // The cast shows that the template's type code led to a fog material and not to the colour
    // material that unknown codes get.
    EXPECT_TRUE(dynamic_cast<CVolumeFogMaterial*>(scene.FindTemplate("fog")->Material()));
    ASSERT_EQ(scene.Instances().size(), 1u);
    EXPECT_EQ(scene.Instances()[0]->name, "valley fog");
}

}  // namespace
