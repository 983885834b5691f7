// Writes the game program's compiled resources as a C++ source: the cursors
// 102 to 130 and the icon 101, each a byte array registered with the
// program's resources.
#include "tools/ToolTextTableWriter.h"
#include "tools/client/ToolCursorResources.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: GameResourceBuilder output.cpp\n";
        return 2;
    }
    std::ostringstream out;
    out << "// Made by GameResourceBuilder; do not edit.\n"
        << "#include \"platform/win32/Win32Resource.h\"\n\n#include <cstdint>\n\nnamespace {\n\n";
    for (int32_t id = kToolFirstCursorId; id <= kToolLastCursorId; ++id)
        ToolWriteByteArray(out, ("kCursor" + std::to_string(id)).c_str(), ToolCursorResource(id));
    ToolWriteByteArray(out, "kIcon", ToolGameIcon());
    out << "}  // namespace\n\nvoid DunmarchRegisterCompiledResources()\n{\n";
    for (int32_t id = kToolFirstCursorId; id <= kToolLastCursorId; ++id)
        out << "    Win32RegisterResource(\"CURSOR\", \"#" << id << "\", kCursor" << id << ", sizeof(kCursor" << id
            << "));\n";
    out << "    Win32RegisterResource(\"ICON\", \"#" << kToolGameIconId << "\", kIcon, sizeof(kIcon));\n}\n";
    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    if (!file) {
        std::cerr << "GameResourceBuilder: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
