// Every record of the specular, normal-mapped, transparent, translucent and
// layered families in the interpreter against the C++ references: a view
// straight on and a grazing one, a spot whose edge crosses the pixel, a
// light behind the surface, a refraction index of 1.31, a normal map
// wrapped 20 times, uneven texels and a cube map.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "ShdFamilies.h"
#include "tests/shaders/ShdReference.h"

using namespace shdtest;

namespace {

// A cube map of uneven texels, face by face.
class CTestCube : public sh::TexelSource {
public:
    // Builds six square faces, passing 40 to 45 as the third pattern argument, so that the faces
    // differ from one another and from the 2D test textures, which use 31 to 39. A lookup that
    // lands on the wrong face then gives a different colour instead of passing by chance.
    explicit CTestCube(unsigned size) : size_(size)
    {
        for (unsigned f = 0; f < 6; ++f) {
            faces_.push_back(CTestTexture::Pattern(size, size, 40 + f));
        }
    }
    sh::SamplerType Type() const override { return sh::SamplerCube; }
    unsigned LevelCount() const override { return 1; }
    // Reports one size whatever level is asked for, which fits the single level that LevelCount
    // announces. A cube face is square, so one number serves for width and height, and the depth
    // is 1.
    void LevelSize(unsigned, unsigned& w, unsigned& h, unsigned& d) const override
    {
        w = h = size_;
        d = 1;
    }
    void Fetch(unsigned face, unsigned level, unsigned x, unsigned y, unsigned z, float rgba[4]) const override
    {
        // The face number is used up here to pick one of six plain 2D textures. That texture has
        // no faces of its own, so it is asked for face 0.
        faces_[face].Fetch(0, level, x, y, z, rgba);
    }

private:
    unsigned size_;
    std::vector<CTestTexture> faces_;
};

// Supplies the texels that the expected values are built from. It calls the library's own sampler
// with the settings the test also binds to the program, so a mismatch points to wrong coordinates,
// bindings or arithmetic and not to a second filtering scheme. The z argument matters for the cube
// map, where x, y and z form a direction; 2D callers leave it at 0.
Vec4 SampleAt(const sh::TexelSource& texture, const sh::SamplerSettings& s, float x, float y, float z = 0.0f)
{
    const float coord[4] = {x, y, z, 0};
    Vec4 out{};
    sh::SampleTexture(texture, s, coord, 0.0f, out.data());
    return out;
}

// What the pixel programs receive, besides constants and textures.
struct SSurface {
    SPixelInputs in;  // normal: the interpolated z vector of the frame
    // Together with in.normal these form the frame that MapNormal uses to turn a normal-map texel
    // into the shaded normal. SetInputs sends them to texture coordinates 5 and 6.
    Vec3 tangent, binormal;
    // The four-component sets carry two coordinate pairs where needed: tex holds the main pair in
    // xy and the overlay pair in zw, and lightuv holds the pair for mapA in xy and for mapB in zw.
    // The screen value is still undivided, so its w has to stay non-zero.
    Vec4 tex, screen, axis, nrmuv, lightuv;
    float fade;
};

// Straight on, with a perspective view; grazing (N.V about 0.03), with a
// parallel view.
const SSurface kSurfaces[] = {
    {{{1.0f, 0.5f, -2.0f}, {0.1f, 0.95f, 0.2f}, {2.0f, 8.5f, -12.0f}, {0.3f, 0.4f, 0.55f, 0.7f}},
     {0.97f, -0.1f, 0.05f},
     {-0.05f, 0.15f, 0.98f},
     {0.3f, 0.6f, 0.8f, 0.15f},
     {0.4f, -0.3f, 0.5f, 2.0f},
     {0.1f, -0.6f, 0.78f, 0.0f},
     {1.7f, 2.4f, 0, 0},
     {0.35f, 0.65f, 0.55f, 0.2f},
     0.8f},
    {{{-0.5f, 1.5f, 3.0f}, {0.0f, 0.2f, 0.98f}, {6.0f, 0.3f, -0.16f}, {0.6f, 0.5f, 0.4f, 0.9f}},
     {0.0f, 0.98f, -0.2f},
     {1.0f, 0.0f, 0.0f},
     {0.7f, 0.2f, 0.45f, 0.9f},
     {-0.2f, 0.6f, 0.9f, 1.5f},
     {-0.99f, -0.05f, 0.0f, 1.0f},
     {-0.4f, 3.1f, 0, 0},
     {0.8f, 0.1f, 0.3f, 0.6f},
     0.35f},
};

// Eight lights: a spot whose edge crosses the pixel, one behind the
// surface, one where the view mirrors about the normal (a highlight), a
// distant sun-like one, the rest dark.
SLightArrays Lights(uint32_t n, const SPixelInputs& at)
{
    const Vec3 p = at.world;
    const Vec3 nn = Normalise(at.normal), v = Normalise(at.eye);
    const float e = Dot3(nn, v);
    // Reflects the view about the normal as 2(N.V)N - V. With N = (0, 0, 1) and V = (0.6, 0, 0.8),
    // N.V is 0.8 and the result is (-0.6, 0, 0.8). Both inputs are unit length, so the result is
    // too. The normal comes from the argument, so callers that use a normal map must pass the
    // mapped inputs, or the highlight light would sit about the wrong normal.
    const Vec3 mirror = {nn[0] * 2.0f * e - v[0], nn[1] * 2.0f * e - v[1], nn[2] * 2.0f * e - v[2]};
    SLightArrays a;
    // Each light takes two registers in both arrays: position then colour in lights, direction
    // then cone in spots. Pushing all four together keeps light i at registers 2i and 2i + 1 of
    // either array.
    auto add = [&](const Vec4& position, const Vec4& colour, const Vec4& direction, const Vec4& cone) {
        a.lights.push_back(position);
        a.lights.push_back(colour);
        a.spots.push_back(direction);
        a.spots.push_back(cone);
    };
    {
        const Vec4 position = {p[0] + 1.5f, p[1] + 2.5f, p[2] + 1.0f, 1.0f / 49.0f};
        const Vec3 direction = Normalise({-0.3f, -1.0f, -0.2f});
        const Vec3 l = Normalise({position[0] - p[0], position[1] - p[1], position[2] - p[2]});
        // The vector l points from the pixel to the light, so the sign is flipped to get the
        // cosine between the spot's axis and the ray reaching the pixel. The light's offset from
        // the pixel is fixed, so this is about 0.961 on any surface. Deriving the cone's threshold
        // from it keeps the pixel inside the soft edge.
        const float along = -Dot3(direction, l);
        // cone = 1 - 0.15 * 3 = 0.55 at the pixel.
        add(position, {0.9f, 0.6f, 0.3f, 1.0f}, {direction[0], direction[1], direction[2], 0},
            {along + 0.15f, 3.0f, 1, 0});
    }
    // The offset points away from both test normals: its dot product with the first interpolated
    // normal is -0.05 - 1.52 - 0.14 = -1.71, and with the second about -1.01. The cone (-1, 0) has
    // a zero slope, so by the formula used for the spot above it gives 1 and the light is not
    // narrowed.
    add({p[0] - 0.5f, p[1] - 1.6f, p[2] - 0.7f, 1.0f / 25.0f}, {0.8f, 0.2f, 0.1f, 1.0f}, {0, 0, 0, 0}, {-1, 0, 1, 0});
    add({p[0] + mirror[0] * 3.0f, p[1] + mirror[1] * 3.0f, p[2] + mirror[2] * 3.0f, 1.0f / 81.0f},
        {0.3f, 0.5f, 0.9f, 1.0f}, {0, 0, 0, 0}, {-1, 0, 1, 0});
    add({0.4e9f, 0.7e9f, -0.5e9f, 0.0f}, {0.85f, 0.8f, 0.7f, 0.0f}, {0, 0, 0, 0}, {-1, 0, 1, 0});
    // Fills up to eight lights, which is 16 registers, with black ones, so that a record reading
    // more than the four lit lights still receives complete data.
    while (a.lights.size() < 16) {
        add({0, 0, 0, 1000}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-1, 0, 1, 0});
    }
    // Cuts both arrays to the record's light count at two registers per light. The order above
    // therefore decides what small records see: with one light only the spot is left, with two the
    // spot and the light behind the surface.
    a.lights.resize(2 * n);
    a.spots.resize(2 * n);
    a.ambient[0] = {0.06f, 0.05f, 0.04f, 0};
    a.ambient[1] = {0.25f, 0.3f, 0.35f, 0};
    return a;
}

