// shadergen: builds the generated shader families.
//   shadergen <families.tbl> <programs folder> <output folder>
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/shadergen/FdxShaderGen.h"
#include "tools/shadergen/ShaderGen.h"

// Runs one of two builds and turns the result into an exit code: 0 for success, 1 for a failed
// step with its error on stderr, 2 for a wrong argument count. The family build reads the
// manifest, builds each family into its own output, then writes the sources from all outputs
// together. The first failure ends the run, so a family that fails to build stops the run before
// WriteSources is called.
int main(int argc, char** argv)
{
    // shadergen --fendrix <programs folder> <output folder>: the effect library's classes.
    if (argc == 4 && std::string(argv[1]) == "--fendrix") {
        shadergen::Error error;
        if (!shadergen::BuildEffectShaders(argv[2], argv[3], error)) {
            std::fprintf(stderr, "%s\n", error.Text().c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: shadergen families.tbl programs-folder output-folder\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    shadergen::Error error;
    std::vector<shadergen::Family> families;
    if (!shadergen::ReadManifest(argv[1], families, error)) {
        std::fprintf(stderr, "%s\n", error.Text().c_str());
        return 1;
    }
    // Sized up front so that outputs[i] belongs to families[i].
    std::vector<shadergen::FamilyOutput> outputs(families.size());
    size_t records = 0;
    for (size_t i = 0; i < families.size(); ++i) {
        if (!shadergen::BuildFamily(families[i], argv[2], outputs[i], error)) {
            std::fprintf(stderr, "%s\n", error.Text().c_str());
            return 1;
        }
        records += outputs[i].records.size();
    }
    // Reached only once every family has built.
    if (!shadergen::WriteSources(outputs, argv[3], error)) {
        std::fprintf(stderr, "%s\n", error.Text().c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("shadergen: %zu families, %zu records in %.2f s\n", families.size(), records, seconds);
    return 0;
}
