// Writer of entity description files (".dsc"): name records and
// description records (absent ones, repeated ids) in either byte order, with
// counts and string lengths as given for damaged files; and the demo data
// set's "main.dsc".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tools {

struct SEntityNameRecord {
    uint32_t id = 0;
    uint8_t flag = 0;
    std::string name;
    std::optional<uint32_t> nameLength;  // written in place of the name's size
};

struct SEntityDescriptionRecord {
    uint32_t id = 0;
    uint8_t absent = 0;  // not 0: the record ends after it
    uint8_t unused = 0;
    uint8_t byteValue = 0;
    std::string name;
    std::optional<uint32_t> nameLength;  // written in place of the name's size
    uint32_t value = 0;
    // Resource, animation, effect, physic, second resource.
    uint32_t templateIds[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

struct SEntityDescriptionFile {
    uint8_t leadingByte = 0;
    std::vector<SEntityNameRecord> names;
    std::optional<uint32_t> nameCount;  // written in place of the records' count
    uint8_t middleByte = 0;
    std::vector<SEntityDescriptionRecord> descriptions;
    std::optional<uint32_t> descriptionCount;  // written in place of the records' count
};

std::vector<uint8_t> WriteEntityDescriptionFile(const SEntityDescriptionFile& file, bool swapped = false);

// One description per model template of the demo data set's template file
// (its shadow twin as the second resource, the crate body as physic), each
// named, under the model's template id.
SEntityDescriptionFile DemoEntityDescriptionFile();

}  // namespace Tools