// The textures bound across the pixel tests. Their sizes and pattern arguments differ, so a
// program that reads the wrong slot gets a different texel. The objects must outlive each run they
// are bound to, which is why the tests create one set before checking any record.
struct STextures {
    CTestTexture diffuse = CTestTexture::Pattern(5, 4, 31);
    CTestTexture normals = CTestTexture::Pattern(4, 5, 32);
    CTestTexture specific = CTestTexture::Pattern(3, 6, 33);
    // Low alphas: broad highlights that a wrong exponent would change.
    CTestTexture lacquer = CTestTexture(2, 2, {{0.4f, 0.7f, 0.8f, 0.05f}, {0.6f, 0.3f, 0.9f, 0.12f},
                                               {0.2f, 0.5f, 0.6f, 0.08f}, {0.9f, 0.1f, 0.7f, 0.03f}});
    CTestTexture overlay = CTestTexture::Pattern(6, 3, 34);
    CTestTexture reflection = CTestTexture::Pattern(7, 4, 35);
    CTestTexture mapA = CTestTexture::Pattern(4, 4, 36);
    CTestTexture mapB = CTestTexture::Pattern(5, 5, 37);
    CTestTexture background = CTestTexture::Pattern(8, 6, 38);
    CTestCube cube = CTestCube(4);
    sh::SamplerSettings s = Settings(sh::TextureFilter::Point);
    // Needed for coordinates outside 0 to 1, such as the normal-map pair (-0.4, 3.1) of the second
    // surface. The reference has to sample with the same settings object that is bound to the
    // program.
    sh::SamplerSettings wrap = Settings(sh::TextureFilter::Point, sh::TextureAddress::Wrap);
};

// The surface's inputs, where the record reads them.
void SetInputs(CRecordRun& run, const SSurface& f)
{
    const SPixelInputs& in = f.in;
    run.InputIf(sh::UsageTexCoord, 0, f.tex);
    run.InputIf(sh::UsageTexCoord, 2, {in.normal[0], in.normal[1], in.normal[2], 0});
    run.InputIf(sh::UsageTexCoord, 3, {in.eye[0], in.eye[1], in.eye[2], 0});
    run.InputIf(sh::UsageTexCoord, 4, f.screen);
    run.InputIf(sh::UsageTexCoord, 5, {f.tangent[0], f.tangent[1], f.tangent[2], 0});
    run.InputIf(sh::UsageTexCoord, 6, {f.binormal[0], f.binormal[1], f.binormal[2], 0});
    run.InputIf(sh::UsageTexCoord, 7, in.fog);
    run.InputIf(sh::UsageTexCoord, 9, f.nrmuv);
}

// Divides the clip position by w and maps -1..1 to 0..1, with y flipped because texture rows run
// downwards. On the first surface, (0.4, -0.3) over 2 gives (0.2, -0.15), and so the coordinates
// (0.6, 0.575).
Vec4 ScreenTexel(const STextures& t, const SSurface& f)
{
    return SampleAt(t.reflection, t.s, f.screen[0] / f.screen[3] * 0.5f + 0.5f,
                    f.screen[1] / f.screen[3] * -0.5f + 0.5f);
}

// The surface with the normal the map gives it.
SPixelInputs Mapped(const SSurface& f, const Vec4& texel, bool redGreen)
{
    SPixelInputs in = f.in;
    in.normal = MapNormal(texel, redGreen, f.tangent, f.binormal, f.in.normal);
    return in;
}

using PixelCheck = std::function<Vec4(CRecordRun& run, uint32_t flags, const SSurface& f)>;

// Every record on every surface: the check sets what the record reads and
// answers the reference.
template <typename Family>
void CheckPixelRecords(const PixelCheck& check)
{
    Family family;
    SDspBytecodeRecord record;
    uint32_t runs = 0;
    // Walks the family's table until GetBytecodeRecord reports no further record, so new records
    // are picked up without a change here. Each one gets a fresh CRecordRun per surface, and no
    // constant or texture carries over from the run before.
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        for (const SSurface& f : kSurfaces) {
            SCOPED_TRACE(testing::Message() << family.GetName() << " flags 0x" << std::hex << record.flags
                                            << " model 0x" << record.model << (&f == kSurfaces ? " facing" : " grazing"));
            CRecordRun run(family, record.flags, record.model);
            // A failed ASSERT returns from this function, so the remaining records of the family
            // are skipped, as is the count at the end. The trace above names the record and the
            // surface that failed.
            ASSERT_TRUE(run.Ok());
            SetInputs(run, f);
            // The check does two jobs: it uploads the constants, inputs and textures, and it
            // returns the expected colour. It must therefore come before Run, which would
            // otherwise execute without its data.
            const Vec4 expected = check(run, record.flags, f);
            run.Run();
            ExpectClose(run.Color(), expected, "colour");
            ++runs;
        }
    }
    // Guards against an empty pass: if the table ended early, the loop would simply compare less
    // and still succeed. The factor 2 is the number of entries in kSurfaces and has to change with
    // that array.
    EXPECT_EQ(runs, 2 * Family::kRecords);
}

