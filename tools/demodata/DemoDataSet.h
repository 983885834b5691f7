// The demo data set: the project's own files for every file the game reads
// from start-up until the tutorial level runs, packed into the five archives
// the program mounts. One table of files drives both the writing and the
// check; each entry names the reader the game opens it with.
// Test data only; nothing here is part of the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tools::Demo {

// The five archives, in the order the program mounts them.
enum class EDemoArchive : uint8_t { Data, Voices, Music, Configs, Interface };
constexpr int kDemoArchiveCount = 5;

// "data_win32.pak", "voices_win32.pak", "music_win32.pak",
// "configs_win32.pak.crypt", "interface_win32.pak.crypt".
const char* DemoArchiveFileName(EDemoArchive archive);

// Whether a path ends in the suffix, case kept: ".jff", "_quests.txt".
bool DemoPathEndsWith(const std::string& path, const std::string& suffix);

// The two enciphered containers: configs and interface.
bool DemoArchiveIsContainer(EDemoArchive archive);

// Which archive holds a path (see SDemoFile::path): configs: every text
// (".txt") under "configs\", the ragdoll sets (".bom") and
// "configs\main_worldnavmesh.nav";
// interface: "interface\" and "textures\interface\"; voices: "sounds\";
// music: "music\"; data: the rest.
EDemoArchive DemoArchiveOf(const std::string& path);

// The game's reader of a kind of file. open() is handed the path as the game
// names it, relative to its working folder ("bin_win32\" + SDemoFile::path),
// while the set's archives are mounted in the file system and the working
// folder is the set's folder; it opens the file the way the game does and
// answers false with the reason (which names no path; the check adds it).
// A reader may rely on the check for the game's fatal read-error path: for
// each open() the check installs an exit hook that returns and a file
// system error callback, and a report that would end the game counts as the
// reader's refusal even when open() answers true. A reader needs no guard
// of its own for that.
struct SDemoReader {
    const char* name;
    bool (*open)(const std::string& gamePath, std::string& why);
};

struct SDemoFile {
    // Under "bin_win32\", '\' between folders, lower case: "configs\characters.txt".
    std::string path;
    std::vector<uint8_t> bytes;
    const SDemoReader* reader = nullptr;
    // An optional file is reported by the check when its reader refuses it,
    // a required one fails the check.
    bool required = true;
};

// The files of the set in the order they were added.
class CDemoSet {
public:
    // Refuses (false, and keeps the first refusal in Error()) a path that is
    // empty, holds an upper-case letter or '/', starts or ends with '\' or
    // holds an empty folder name, repeats a path already added, a file
    // without a reader, and a texture whose base name (the name without its
    // folder and extension) another texture under "textures\",
    // "textures\characters\", "textures\items\" or "textures\interface\"
    // already has: the texture lookup drops the folder. The reason names
    // both paths.
    bool Add(SDemoFile file);
    bool Add(std::string path, std::vector<uint8_t> bytes, const SDemoReader& reader, bool required = true);

    const std::vector<SDemoFile>& Files() const { return files; }
    const std::string& Error() const { return error; }
    bool Failed() const { return !error.empty(); }

private:
    bool Refuse(const std::string& why);

    std::vector<SDemoFile> files;
    std::string error;
};

}  // namespace Tools::Demo
