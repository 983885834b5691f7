// The presentation's part of the demo set: a template under every effect id
// the dynamics, the world markers and the vehicles name, each on one of a
// few small effect files, the particle texture they draw with, and the
// vehicles' models, shadow models and physics bodies. Test data only.
#pragma once

#include "tools/demodata/DemoDataSet.h"
#include "tools/visual/ToolTemplateFiles.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Tools::Demo {

// A body of closed boxes in its own space, drawn in one colour.
struct SDemoBox {
    std::array<float, 3> lo, hi;
};
struct SDemoBody {
    const char* model;  // the file's name under "models\"
    std::vector<SDemoBox> boxes;
    std::array<float, 3> colour;
};
// Its model, with the shadow data the shadow templates draw.
std::vector<uint8_t> DemoBodyModel(const SDemoBody& body);
// A static body of the same boxes (half extents about their centres) under
// the id, every box of the physics material.
STemplateRecord DemoPhysicRecord(uint32_t id, const SDemoBody& body, const char* material);
// The file's block of templates of the kind, made when it has none.
STemplateBlock& DemoTemplateBlock(STemplateFile& file, uint8_t kind);

// Every effect template id the presentation names, each once, in the
// order the dynamics, the markers and the vehicles' state effects give.
std::vector<uint32_t> DemoPresentationEffectIds();
// The set's path ("effects\..." under "bin_win32\") of the effect file the
// id's template names.
std::string DemoPresentationEffectFile(uint32_t effectId);

// Adds the effect block and the vehicles' model, shadow and physics
// templates to the file, each into the block of its kind (made when the
// file has none).
void AddPresentationTemplates(STemplateFile& file);
// The effect files, the particle texture and the vehicles' models.
void AddPresentationFiles(CDemoSet& set);

}  // namespace Tools::Demo