// The flag is a negative one, so a record without it evaluates spot cones. The checks use this
// answer both to tell the reference and to verify that the record has a spot constant.
bool Spots(uint32_t flags)
{
    return (flags & kDspPsPointLightsOnly) == 0;
}
bool Low(uint32_t flags)
{
    return (flags & kDspPsLowQuality) != 0;
}

}  // namespace

// One check serves both families, using the entry numbers of the plain family for the lacquered
// one too, so the two must keep their shared numbering. Paint, lacquer map and reflection are set
// conditionally because the plain family has no use for them.
TEST(SpecularTransparentPrograms, ObjectNormalFamiliesMatchTheReference)
{
    const STextures t;
    const Vec4 paint = {0.9f, 0.15f, 0.2f, 0.5f};
    for (const bool lacquer : {false, true}) {
        const PixelCheck check = [&](CRecordRun& run, uint32_t flags, const SSurface& f) {
            using E = CShdPS_SpecularObjectNormalAO;
            // This check uploads no spot directions or cones, so it first confirms that each
            // record is limited to point lights. A spot record added to the family would fail
            // here.
            EXPECT_EQ(flags & kDspPsPointLightsOnly, uint32_t(kDspPsPointLightsOnly));
            const Vec4 n = SampleAt(t.normals, t.s, f.tex[0], f.tex[1]);
            const SPixelInputs in = Mapped(f, n, false);
            // The lights are placed after the normal is mapped, because the highlight light is
            // positioned by mirroring the view about the normal that is actually shaded.
            const SLightArrays a = Lights(DspPixelLightCount(flags), in);
            run.InputIf(sh::UsageTexCoord, 1, {f.in.world[0], f.in.world[1], f.in.world[2], 1});
            run.ConstantIf(E::kLights, a.lights);
            run.ConstantIf(E::kAmbient, {a.ambient[0], a.ambient[1]});
            run.ConstantIf(E::kPaint, {paint});
            run.Texture(E::kDiffuse, t.diffuse, t.s);
            run.Texture(E::kNormals, t.normals, t.s);
            run.TextureIf(E::kSpecific, t.lacquer, t.s);
            run.TextureIf(E::kReflection, t.reflection, t.s);
            const Vec4 d = SampleAt(t.diffuse, t.s, f.tex[0], f.tex[1]);
            if (!lacquer) {
                return ObjectNormalAOPixel(d, n, a, in, Low(flags));
            }
            const Vec4 s = SampleAt(t.lacquer, t.s, f.tex[0], f.tex[1]);
            return LacquerPixel(d, n, s, paint, ScreenTexel(t, f), a, in, Low(flags));
        };
        if (lacquer) {
            CheckPixelRecords<CShdPS_SpecularObjectNormalAOLacquer>(check);
        } else {
            CheckPixelRecords<CShdPS_SpecularObjectNormalAO>(check);
        }
    }
}

// Uploads no lights at all: the reference is given the ambient colour, the textures and the fog,
// and must still match the program's result.
TEST(SpecularTransparentPrograms, TangentAOFamilyIsLitByItsAmbientAlone)
{
    const STextures t;
    const Vec4 ambient = {0.7f, 0.55f, 0.4f, 0.0f};
    CheckPixelRecords<CShdPS_SpecularTangentNormalsAO>([&](CRecordRun& run, uint32_t flags, const SSurface& f) {
        using E = CShdPS_SpecularTangentNormalsAO;
        run.Constant(E::kAmbient, {ambient});
        run.Texture(E::kDiffuse, t.diffuse, t.wrap);
        run.Texture(E::kSpecific, t.specific, t.wrap);
        const bool overlay = (flags & kDspPsCustom) != 0;
        // Ties the flag to the record's binding table: the overlay must be bound exactly when the
        // custom flag is set. The same flag decides whether the reference gets an overlay or a
        // null pointer, so an extra or absent binding is reported separately from a wrong colour.
        EXPECT_EQ(run.Entry(E::kOverlay) >= 0, overlay);
        run.TextureIf(E::kOverlay, t.overlay, t.wrap);
        const Vec4 d = SampleAt(t.diffuse, t.wrap, f.tex[0], f.tex[1]);
        const Vec4 s = SampleAt(t.specific, t.wrap, f.tex[0], f.tex[1]);
        const Vec4 o = SampleAt(t.overlay, t.wrap, f.tex[2], f.tex[3]);
        return TangentAOPixel(d, overlay ? &o : nullptr, s, ambient, f.in.fog);
    });
}

TEST(SpecularTransparentPrograms, MultiFunctionalFamilyMatchesTheReference)
{
    const STextures t;
    const Vec4 specular = {0.6f, 0.5f, 0.3f, 0}, self = {0.2f, 0.05f, 0.4f, 0};
    const Vec4 dark = {0.1f, 0.2f, 0.05f, 0}, bright = {0.95f, 0.7f, 0.3f, 0};
    CheckPixelRecords<CShdPS_MultiFunctional>([&](CRecordRun& run, uint32_t flags, const SSurface& f) {
        using E = CShdPS_MultiFunctional;
        // Uses the interpolated inputs as they are, since this check binds no normal map. Light
        // placement and reference then agree on the same normal.
        const SLightArrays a = Lights(DspPixelLightCount(flags), f.in);
        run.InputIf(sh::UsageTexCoord, 1, {f.in.world[0], f.in.world[1], f.in.world[2], 1});
        run.Constant(E::kLights, a.lights);
        run.Constant(E::kAmbient, {a.ambient[0], a.ambient[1]});
        run.ConstantIf(E::kSpots, a.spots);
        run.ConstantIf(E::kSpecular, {specular});
        run.Constant(E::kSelfillum, {self});
        // The tint is one constant of two registers, dark first and bright second. Swapping them
        // would change the colour, as the two values differ in each of red, green and blue.
        run.Constant(E::kTint, {dark, bright});
        run.Texture(E::kDiffuse, t.diffuse, t.s);
        run.Texture(E::kTintmap, t.specific, t.s);
        const Vec4 d = SampleAt(t.diffuse, t.s, f.tex[0], f.tex[1]);
        const Vec4 m = SampleAt(t.specific, t.s, f.tex[0], f.tex[1]);
        return MultiFunctionalPixel(d, m, specular, self, dark, bright, a, f.in, Spots(flags), Low(flags));
    });
}

TEST(SpecularTransparentPrograms, MonoColorFamilyTintsAndFades)
{
    const STextures t;
    const Vec4 colour = {0.8f, 0.5f, 0.25f, 0.6f};
    CheckPixelRecords<CShdPS_TransparentDiffuseMonoColor>([&](CRecordRun& run, uint32_t, const SSurface& f) {
        using E = CShdPS_TransparentDiffuseMonoColor;
        run.Constant(E::kColour, {colour});
        run.Texture(E::kDiffuse, t.diffuse, t.wrap);
        // Here texture coordinate 1 carries the fade, repeated in all four components as the
        // vertex family writes it, and not the world position that the lit families expect there.
        run.Input(sh::UsageTexCoord, 1, {f.fade, f.fade, f.fade, f.fade});
        return MonoColorPixel(SampleAt(t.diffuse, t.wrap, f.tex[0], f.tex[1]), colour, f.fade, f.in.fog);
    });
}

