// Writer of visual template files (".vtp"): kind blocks of any kind (those
// above 4 too, which hold the identifier and the common header only),
// states and transform records by any name, physic shapes of any type, in
// either byte order; and the demo data set's template file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Tools {

struct STemplateStateRecord {
    std::string name;
    uint8_t mode = 0;
    std::vector<std::string> assets;
};

struct STemplateTransformRecord {
    std::string state;
    float translation[3] = {0.0f, 0.0f, 0.0f};
    float rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};  // row by row
};

struct STemplateShapeRecord {
    uint8_t type = 0;  // 0 box, 1 sphere, 2 capsule
    std::string material;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float size[3] = {1.0f, 1.0f, 1.0f};
    float angles[3] = {0.0f, 0.0f, 0.0f};
};

// A box shape of the material filling lo to hi: its centre and half extents.
STemplateShapeRecord BoxShapeRecord(const std::array<float, 3>& lo, const std::array<float, 3>& hi,
                                    const std::string& material);

struct STemplateRecord {
    uint32_t id = 0;
    uint8_t version = 1;
    uint8_t headerByte = 0;
    std::string name;
    std::vector<STemplateStateRecord> states;
    uint8_t kindByte = 0;  // the byte every kind's fields begin with
    std::vector<STemplateTransformRecord> transforms;  // resource and shadow
    uint8_t layoutKind = 0;                            // physic
    std::vector<STemplateShapeRecord> shapes;          // physic
};

struct STemplateBlock {
    uint8_t kind = 0;
    std::vector<STemplateRecord> records;
};

struct STemplateFile {
    uint8_t version = 1;
    std::vector<STemplateBlock> blocks;
};

std::vector<uint8_t> WriteTemplateFile(const STemplateFile& file, bool swapped = false);

// The demo data set's identifiers.
// Animation templates the presentation asks for by weapon class, stance and
// body kind, each once.
std::vector<uint32_t> DemoAnimationTemplateIds();
// Model templates of the combat items; each has a shadow twin under the
// identifier + kDemoShadowOffset.
std::vector<uint32_t> DemoResourceTemplateIds();
constexpr uint32_t kDemoShadowOffset = 100000;
// Effect templates of the effect kinds, the combat items and the markers.
std::vector<uint32_t> DemoEffectTemplateIds();
constexpr uint32_t kDemoPhysicTemplateId = 9000;

// The demo data set's template file: assets named "animations\<id>.caf",
// "models\<id>.crf", "<id>.eff" and "physics\crate.cpx".
STemplateFile DemoTemplateFile();

}  // namespace Tools
