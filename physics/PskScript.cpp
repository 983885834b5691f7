#include "physics/PskScript.h"

#include "base/BaseKeyword.h"
#include "base/BaseString.h"
#include "math/MatScalar.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"

namespace {

constexpr int32_t FourCC(char a, char b, char c, char d)
{
    return int32_t((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
                   uint32_t(uint8_t(d)));
}

const SBaseKeyword mainKeywords[] = {
    {"wheel", PSK_KEY_WHEEL},
    {"material", PSK_KEY_MATERIAL},
    {"box", PSK_KEY_BOX},
    {"capsule", PSK_KEY_CAPSULE},
    {"sphere", PSK_KEY_SPHERE},
    {"gears", PSK_KEY_GEARS},
    {"reference", PSK_KEY_REFERENCE},
    {"massposition", PSK_KEY_MASS_POSITION},
    {"mass", PSK_KEY_MASS},
    {"angulardamping", PSK_KEY_ANGULAR_DAMPING},
    {"lineardamping", PSK_KEY_LINEAR_DAMPING},
    {"density", PSK_KEY_DENSITY},
    {"freezeAxis", PSK_KEY_FREEZE_AXIS},
    {"kinematic", PSK_KEY_KINEMATIC},
    {"userdata", PSK_KEY_USERDATA},
    {"actor", PSK_KEY_ACTOR},
    {"joint", PSK_KEY_JOINT},
    {"spherical", PSK_KEY_SPHERICAL},
    {"revolute", PSK_KEY_REVOLUTE},
    {"pointonline", PSK_KEY_POINT_ON_LINE},
    {"prismatic", PSK_KEY_PRISMATIC},
    {"end", -1},
};

constexpr int32_t kDisableFriction = FourCC('d', 's', 'f', 'r');
constexpr int32_t kRestitution = FourCC('r', 's', 't', 'i');
constexpr int32_t kStaticFriction = FourCC('s', 't', 'f', 'r');
constexpr int32_t kDynamicFriction = FourCC('d', 'y', 'f', 'r');
constexpr int32_t kAnisotropy = FourCC('a', 'n', 's', 'i');

const SBaseKeyword materialKeywords[] = {
    {"disableFriction", kDisableFriction},
    {"restitution", kRestitution},
    {"staticFriction", kStaticFriction},
    {"dynamicFriction", kDynamicFriction},
    {"anisotropy", kAnisotropy},
    {"end", -1},
};

constexpr int32_t kRotate = FourCC('r', 'o', 't', 'a');

const SBaseKeyword shapeKeywords[] = {
    {"Rotate", kRotate},
    {"end", -1},
};

CMatVector3 Scaled(float x, float y, float z)
{
    return CMatVector3(x * PSK_SCRIPT_SCALE, y * PSK_SCRIPT_SCALE, z * PSK_SCRIPT_SCALE);
}

// Moves past the next ')', whatever lies before it; false when there is
// none. A ')' that ends the text counts.
bool SkipPastCloseParen(CPskScriptParser& parser)
{
    while (!parser.AtEnd()) {
        if (parser.IsChar(')')) {
            parser.Advance();
            return true;
        }
        parser.Advance();
    }
    return false;
}

// Skips whitespace and comments; false at the end of the text.
bool SkipBlank(CPskScriptParser& parser)
{
    return parser.SkipWhitespace() && parser.SkipComments();
}

// The next word of a "{ ... }" block; false at its closing '}' (which is
// consumed), at the end of the text, or where no word stands.
bool NextBlockWord(CPskScriptParser& parser, std::string& word)
{
    if (!SkipBlank(parser))
        return false;
    if (parser.IsChar('}')) {
        parser.Advance();
        return false;
    }
    return parser.ReadIdentifier(word);
}

// The block after a shape, when '{' follows with only whitespace before it:
// "Rotate ax ay az" sets the rotation; any other word skips its line.
void ReadShapeBlock(CPskScriptParser& parser, CMatMatrix33& rotation)
{
    if (!parser.SkipWhitespace() || !parser.IsChar('{'))
        return;
    parser.Advance();
    std::string word;
    while (NextBlockWord(parser, word)) {
        if (BaseLookupKeyword(shapeKeywords, word) == kRotate) {
            float x = 0.0f, y = 0.0f, z = 0.0f;
            if (parser.ReadVector3(x, y, z))
                MatMatrix33FromEulerAngles(
                    rotation, CMatVector3(MatDegreesToRadians(x), MatDegreesToRadians(y), MatDegreesToRadians(z)));
        } else if (!parser.SkipLine()) {
            return;
        }
    }
}

// box, sphere or capsule: ("material", px py pz, sizes) optional { block }.
void ReadShape(CPskMain& main, CPskActorLayout& layout, CPskScriptParser& parser, int32_t kind)
{
    std::string materialName;
    float px = 0.0f, py = 0.0f, pz = 0.0f;
    if (!parser.ReadOpen(true) || !parser.ReadQuotedString(materialName) || !parser.ReadComma())
        return;
    parser.ReadVector3(px, py, pz);
    if (!parser.ReadComma())
        return;
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    if (kind == PSK_KEY_BOX) {
        parser.ReadVector3(sx, sy, sz);
    } else if (kind == PSK_KEY_SPHERE) {
        parser.ReadFloat(sx);
    } else {
        parser.ReadFloat(sx);
        if (!parser.ReadComma())
            return;
        parser.ReadFloat(sy);
    }
    if (!SkipPastCloseParen(parser))
        return;
    CPskMaterial* material = main.FindMaterial(materialName);
    if (material == nullptr)
        return;
    CMatMatrix33 rotation = CMatMatrix33::Identity;
    ReadShapeBlock(parser, rotation);
    const CMatMatrix43 pose(rotation, Scaled(px, py, pz));
    if (kind == PSK_KEY_BOX)
        layout.AddBox(material, Scaled(sx, sy, sz), pose);
    else if (kind == PSK_KEY_SPHERE)
        layout.AddSphere(material, sx * PSK_SCRIPT_SCALE, pose);
    else
        layout.AddCapsule(material, sx * PSK_SCRIPT_SCALE, sy * PSK_SCRIPT_SCALE, pose);
}

}  // namespace

int32_t PskNextKeyword(CPskScriptParser& parser)
{
    if (parser.AtEnd())
        return PSK_KEY_END;
    while (!parser.IsLetter()) {
        if (parser.SkipWhitespace() && parser.SkipComments() && !parser.IsLetter())
            parser.Advance();
        if (parser.AtEnd())
            return PSK_KEY_END;
    }
    std::string word;
    parser.ReadIdentifier(word);
    BaseStringToLower(word);
    const int32_t code = BaseLookupKeyword(mainKeywords, word);
    return code < 0 ? PSK_KEY_END : code;
}

int32_t PskLookupScriptKeyword(const std::string& word)
{
    return BaseLookupKeyword(mainKeywords, word);
}

void PskReadMaterialBlock(CPskMain& main, CPskScriptParser& parser)
{
    std::string name;
    if (!parser.ReadOpen(true) || !parser.ReadQuotedString(name) || !SkipPastCloseParen(parser) ||
        !parser.ReadOpen(false))
        return;
    CPskMaterial* material = main.CreateMaterial(name);
    if (material == nullptr)
        return;
    std::string word;
    while (NextBlockWord(parser, word)) {
        float a = 0.0f, b = 0.0f, c = 0.0f;
        switch (word.empty() ? -1 : BaseLookupKeyword(materialKeywords, word)) {
        case kStaticFriction:
            if (parser.ReadVector2(a, b))
                material->SetStaticFriction(a, b);
            break;
        case kDynamicFriction:
            if (parser.ReadVector2(a, b))
                material->SetDynamicFriction(a, b);
            break;
        case kRestitution:
            if (parser.ReadFloat(a))
                material->SetRestitution(a);
            break;
        case kAnisotropy:
            if (parser.ReadVector3(a, b, c))
                material->SetAnisotropy(CMatVector3(a, b, c));
            break;
        case kDisableFriction:
            material->frictionDisabled = true;
            break;
        default:
            // Also a character that starts no word: its line goes.
            if (!parser.SkipLine())
                return;
            break;
        }
    }
}

void PskReadLayoutScript(CPskMain& main, CPskActorLayout& layout, const std::string& text)
{
    CPskScriptParser parser(text);
    for (;;) {
        const int32_t code = PskNextKeyword(parser);
        if (code == PSK_KEY_END)
            return;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        int32_t value = 0;
        switch (code) {
        case PSK_KEY_MATERIAL:
            PskReadMaterialBlock(main, parser);
            break;
        case PSK_KEY_BOX:
        case PSK_KEY_SPHERE:
        case PSK_KEY_CAPSULE:
            ReadShape(main, layout, parser, code);
            break;
        case PSK_KEY_MASS_POSITION:
            if (parser.ReadVector3(x, y, z))
                layout.SetCenterOfMass(Scaled(x, y, z));
            break;
        case PSK_KEY_MASS:
            if (parser.ReadFloat(x))
                layout.SetMass(x);
            break;
        case PSK_KEY_DENSITY:
            if (parser.ReadFloat(x))
                layout.SetDensity(x);
            break;
        case PSK_KEY_ANGULAR_DAMPING:
            if (parser.ReadFloat(x))
                layout.SetAngularDamping(x);
            break;
        case PSK_KEY_LINEAR_DAMPING:
            if (parser.ReadFloat(x))
                layout.SetLinearDamping(x);
            break;
        case PSK_KEY_FREEZE_AXIS:
            if (parser.ReadInt(value) && value >= 0 && value <= 2)
                layout.FreezeRotation(value);
            break;
        case PSK_KEY_KINEMATIC:
            layout.SetKinematic(true);
            break;
        case PSK_KEY_USERDATA:
            if (parser.ReadInt(value))
                layout.userValue = value;
            break;
        default:
            break;
        }
    }
}

std::vector<const SBaseKeyword*> PskLayoutScriptKeywordTables()
{
    return {mainKeywords, materialKeywords, shapeKeywords};
}