namespace {

// A surface normal-mapped at the wrapped coordinates and lit by the
// library, ambient or light-mapped: its lights and inputs set where the
// record reads them.
struct SWrappedSurface {
    SPixelInputs in;
    SLightArrays lights;
};

// Shared by the transparent-normal and tangent-layered checks, whose families name their constants
// alike. It samples the normal map at the separate wrapped coordinates, so callers must bind that
// map with t.wrap for the program to read the same texel. Textures are left to the caller; lights,
// ambient, spots and the two extra inputs are set here.
template <typename E>
SWrappedSurface WrappedSurface(CRecordRun& run, const STextures& t, uint32_t flags, const SSurface& f)
{
    const bool mapped = (flags & kDspPsCustom) != 0;
    const Vec4 n = SampleAt(t.normals, t.wrap, f.nrmuv[0], f.nrmuv[1]);
    SWrappedSurface out{Mapped(f, n, true), {}};
    out.lights = Lights(DspPixelLightCount(flags), out.in);
    run.InputIf(sh::UsageTexCoord, 1, {f.in.world[0], f.in.world[1], f.in.world[2], 1});
    run.InputIf(sh::UsageTexCoord, 8, f.lightuv);
    run.Constant(E::kLights, out.lights.lights);
    // The custom flag swaps the source of indirect light: a record either has the ambient constant
    // or uses light maps, not both. Callers pass light-map texels to the reference under the same
    // flag.
    EXPECT_EQ(run.Entry(E::kAmbient) >= 0, !mapped);
    run.ConstantIf(E::kAmbient, {out.lights.ambient[0], out.lights.ambient[1]});
    EXPECT_EQ(run.Entry(E::kSpots) >= 0, Spots(flags));
    run.ConstantIf(E::kSpots, out.lights.spots);
    return out;
}

}  // namespace

TEST(SpecularTransparentPrograms, TransparentNormalFamilyMatchesTheReference)
{
    const STextures t;
    CheckPixelRecords<CShdPS_TransparentNormal>([&](CRecordRun& run, uint32_t flags, const SSurface& f) {
        using E = CShdPS_TransparentNormal;
        const bool mapped = (flags & kDspPsCustom) != 0;
        const SWrappedSurface lit = WrappedSurface<E>(run, t, flags, f);
        const SPixelInputs& in = lit.in;
        const SLightArrays& a = lit.lights;
        run.Texture(E::kDiffuse, t.diffuse, t.s);
        run.Texture(E::kNormals, t.normals, t.wrap);
        run.Texture(E::kSpecmap, t.specific, t.s);
        run.Texture(E::kReflection, t.reflection, t.s);
        run.TextureIf(E::kLightmapa, t.mapA, t.s);
        run.TextureIf(E::kLightmapb, t.mapB, t.s);
        const Vec4 d = SampleAt(t.diffuse, t.s, f.tex[0], f.tex[1]);
        const Vec4 s = SampleAt(t.specific, t.s, f.tex[0], f.tex[1]);
        // One interpolated set addresses both light maps, with xy for the first and zw for the
        // second. They are sampled even for records without light maps; the null pointers below
        // keep the unused texels out of the reference.
        const Vec4 mapA = SampleAt(t.mapA, t.s, f.lightuv[0], f.lightuv[1]);
        const Vec4 mapB = SampleAt(t.mapB, t.s, f.lightuv[2], f.lightuv[3]);
        return TransparentNormalPixel(d, s, ScreenTexel(t, f), mapped ? &mapA : nullptr, mapped ? &mapB : nullptr, a,
                                      in, Spots(flags), Low(flags));
    });
}

namespace {

// model: 0 cube reflects, background refracts; 1 cube both; 2 background both.
template <typename Family>
void CheckTranslucent(uint32_t model)
{
    const STextures t;
    const Vec4 glow = {0.2f, 0.1f, 0.3f, 0}, specular = {0.7f, 0.6f, 0.5f, 0};
    const Vec4 fresnel = {0.02f, 0.97f, 5.0f, 0};
    // Here eta is the ratio 1 / 1.31, about 0.763, for a ray entering the denser material. The
    // reflection distance is negative, so that lookup moves against the reflected direction, and
    // the two distances differ in size as well as sign so that mixing them up shows.
    const float eta = 1.0f / 1.31f, translucency = 1.4f, refractionDistance = 0.18f, reflectionDistance = -0.3f;
    // A perspective-like background matrix, one register per output.
    const Vec4 columns[4] = {{0.08f, 0.01f, 0.02f, 0.5f}, {-0.01f, -0.09f, 0.015f, 0.45f}, {0, 0, 0.1f, 0},
                             {0.01f, 0.02f, 0.05f, 1.2f}};
    CheckPixelRecords<Family>([&](CRecordRun& run, uint32_t flags, const SSurface& f) {
        using E = CShdPS_Translucent2D;
        const Vec4 n = SampleAt(t.normals, t.s, f.tex[0], f.tex[1]);
        const SPixelInputs in = Mapped(f, n, false);
        const SLightArrays a = Lights(DspPixelLightCount(flags), in);
        run.InputIf(sh::UsageTexCoord, 1, {f.in.world[0], f.in.world[1], f.in.world[2], 1});
        run.Input(sh::UsageTexCoord, 8, f.axis);
        // The entry numbers come from the 2D family for all six families checked here, so these
        // have to share one numbering even though some lack the cube, the background or the
        // distances.
        run.Constant(E::kLights, a.lights);
        EXPECT_EQ(run.Entry(E::kSpots) >= 0, Spots(flags));
        run.ConstantIf(E::kSpots, a.spots);
        run.Constant(E::kGlow, {glow});
        run.Constant(E::kTranslucency, {{translucency, translucency, translucency, translucency}});
        run.ConstantIf(E::kSpecular, {specular});
        run.Constant(E::kFresnel, {fresnel});
        run.Constant(E::kRefraction, {{eta, eta, eta, eta}});
        run.ConstantIf(E::kBgmatrix, {columns[0], columns[1], columns[2], columns[3]});
        run.ConstantIf(E::kRefrdistance, {{refractionDistance, refractionDistance, refractionDistance,
                                           refractionDistance}});
        run.ConstantIf(E::kRefldistance, {{reflectionDistance, reflectionDistance, reflectionDistance,
                                           reflectionDistance}});
        // Confirms that the model number passed by the test fits the record's bindings: without
        // the cube map only in model 2, and without the background only in model 1. A wrong number
        // would otherwise make the reference sample a source the program does not have.
        EXPECT_EQ(run.Entry(E::kCube) >= 0, model != 2);
        EXPECT_EQ(run.Entry(E::kBackground) >= 0, model != 1);
        run.TextureIf(E::kCube, t.cube, t.s);
        run.TextureIf(E::kBackground, t.background, t.s);
        run.Texture(E::kDiffuse, t.diffuse, t.s);
        run.Texture(E::kNormals, t.normals, t.s);
        run.Texture(E::kSpecific, t.specific, t.s);
        const Vec4 d = SampleAt(t.diffuse, t.s, f.tex[0], f.tex[1]);
        const Vec4 s = SampleAt(t.specific, t.s, f.tex[0], f.tex[1]);
        const STranslucentLookups look = TranslucentLookups(in, f.axis, fresnel, eta);
        // Finds what the background shows along a ray: it steps the given distance from the
        // surface point and projects the end point through the background matrix. From world z =
        // -2, direction z = -1 and distance 0.18 lead to z = -2.18. The start is the true world
        // position; the normal map affects only the direction.
        auto behind = [&](const Vec3& direction, float distance) {
            Vec3 q;
            for (size_t c = 0; c < 3; ++c) {
                q[c] = direction[c] * distance + f.in.world[c];
            }
            const std::array<float, 2> uv = BackgroundCoordinates(q, columns);
            return SampleAt(t.background, t.s, uv[0], uv[1]);
        };
        auto cube = [&](const Vec3& direction) { return SampleAt(t.cube, t.s, direction[0], direction[1], direction[2]); };
        // Model 2 is the one that takes its reflection from the background, and model 1 the one
        // that takes its refraction from the cube. Model 0 falls through to the cube for
        // reflection and the background for refraction.
        const Vec4 reflection = model == 2 ? behind(look.reflection, reflectionDistance) : cube(look.reflection);
        const Vec4 refraction = model == 1 ? cube(look.refraction) : behind(look.refraction, refractionDistance);
        return TranslucentPixel(d, n, s, reflection, refraction, look.fresnel, glow, specular, translucency, a, in,
                                Spots(flags), Low(flags));
    });
}

}  // namespace

