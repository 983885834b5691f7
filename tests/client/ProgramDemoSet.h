// What the tests that run the game on the demo set share: the demo data set's
// archives written into the program's folder (the set built once per test
// program), the registry with the containers' key and, when asked, the
// intro switched off, and the program's own data home for its savegames.
#pragma once

#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataContent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace programtest {

inline const Tools::Demo::CDemoSet& DemoSet()
{
    static const Tools::Demo::CDemoSet set = Tools::Demo::BuildDemoSet();
    return set;
}

inline void WriteDemoSet(const std::string& folder)
{
    const Tools::Demo::CDemoSet& set = DemoSet();
    ASSERT_FALSE(set.Failed()) << set.Error();
    std::ostringstream log;
    std::string why;
    ASSERT_TRUE(Tools::Demo::WriteDemoArchives(set, folder, Tools::Demo::kDemoContainerKey, log, why)) << why;
}

// The game's sections with the containers' key, and "disable_intro" 1
// unless the intro is wanted.
inline void WriteDemoRegistry(const std::string& path, bool intro)
{
    std::ofstream out(path);
    out << "Dunmarch registry 1\n"
           "[Software]\n"
           "[Software\\Tovarin]\n"
           "[Software\\Tovarin\\FerrowindRekindledDemo]\n"
           "[Software\\Tovarin\\FerrowindRekindledDemo\\display]\n"
           "[Software\\Tovarin\\FerrowindRekindledDemo\\data]\n"
           "\"container_key\"=sz:\""
        << Tools::Demo::kDemoContainerKey << "\"\n";
    if (!intro)
        out << "[Software\\Tovarin\\FerrowindRekindledDemo\\gamesettings]\n"
               "\"disable_intro\"=dword:00000001\n";
}

// The program's own data home, so that its savegame folder is made there.
template <typename Program>
std::vector<std::string> DataHome(const Program& program, std::vector<std::string> variables)
{
    variables.push_back("XDG_DATA_HOME=" + program.folder + "/data");
    return variables;
}

}  // namespace programtest
