/*
 * Turns the text of a material file into physics materials, one line at a time. Each line is
 * parsed whole into a temporary record before the physics service is touched, so a malformed line
 * leaves no half-made material behind.
 */
#include "visual/VisPhysicMaterials.h"

#include "base/UtlScriptParser.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"

namespace Visual {

namespace {

struct SLine {
    int32_t id = 0;
    std::string name;
    float staticFriction = 0.0f;
    float dynamicFriction = 0.0f;
    float restitution = 0.0f;
    uint32_t flags = 0;
};

// The number readers pass line ends, so a short line would take its missing
// values from the next one: each value must start before its line ends.
bool ReadLine(CUtlScriptParser& parser, SLine& line)
{
    if (!parser.SkipWhitespace() || !parser.SkipComments() || !parser.ReadInt(line.id))
        return false;
    if (!parser.HasTokenOnLine() || !parser.ReadQuotedString(line.name) || line.name.empty())
        return false;
    float* const floats[] = {&line.staticFriction, &line.dynamicFriction, &line.restitution};
    for (float* value : floats) {
        if (!parser.HasTokenOnLine() || !parser.ReadFloat(*value))
            return false;
    }
    // Bit 0 comes from the first flag on the line, and any nonzero number sets its bit: 1 0 2 0 0
    // 0 gives 5.
    for (uint32_t bit = 0; bit < kPhysicMaterialFlags; ++bit) {
        int32_t flag = 0;
        if (!parser.HasTokenOnLine() || !parser.ReadInt(flag))
            return false;
        if (flag != 0)
            line.flags |= 1u << bit;
    }
    return true;
}

}  // namespace

void ReadPhysicMaterials(const std::string& text, CPskMain& physics, std::vector<CPskMaterial*>& materials)
{
    CUtlScriptParser parser(text);
    while (parser.SkipWhitespace()) {
        // A fresh record for each line, since ReadLine only ever adds bits to the flags.
        SLine line;
        if (!ReadLine(parser, line))
            return;
        // The lookup comes after the parse, so a malformed line ends the reading even when its
        // name is already known.
        if (physics.FindMaterial(line.name) == nullptr) {
            if (CPskMaterial* material = physics.CreateMaterial(line.name)) {
                material->SetStaticFriction(line.staticFriction, -1.0f);
                material->SetDynamicFriction(line.dynamicFriction, -1.0f);
                material->SetRestitution(line.restitution);
                material->id = uint32_t(line.id);
                material->flags = line.flags;
                // Applied once every value is in place, before the caller gets the pointer.
                material->Apply();
                materials.push_back(material);
            }
        }
        // Anything after the eleventh value is passed over.
        if (!parser.SkipLine())
            return;
    }
}

}  // namespace Visual