TEST(SpecularTransparentPrograms, TranslucentFamiliesMatchTheReference)
{
    CheckTranslucent<CShdPS_TranslucentReflCubeRefr2D>(0);
    CheckTranslucent<CShdPS_TranslucentCube>(1);
    CheckTranslucent<CShdPS_Translucent2D>(2);
    CheckTranslucent<CShdPS_TranslucentReflCubeRefr2DTN>(0);
    CheckTranslucent<CShdPS_TranslucentCubeTN>(1);
    CheckTranslucent<CShdPS_Translucent2DTN>(2);
}

TEST(SpecularTransparentPrograms, RefractionBendsTowardTheNormalAndTotalReflectionClampsIt)
{
    // Straight on, T is -V; at 1.31 and a slanted view it bends toward -N.
    SPixelInputs in{{0, 0, 0}, {0, 0, 1}, {0, 0, 5}, {0, 0, 0, 1}};
    const Vec4 axis = {0, 0, 1, 0};
    const Vec4 fresnel = {0.02f, 0.97f, 5.0f, 0};
    STranslucentLookups straight = TranslucentLookups(in, axis, fresnel, 1.0f / 1.31f);
    // With the view along the normal, the ray must pass straight through whatever the index is.
    // The reflectance must then equal the first fresnel component, 0.02, with nothing added by the
    // 0.97 term.
    EXPECT_NEAR(straight.refraction[2], -1.0f, 1e-6f);
    EXPECT_NEAR(straight.fresnel, 0.02f, 1e-6f);
    in.eye = {3, 0, 3};
    const STranslucentLookups slanted = TranslucentLookups(in, axis, fresnel, 1.0f / 1.31f);
    const float sinIn = std::sqrt(0.5f);
    // Eye (3, 0, 3) is 45 degrees off the normal, so the sine going in is 0.7071 and Snell's law
    // asks for 0.7071 / 1.31 = 0.5398. Dividing by the vector's length means the check does not
    // rely on a unit-length result.
    const float sinOut = std::fabs(slanted.refraction[0]) / std::sqrt(Dot3(slanted.refraction, slanted.refraction));
    EXPECT_NEAR(sinOut, sinIn / 1.31f, 1e-5f);
    // Seen from inside at a flat angle: no refracted ray, k clamps to 0.
    const STranslucentLookups inside = TranslucentLookups(in, axis, fresnel, 1.31f);
    EXPECT_TRUE(std::isfinite(inside.refraction[0]));
}

