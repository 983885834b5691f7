// Physics layout scripts: the small texts that fill an actor layout (shapes
// with their materials and poses, mass properties, flags) and define
// materials. Lengths are multiplied by 5.3 when read; rotations are Euler
// angles in degrees, x first, then y, then z. The reader reports nothing: a
// malformed line is dropped and the first unknown top-level word ends the
// script.
#pragma once

#include "base/UtlScriptParser.h"

#include <cstdint>
#include <string>
#include <vector>

struct SBaseKeyword;

class CPskActorLayout;
class CPskMain;

// Scale of every length in the physics scripts.
constexpr float PSK_SCRIPT_SCALE = 5.3f;

// Codes of the main keyword table.
enum EPskScriptKeyword : int32_t {
    PSK_KEY_MATERIAL = 0,
    PSK_KEY_WHEEL = 1,
    PSK_KEY_BOX = 2,
    PSK_KEY_SPHERE = 3,
    PSK_KEY_CAPSULE = 4,
    PSK_KEY_GEARS = 5,
    PSK_KEY_REFERENCE = 6,
    PSK_KEY_MASS_POSITION = 7,
    PSK_KEY_MASS = 8,
    PSK_KEY_DENSITY = 9,
    PSK_KEY_ANGULAR_DAMPING = 10,
    PSK_KEY_LINEAR_DAMPING = 11,
    PSK_KEY_FREEZE_AXIS = 12,
    PSK_KEY_KINEMATIC = 13,
    PSK_KEY_USERDATA = 14,
    PSK_KEY_ACTOR = 15,
    PSK_KEY_JOINT = 16,
    PSK_KEY_SPHERICAL = 17,
    PSK_KEY_REVOLUTE = 18,
    PSK_KEY_POINT_ON_LINE = 19,
    PSK_KEY_PRISMATIC = 20,
    // The end of the text or an unknown word.
    PSK_KEY_END = 21
};

// The physics scripts' parser: the script reader over its own copy.
class CPskScriptParser : public CUtlScriptParser {
public:
    explicit CPskScriptParser(const std::string& text) : CUtlScriptParser(text) {}
};

// Skips to the next word that starts with a letter (comments and other
// characters are stepped over) and looks it up in the main keyword table.
int32_t PskNextKeyword(CPskScriptParser& parser);
// The main table's code of a word (letter case ignored), -1 when unknown.
int32_t PskLookupScriptKeyword(const std::string& word);
// After the keyword "material": ("name") { entries }. Makes the material
// (or raises the existing one's count) and applies the entries.
void PskReadMaterialBlock(CPskMain& main, CPskScriptParser& parser);
// Applies the whole text to the layout. Materials are looked up in main.
void PskReadLayoutScript(CPskMain& main, CPskActorLayout& layout, const std::string& text);

// The keyword tables of layout scripts and material blocks, for tools that list their words.
std::vector<const SBaseKeyword*> PskLayoutScriptKeywordTables();
