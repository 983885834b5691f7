// Writes the logic section of a level's data stream (navigation data,
// objects, paths) in any version: below 2 the navigation data alone, and
// from 4 on the same as 4. So tests can build levels.
// Test data only; nothing here is part of the game.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CBaseStreamOut;

struct SToolLogicObject {
    // Below 7 the record is this byte alone.
    uint8_t recordVersion = 7;
    uint32_t id = 0;
    std::string label;
    uint8_t volume = 0;  // 0 box, 1 sphere
    CMatVector3 position;
    CMatMatrix33 rotation;
    CMatVector3 extents;
    std::string name;
    uint16_t category = 0;
    uint16_t kind = 0;
    uint16_t value = 0;
    std::vector<uint32_t> idLists[6];
};

struct SToolLogicPath {
    uint32_t value = 0;
    uint32_t id = 0;
    std::string name;
    std::string label;  // written from version 4 on
    std::vector<CMatVector3> points;
    std::vector<std::pair<std::string, uint32_t>> values;
};

struct SToolLogicSection {
    uint32_t version = 4;
    // The navigation-data container (ToolNavMakeData); empty for none.
    std::vector<uint8_t> navigationData;
    std::vector<SToolLogicObject> objects;  // from version 2 on
    std::vector<SToolLogicPath> paths;      // from version 3 on
};

void ToolWriteLogicSection(CBaseStreamOut& out, const SToolLogicSection& section);
std::vector<uint8_t> ToolMakeLogicSection(const SToolLogicSection& section);