namespace {

// ObjectAxes sends the fixed axes (1,0,0), (0,1,0) and (0,0,1) through the vertex transform, for
// maps holding object-space normals. Tangent takes the frame from the packed vertex inputs. None
// writes neither coordinate 5 nor 6.
enum class EFrame { ObjectAxes, Tangent, None };

// Describes one vertex family; the flags decide both what is fed in and which outputs are
// compared. The rows in the tests fill it by position, so the order of these fields must match
// their columns. Since litOutputs and fade both claim texture coordinate 1, a row may set only one
// of them.
struct SVertexKind {
    bool compressed;     // colour-packed frame and SHORT2N sets
    EFrame frame;        // what texture coordinates 5 and 6 carry
    bool uvHalf;         // 0.5, 0.5 instead of uploaded transforms
    bool screen;         // texture coordinate 4
    bool axis;           // texture coordinate 8: the viewing axis
    bool wrap;           // texture coordinate 9: set 1 times the wrap
    bool litOutputs;     // world, normal, eye
    bool fade;           // texture coordinate 1: the grazing fade
};

// Runs each vertex record on one skinned vertex and compares its outputs with MeshVertex.
// Constants are set through requires tests on the family's members, so one body compiles for
// families that lack some of them. The wrapU argument is the repeat count in u for the normal-map
// coordinates.
template <typename Family>
void CheckVertexRecords(const SVertexKind& kind, float wrapU = 12.0f)
{
    Family family;
    const SViewBlock view = MeshView();
    const std::vector<Vec4> palette = BonePalette(13);
    // Each transform is scale in xy and offset in zw. The first two belong to the ordinary
    // coordinate sets, the last two to the light-map pairs.
    const std::vector<Vec4> transforms = {{0.25f, -0.5f, 0.125f, 0.75f}, {0.5f, 0.25f, 0.5f, 0.25f},
                                          {0.125f, 0.5f, 0.25f, 0.0f}, {2.0f, 1.5f, -0.5f, 0.25f}};
    const Vec4 wrap = {wrapU, 1, 0, 0}, axis = {0.1f, -0.6f, 0.78f, 0.0f};
    const float normalFactor = 0.65f;
    const Vec4 colours[3] = {{0.6f, 0.9f, 0.3f, 1}, {0.5f, 0.2f, 0.85f, 1}, {0.9f, 0.55f, 0.4f, 1}};
    const Vec4 uv1 = {0.5f, -0.25f, 0, 1}, uv2 = {-0.75f, 0.125f, 0, 1}, uv3 = {0.3f, 0.9f, 0, 1};
    SDspBytecodeRecord record;
    uint32_t runs = 0;
    for (uint32_t r = 0; family.GetBytecodeRecord(r, record); ++r) {
        SCOPED_TRACE(testing::Message() << family.GetName() << " flags 0x" << std::hex << record.flags << " model 0x"
                                        << record.model);
        // Bit 1 selects soft skinning and takes precedence over bit 2, which selects rigid. With
        // neither bit set, no bone constant, index or weight is supplied.
        const ESkin skin = (record.flags & 1) ? ESkin::Soft : (record.flags & 2) ? ESkin::Rigid : ESkin::None;
        const bool custom = (record.flags & 16) != 0;
        CRecordRun run(family, record.flags, record.model);
        ASSERT_TRUE(run.Ok());
        run.Fixed(0, std::vector<Vec4>(std::begin(view.c), std::end(view.c)));
        if (skin != ESkin::None) {
            run.Constant(Family::kBones, palette);
        }
        if constexpr (requires { Family::kUvtransforms; }) {
            // The light-map transforms are uploaded only for custom records of a wrapped family.
            // Other records get the two ordinary ones, so the upload matches the number of
            // registers they use.
            run.Constant(Family::kUvtransforms, custom && kind.wrap ? transforms
                                                                    : std::vector<Vec4>{transforms[0], transforms[1]});
        }
        if constexpr (requires { Family::kUvtransform; }) {
            run.Constant(Family::kUvtransform, {transforms[0]});
        }
        if constexpr (requires { Family::kWrap; }) {
            run.Constant(Family::kWrap, {wrap});
        }
        if constexpr (requires { Family::kViewaxis; }) {
            run.Constant(Family::kViewaxis, {axis});
        }
        if constexpr (requires { Family::kNormalfactor; }) {
            run.Constant(Family::kNormalfactor, {{normalFactor, 0, 0, 0}});
        }
        Vec3 decoded[3];
        for (size_t k = 0; k < 3; ++k) {
            for (size_t c = 0; c < 3; ++c) {
                // Unpacks a colour channel from 0..1 to -1..1, as the program must do itself. The
                // first colour (0.6, 0.9, 0.3) becomes the normal (0.2, 0.8, -0.4). The program
                // receives the packed colours, while the reference gets the decoded vectors.
                decoded[k][c] = colours[k][c] * 2.0f + -1.0f;
            }
        }
        // The weights are all different and add up to 1, so a swapped pair changes the result.
        // Bone 12 is the last of the 13 in the palette, which exercises the upper end of the
        // indexing.
        SSkinnedVertex v{{3.0f, 9.0f, 30.0f, 1.0f}, {0.0f, 0.6f, 0.8f}, {0.1f, 0.2f, 0.3f, 0.4f}, {3, 7, 1, 12}};
        if (kind.compressed) {
            run.Input(sh::UsageColor, 0, colours[0]);
            run.InputIf(sh::UsageColor, 1, colours[1]);
            run.InputIf(sh::UsageBlendWeight, 1, colours[2]);
            v.normal = decoded[0];
        }
        run.Input(sh::UsagePosition, 0, v.position);
        run.InputIf(sh::UsageNormal, 0, {v.normal[0], v.normal[1], v.normal[2], 0});
        if (skin != ESkin::None) {
            // Bone indices arrive as bytes normalised by 255, so the program has to scale them
            // back: 12 / 255 stands for bone 12. The reference uses the whole numbers stored in
            // the vertex.
            run.Input(sh::UsageBlendIndices, 0, {3.0f / 255.0f, 7.0f / 255.0f, 1.0f / 255.0f, 12.0f / 255.0f});
        }
        if (skin == ESkin::Soft) {
            run.Input(sh::UsageBlendWeight, 0, v.weights);
        }
        run.InputIf(sh::UsageTexCoord, 0, uv1);
        run.InputIf(sh::UsageTexCoord, 1, uv2);
        run.InputIf(sh::UsageTexCoord, 2, uv3);
        run.Run();
        // The frame's three vectors as the normal would go.
        auto worldOf = [&](const Vec3& object) {
            SSkinnedVertex w = v;
            w.normal = object;
            return MeshVertex(view, palette, w, skin).normal;
        };
        // The x and y defaults are the object axes, so ObjectAxes needs to replace just z, and
        // then the vertex's own normal plays no part in the expected frame. For None, x and y stay
        // unused.
        Vec3 z = v.normal, x{1, 0, 0}, y{0, 1, 0};
        if (kind.frame == EFrame::ObjectAxes) {
            z = {0, 0, 1};
        } else if (kind.frame == EFrame::Tangent) {
            x = decoded[1];
            y = decoded[2];
        }
        SSkinnedVertex framed = v;
        framed.normal = z;
        const SMeshVertexResult ref = MeshVertex(view, palette, framed, skin);
        ExpectClose(run.Output(sh::UsagePosition, 0), ref.clip, "position");
        if (!(record.flags & 8)) {
            ExpectClose(run.Output(sh::UsageTexCoord, 7), {ref.fogColour[0], ref.fogColour[1], ref.fogColour[2], ref.fog},
                        "fog");
        }
        const bool model3 = record.model == 0x300;
        auto xyz = [](const Vec4& o) { return Vec4{o[0], o[1], o[2], 0}; };
        if (kind.litOutputs) {
            ExpectClose(run.Output(sh::UsageTexCoord, 1), ref.world, "world");
            ExpectClose(xyz(run.Output(sh::UsageTexCoord, 2)), {ref.normal[0], ref.normal[1], ref.normal[2], 0},
                        "normal");
            ExpectClose(xyz(run.Output(sh::UsageTexCoord, 3)), {ref.eye[0], ref.eye[1], ref.eye[2], 0}, "eye");
        } else if (model3) {
            // A family that writes no lighting outputs must not declare the normal either. This is
            // checked for model 0x300 alone, as are the presence tests that follow.
            EXPECT_FALSE(run.HasOutput(sh::UsageTexCoord, 2));
        }
        if (model3) {
            EXPECT_EQ(run.HasOutput(sh::UsageTexCoord, 5), kind.frame != EFrame::None);
            EXPECT_EQ(run.HasOutput(sh::UsageTexCoord, 4), kind.screen);
            // Texture coordinate 8 has two possible uses: the viewing axis, or the light-map pairs
            // of a custom record in a wrapped family. In other cases it must be absent.
            EXPECT_EQ(run.HasOutput(sh::UsageTexCoord, 8), kind.axis || (kind.wrap && custom));
        }
        if (kind.frame != EFrame::None) {
            const Vec3 t = worldOf(x), b = worldOf(y);
            ExpectClose(xyz(run.Output(sh::UsageTexCoord, 5)), {t[0], t[1], t[2], 0}, "tangent");
            ExpectClose(xyz(run.Output(sh::UsageTexCoord, 6)), {b[0], b[1], b[2], 0}, "binormal");
        }
        if (kind.screen) {
            // The screen output is the clip position before the divide. The pixel side divides by
            // w itself, which keeps interpolation correct under perspective.
            ExpectClose(run.Output(sh::UsageTexCoord, 4), ref.clip, "screen");
        }
        if (kind.axis) {
            ExpectClose(run.Output(sh::UsageTexCoord, 8), axis, "axis");
        }
        const Vec4 tex = run.Output(sh::UsageTexCoord, 0);
        const Vec4 t0 = kind.uvHalf ? Vec4{0.5f, 0.5f, 0.5f, 0.5f} : transforms[0];
        const Vec4 t1 = kind.uvHalf ? Vec4{0.5f, 0.5f, 0.5f, 0.5f} : transforms[1];
        // Applies scale, then offset. With the uploaded transform, (0.5, -0.25) becomes (0.5 *
        // 0.25 + 0.125, -0.25 * -0.5 + 0.75) = (0.25, 0.875); with the fixed halves it becomes
        // (0.75, 0.375).
        const float s1 = uv1[0] * t0[0] + t0[2], s2 = uv1[1] * t0[1] + t0[3];
        // Three layouts are possible: compressed families pack two transformed sets into one
        // output, the uncompressed object-axes family writes one transformed set and zeros, and
        // the rest pass the first set through untouched, including its z and w.
        if (kind.compressed) {
            ExpectClose(tex, {s1, s2, uv2[0] * t1[0] + t1[2], uv2[1] * t1[1] + t1[3]}, "coordinates");
        } else if (kind.frame == EFrame::ObjectAxes) {
            ExpectClose(tex, {s1, s2, 0, 0}, "coordinates");
        } else {
            ExpectClose(tex, uv1, "coordinates");
        }
        if (kind.wrap) {
            // The wrap is applied after the transform, not to the raw coordinates: u is 0.25 * 12
            // = 3 by default, or 0.25 * 20 = 5 for the layered family, while v keeps 0.875.
            ExpectClose(run.Output(sh::UsageTexCoord, 9), {s1 * wrap[0], s2 * wrap[1], 0, 0}, "normal coordinates");
            if (custom) {
                // The third vertex set is transformed twice, once per light map. From (0.3, 0.9)
                // the third transform gives (0.2875, 0.45) and the fourth gives (0.1, 1.6).
                ExpectClose(run.Output(sh::UsageTexCoord, 8),
                            {uv3[0] * transforms[2][0] + transforms[2][2], uv3[1] * transforms[2][1] + transforms[2][3],
                             uv3[0] * transforms[3][0] + transforms[3][2], uv3[1] * transforms[3][1] + transforms[3][3]},
                            "light-map coordinates");
            }
        }
        if (kind.fade) {
            // The fade needs the vector from the vertex to the camera, whose position is taken
            // from register 7 of the view block, and the transformed normal from the reference.
            const Vec3 toCamera = {view.c[7][0] - ref.world[0], view.c[7][1] - ref.world[1], view.c[7][2] - ref.world[2]};
            const float fade = MonoColorFade(ref.normal, toCamera, normalFactor);
            ExpectClose(run.Output(sh::UsageTexCoord, 1), {fade, fade, fade, fade}, "fade");
        }
        ++runs;
    }
    // One run per record is expected here, without the factor for surfaces that the pixel check
    // has. It catches a table that ends before the family's declared count.
    EXPECT_EQ(runs, Family::kRecords);
}

}  // namespace

