// A logic path that the level editor placed: a named point list with named
// values (patrol routes, walking routes).
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBaseStreamIn;

namespace Logic {

class CPath {
public:
    CPath() = default;
    CPath(const CPath&) = default;
    CPath& operator=(const CPath&) = default;
    virtual ~CPath() = default;

    // Reads one path record of a logic section of the given version; false on
    // a short or bad record.
    bool Read(CBaseStreamIn& stream, uint32_t levelVersion);
    virtual CMatVector3 ReadPoint(CBaseStreamIn& stream);

    uint32_t value = 0;
    uint32_t id = 0;
    std::string name;
    // A label beginning with "patrol" (any case) marks a patrol route.
    std::string label;
    std::vector<CMatVector3> points;
    std::map<std::string, uint32_t> values;
};

}  // namespace Logic
