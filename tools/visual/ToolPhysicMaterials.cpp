/*
 * Builds each material line as a list of value texts and then joins as many as asked for, so a
 * line can be cut at any value while its comment and line end are handled apart.
 */
#include "tools/visual/ToolPhysicMaterials.h"

#include <algorithm>
#include <sstream>

namespace Tools {

std::string PhysicMaterialText(const std::vector<SPhysicMaterialLine>& lines, bool lastLineEnd)
{
    std::ostringstream s;
    for (size_t i = 0; i < lines.size(); ++i) {
        const SPhysicMaterialLine& line = lines[i];
        std::vector<std::string> values;
        values.push_back(std::to_string(line.id));
        values.push_back(line.quote + line.name + line.quote);
        for (float value : {line.staticFriction, line.dynamicFriction, line.restitution}) {
            std::ostringstream v;
            // Nine significant digits let a float read back unchanged.
            v.precision(9);
            v << value;
            values.push_back(v.str());
        }
        for (int32_t flag : line.flags)
            values.push_back(std::to_string(flag));
        // A valueCount of 3 leaves id, name and static friction; one above 11 is capped.
        const size_t count = std::min<size_t>(line.valueCount, values.size());
        for (size_t k = 0; k < count; ++k)
            s << (k == 0 ? "" : " ") << values[k];
        if (!line.comment.empty())
            s << ' ' << line.comment;
        if (lastLineEnd || i + 1 < lines.size())
            s << '\n';
    }
    return s.str();
}

}  // namespace Tools