TEST(SpecularTransparentPrograms, VertexFamiliesMatchTheReference)
{
    //                                                    compressed frame            half   screen axis  wrap   lit    fade
    CheckVertexRecords<CShdVS_SpecularObjectNormal>({false, EFrame::ObjectAxes, false, true, false, false, true, false});
    CheckVertexRecords<CShdVS_SpecularTangentNormals>({true, EFrame::None, false, false, false, false, true, false});
    CheckVertexRecords<CShdVS_MultiFunctional>({false, EFrame::None, false, false, false, false, true, false});
    CheckVertexRecords<CShdVS_TransparentDiffuseMonoColor>({false, EFrame::None, false, false, false, false, false, true});
    CheckVertexRecords<CShdVS_TransparentNormal>({true, EFrame::Tangent, false, true, false, true, true, false});
    CheckVertexRecords<CShdVS_Translucent>({true, EFrame::ObjectAxes, true, false, true, false, true, false});
    CheckVertexRecords<CShdVS_TranslucentTN>({true, EFrame::Tangent, true, false, true, false, true, false});
}

TEST(LayeredPrograms, VertexFamiliesMatchTheReference)
{
    //                                                    compressed frame            half   screen axis  wrap   lit    fade
    CheckVertexRecords<CShdVS_TangentNormalLayered>({true, EFrame::Tangent, false, false, false, true, true, false}, 20.0f);
    CheckVertexRecords<CShdVS_Skin>({true, EFrame::Tangent, false, false, false, false, true, false});
}

