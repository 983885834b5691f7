// Writes the starting inputs of the layout-script and ragdoll fuzz targets
// into the two folders given: scripts and descriptions from the test-data
// writers, so that the fuzzers start from texts that read whole.
#include "tools/ToolPhysicsScripts.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: psk_script_seeds <layout seed folder> <ragdoll seed folder>\n");
        return 2;
    }
    const SToolVec3 turn{0, 45, 90};
    const std::vector<std::string> layouts = {
        CToolLayoutScript().Material("wood", 0.5f, 0.4f, 0.2f).Box("wood", {0, 1, 0}, {1, 1, 2}, &turn).Text(),
        CToolLayoutScript()
            .Material("wood", 0.5f, 0.4f, 0.2f)
            .Sphere("wood", {0, 0, 0}, 0.5f)
            .Capsule("wood", {0, 1, 0}, 0.25f, 1)
            .Mass(12)
            .MassPosition({0, 0.5f, 0})
            .Damping(0.1f, 0.2f)
            .FreezeAxis(1)
            .UserData(7)
            .Kinematic()
            .Text(),
        CToolLayoutScript()
            .Line("/* comment */ material ('iron') { anisotropy 0 0 1 disableFriction staticFriction 0.4 -1 }")
            .Line("box (\"iron\", 1,2,3, 1 1 1) // commas inside a vector")
            .Line("density 3 wheel gears reference")
            .Text(),
    };
    const std::vector<std::string> ragdolls = {
        ToolRagdollFigure(),
        CToolRagdollDescription()
            .Material("cloth", 0.5f, 0.5f, 0)
            .Actor("a", {0, 0, 0}, nullptr, "sphere (\"cloth\", 0 0 0, 0.3)\n")
            .Actor("b", {0, 1, 0}, &turn, "capsule (\"cloth\", 0 0 0, 0.2, 0.5)\n")
            .Joint("ab", "spherical", "A", "B",
                   "anchor 0 0.5 0 axis 0 1 0 setspring 1 2 3 settwistspring 1 1 setswingspring 1 1\n")
            .Joint("ba", "pointonline", "b", "a", "anchor 0 1 0\n")
            .Text(),
    };
    bool written = true;
    for (size_t i = 0; i < layouts.size(); ++i)
        written &= Write(std::string(argv[1]) + "/layout" + std::to_string(i) + ".txt", layouts[i]);
    for (size_t i = 0; i < ragdolls.size(); ++i)
        written &= Write(std::string(argv[2]) + "/ragdoll" + std::to_string(i) + ".txt", ragdolls[i]);
    if (!written) {
        std::fprintf(stderr, "physics script seeds: a seed could not be written\n");
        return 1;
    }
    return 0;
}