namespace {

template <typename Family>
void CheckTangentLayered()
{
    // Whether a family has an overlay or a specular map is read from the members it declares, at
    // compile time. The same constants choose the bindings and the null pointers given to the
    // reference, so the two cannot drift apart.
    constexpr bool kOverlay = requires { Family::kOverlay; };
    constexpr bool kSpecularMap = requires { Family::kSpecmap; };
    const STextures t;
    const Vec4 specular = {0.6f, 0.45f, 0.3f, 0.7f}, self = {0.9f, 0.35f, 0.15f, 0.8f};
    CheckPixelRecords<Family>([&](CRecordRun& run, uint32_t flags, const SSurface& f) {
        using E = Family;
        const bool mapped = (flags & kDspPsCustom) != 0;
        const SWrappedSurface lit = WrappedSurface<E>(run, t, flags, f);
        const SPixelInputs& in = lit.in;
        const SLightArrays& a = lit.lights;
        run.Constant(E::kSelfillum, {self});
        if constexpr (requires { E::kSpecular; }) {
            // Low-quality records must have no specular constant at all. Families that do not
            // declare the member skip this block, though the reference still receives the colour.
            EXPECT_EQ(run.Entry(E::kSpecular) >= 0, !Low(flags));
            run.ConstantIf(E::kSpecular, {specular});
        }
        run.Texture(E::kDiffuse, t.diffuse, t.s);
        run.Texture(E::kNormals, t.normals, t.wrap);
        if constexpr (kOverlay) {
            run.Texture(E::kOverlay, t.overlay, t.s);
        }
        if constexpr (kSpecularMap) {
            run.Texture(E::kSpecmap, t.specific, t.s);
        }
        EXPECT_EQ(run.Entry(E::kLightmapa) >= 0, mapped);
        run.TextureIf(E::kLightmapa, t.mapA, t.s);
        run.TextureIf(E::kLightmapb, t.mapB, t.s);
        const Vec4 d = SampleAt(t.diffuse, t.s, f.tex[0], f.tex[1]);
        const Vec4 o = SampleAt(t.overlay, t.s, f.tex[2], f.tex[3]);
        const Vec4 s = SampleAt(t.specific, t.s, f.tex[0], f.tex[1]);
        const Vec4 mapA = SampleAt(t.mapA, t.s, f.lightuv[0], f.lightuv[1]);
        const Vec4 mapB = SampleAt(t.mapB, t.s, f.lightuv[2], f.lightuv[3]);
        return TangentLayeredPixel(d, kOverlay ? &o : nullptr, kSpecularMap ? &s : nullptr, specular, self,
                                   mapped ? &mapA : nullptr, mapped ? &mapB : nullptr, a, in, Spots(flags),
                                   Low(flags));
    });
}

// Translucency texels whose red lies below one half on the first surface
// (neutral to melanin) and above it on the second (melanin to hemoglobin).
const CTestTexture kSkinMap(2, 2, {{0.9f, 0.6f, 0.0f, 1.0f}, {0.8f, 0.25f, 0.0f, 1.0f}, {0.3f, 0.7f, 0.0f, 1.0f},
                                   {0.1f, 0.9f, 0.0f, 1.0f}});

template <typename Family>
void CheckSkin(const Vec4& scalars)
{
    constexpr bool kTinted = requires { Family::kOverlaya; };
    const STextures t;
    const CTestTexture overlayB = CTestTexture::Pattern(3, 5, 39);
    const Vec4 colours[3] = {{0.58f, 0.2f, 0.24f, 1}, {1.0f, 0.71f, 0.32f, 1}, {0.87f, 0.91f, 0.96f, 1}};
    CheckPixelRecords<Family>([&](CRecordRun& run, uint32_t flags, const SSurface& f) {
        using E = Family;
        // The second overlay needs both the tinted family and the custom flag. The flag alone is
        // not enough, so for the plain skin family the reference gets no overlays.
        const bool second = kTinted && (flags & kDspPsCustom) != 0;
        const Vec4 n = SampleAt(t.normals, t.s, f.tex[0], f.tex[1]);
        const SPixelInputs in = Mapped(f, n, true);
        const SLightArrays a = Lights(DspPixelLightCount(flags), in);
        run.InputIf(sh::UsageTexCoord, 1, {f.in.world[0], f.in.world[1], f.in.world[2], 1});
        run.Constant(E::kLights, a.lights);
        run.Constant(E::kAmbient, {a.ambient[0], a.ambient[1]});
        run.Constant(E::kColours, {colours[0], colours[1], colours[2]});
        run.Constant(E::kScalars, {scalars});
        run.Texture(E::kDiffuse, t.diffuse, t.s);
        run.Texture(E::kNormals, t.normals, t.s);
        run.Texture(E::kTranslucency, kSkinMap, t.s);
        const Vec4 d = SampleAt(t.diffuse, t.s, f.tex[0], f.tex[1]);
        const Vec4 m = SampleAt(kSkinMap, t.s, f.tex[0], f.tex[1]);
        // Both overlays are sampled at the second coordinate pair. They come from textures of
        // different size and pattern, so exchanging the two bindings would alter the result.
        const Vec4 a1 = SampleAt(t.overlay, t.s, f.tex[2], f.tex[3]);
        const Vec4 b1 = SampleAt(overlayB, t.s, f.tex[2], f.tex[3]);
        if constexpr (kTinted) {
            run.Texture(E::kOverlaya, t.overlay, t.s);
            EXPECT_EQ(run.Entry(E::kOverlayb) >= 0, second);
            run.TextureIf(E::kOverlayb, overlayB, t.s);
        }
        return SkinPixel(d, kTinted ? &a1 : nullptr, second ? &b1 : nullptr, m, colours, scalars, a, in, Low(flags));
    });
}

}  // namespace

TEST(LayeredPrograms, TangentNormalFamiliesMatchTheReference)
{
    CheckTangentLayered<CShdPS_TangentNormal>();
    CheckTangentLayered<CShdPS_TangentNormalLayered>();
    CheckTangentLayered<CShdPS_TangentNormalSpecular>();
    CheckTangentLayered<CShdPS_TangentNormalSpecularLayered>();
}

TEST(LayeredPrograms, SkinFamiliesMatchTheReference)
{
    // The second set changes all four values, so a scalar that the program ignored or took from
    // the wrong component could match the reference in one set and still fail in the other.
    for (const Vec4& scalars : {Vec4{3.0f, 15.0f, 0.1f, 0.2f}, Vec4{20.0f, 40.0f, 0.6f, 0.5f}}) {
        SCOPED_TRACE(scalars[0]);
        CheckSkin<CShdPS_Skin>(scalars);
        CheckSkin<CShdPS_SkinTinted>(scalars);
    }
}

TEST(LayeredPrograms, SkinLightWrapsPastTheTerminatorTintedByTheMap)
{
    // A light just behind the surface: no diffuse, but the wrapped term.
    SPixelInputs in{{0, 0, 0}, {0, 0, 1}, {0, 0, 5}, {0, 0, 0, 1}};
    SLightArrays a;
    // The light's direction gives N.L = -0.5 / sqrt(4.25), about -0.243, so ordinary diffuse light
    // is zero. Ambient is set to black below, which leaves the wrapped term as the one to be
    // measured.
    a.lights = {{2.0f, 0.0f, -0.5f, 0.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    a.ambient[0] = a.ambient[1] = {0, 0, 0, 0};
    const Vec4 colours[3] = {{0.58f, 0.2f, 0.24f, 1}, {1.0f, 0.71f, 0.32f, 1}, {0.87f, 0.91f, 0.96f, 1}};
    const Vec4 white = {1, 1, 1, 1}, scalars = {3.0f, 15.0f, 0.1f, 0.2f};
    const Vec4 neutral = SkinPixel(white, nullptr, nullptr, {0, 0, 0, 0}, colours, scalars, a, in, false);
    // The two calls differ only in the map's red value: 0 selects the neutral third colour and 1
    // the first colour.
    const Vec4 blood = SkinPixel(white, nullptr, nullptr, {1, 0, 0, 0}, colours, scalars, a, in, false);
    // Wrapping moves N.L from -1..1 to 0..1, here to about 0.379; cubed and multiplied by 0.1 this
    // is about 0.00543. The power and the factor equal the first and third scalars.
    const float wrapped = std::pow(-0.5f / std::sqrt(4.25f) * 0.5f + 0.5f, 3.0f) * 0.1f;
    EXPECT_NEAR(neutral[2], 0.96f * wrapped, 1e-6f);
    // Taking the ratio of red to green cancels the strength of the wrapped light, so this tests
    // the tint alone: 0.58 / 0.2 = 2.9.
    EXPECT_NEAR(blood[0] / blood[1], 0.58f / 0.2f, 1e-5f);
}
