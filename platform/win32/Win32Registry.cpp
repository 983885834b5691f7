#include "platform/win32/Win32Registry.h"

#include "platform/win32/Win32Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The file, one line each:
//   Dunmarch registry 1
//   [Software\Tovarin\Product\display]        a key, '%', ']' and control bytes as %XX
//   "adapter"=dword:00000000                  REG_DWORD of 4 bytes
//   "title"=sz:"text"                         REG_SZ ending in its one NUL
//   "blob"=hex(3):01,02,ff                    any other value: type, then bytes
//   end
// Names and texts are quoted with \\, \" and \xNN escapes. The reader also
// takes what a hand edit leaves: CRLF endings, blank lines, comments ('#' or
// ';'), spaces around a line or an '=', no header or end line. A line it
// cannot read is skipped and named in the log, and the whole file is copied
// aside before it is next replaced.

namespace {

constexpr const char* kHeader = "Dunmarch registry 1";
constexpr const char* kEnd = "end";
constexpr size_t kMaxFileSize = 16u << 20;
constexpr DWORD kMaxValueSize = 1u << 20;
constexpr size_t kMaxNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

struct SValue {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct SKey {
    std::string path;  // as first spelled
    std::vector<SValue> values;
};

struct SOpenKey {
    std::string path;  // lower case
};

using KeyMap = std::map<std::string, SKey>;  // by lower-case path

struct SRegistry;
bool Flush(SRegistry& registry);

struct SRegistry {
    ~SRegistry()
    {
        // Values of a key that was never closed still reach the file.
        std::lock_guard<std::mutex> guard(mutex);
        Flush(*this);
        for (SOpenKey* key : open)
            delete key;
    }

    std::mutex mutex;
    bool loaded = false;
    std::string file;  // chosen by a test; empty for the per-user file
    KeyMap keys;
    // What this process changed since its last write: created keys and the
    // values set, applied again over the file as it is when written.
    KeyMap changes;
    std::set<SOpenKey*> open;
};

SRegistry& Registry()
{
    static SRegistry registry;
    return registry;
}

std::string Lower(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

std::string DefaultFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return std::string();
        folder = std::string(home) + "/.config";
    }
    return folder + "/Dunmarch/registry.txt";
}

std::string FilePath(const SRegistry& registry)
{
    return registry.file.empty() ? DefaultFile() : registry.file;
}

// ---------------------------------------------------------------------------
// Text encoding

const char kHex[] = "0123456789abcdef";

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

std::string EncodeKey(const std::string& path)
{
    std::string out;
    for (unsigned char c : path) {
        if (IsControl(c) || c == '%' || c == ']') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += char(c);
        }
    }
    return out;
}

bool DecodeKey(const std::string& text, std::string& path)
{
    path.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        path += char(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (IsControl(c)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Reads a quoted text at position; position moves past it.
bool Unquote(const std::string& line, size_t& position, std::string& text)
{
    text.clear();
    if (position >= line.size() || line[position] != '"')
        return false;
    for (size_t i = position + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            position = i + 1;
            return true;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (i + 1 >= line.size())
            return false;
        const char escaped = line[++i];
        if (escaped == '"' || escaped == '\\') {
            text += escaped;
        } else if (escaped == 'x') {
            if (i + 2 >= line.size())
                return false;
            const int high = HexDigit(line[i + 1]);
            const int low = HexDigit(line[i + 2]);
            if (high < 0 || low < 0)
                return false;
            text += char(high * 16 + low);
            i += 2;
        } else {
            return false;
        }
    }
    return false;
}

std::string EncodeValue(const SValue& value)
{
    std::string line = Quote(value.name) + "=";
    if (value.type == REG_DWORD && value.data.size() == 4) {
        const DWORD number = DWORD(value.data[0]) | (DWORD(value.data[1]) << 8) | (DWORD(value.data[2]) << 16) |
                             (DWORD(value.data[3]) << 24);
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%08x", number);
        return line + "dword:" + digits;
    }
    if (value.type == REG_SZ && !value.data.empty() && value.data.back() == 0 &&
        std::memchr(value.data.data(), 0, value.data.size() - 1) == nullptr) {
        return line + "sz:" + Quote(std::string(value.data.begin(), value.data.end() - 1));
    }
    line += "hex(" + std::to_string(value.type) + "):";
    for (size_t i = 0; i < value.data.size(); ++i) {
        if (i != 0)
            line += ',';
        line += kHex[value.data[i] >> 4];
        line += kHex[value.data[i] & 0xF];
    }
    return line;
}

bool StartsWith(const std::string& text, size_t position, const char* prefix)
{
    return text.compare(position, std::strlen(prefix), prefix) == 0;
}

bool DecodeValue(const std::string& line, SValue& value)
{
    size_t position = 0;
    if (!Unquote(line, position, value.name) || value.name.size() > kMaxValueNameLength)
        return false;
    while (position < line.size() && IsBlank(line[position]))
        ++position;
    if (position >= line.size() || line[position] != '=')
        return false;
    ++position;
    while (position < line.size() && IsBlank(line[position]))
        ++position;
    value.data.clear();
    if (StartsWith(line, position, "dword:")) {
        position += 6;
        if (line.size() - position != 8)
            return false;
        DWORD number = 0;
        for (size_t i = position; i < line.size(); ++i) {
            const int digit = HexDigit(line[i]);
            if (digit < 0)
                return false;
            number = number * 16 + DWORD(digit);
        }
        value.type = REG_DWORD;
        value.data = {BYTE(number), BYTE(number >> 8), BYTE(number >> 16), BYTE(number >> 24)};
        return true;
    }
    if (StartsWith(line, position, "sz:")) {
        position += 3;
        std::string text;
        if (!Unquote(line, position, text) || position != line.size() || text.size() >= kMaxValueSize)
            return false;
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    if (!StartsWith(line, position, "hex("))
        return false;
    position += 4;
    const size_t close = line.find("):", position);
    if (close == std::string::npos || close == position || close - position > 10)
        return false;
    uint64_t type = 0;
    for (size_t i = position; i < close; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        type = type * 10 + uint64_t(line[i] - '0');
    }
    if (type > 0xFFFFFFFFu)
        return false;
    value.type = DWORD(type);
    position = close + 2;
    while (position < line.size()) {
        if (!value.data.empty()) {
            if (line[position] != ',')
                return false;
            ++position;
        }
        if (position + 2 > line.size())
            return false;
        const int high = HexDigit(line[position]);
        const int low = HexDigit(line[position + 1]);
        if (high < 0 || low < 0 || value.data.size() >= kMaxValueSize)
            return false;
        value.data.push_back(BYTE(high * 16 + low));
        position += 2;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading

std::string Trim(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Splits a key path into its components (empty ones dropped) and joins them
// to base; false for a component that is too long.
bool JoinPath(const std::string& base, const char* subKey, std::string& joined)
{
    joined = base;
    if (subKey == nullptr)
        return true;
    std::string component;
    for (const char* c = subKey;; ++c) {
        if (*c == '\\' || *c == '\0') {
            if (!component.empty()) {
                if (component.size() > kMaxNameLength)
                    return false;
                if (!joined.empty())
                    joined += '\\';
                joined += component;
                component.clear();
            }
            if (*c == '\0')
                return true;
        } else {
            component += *c;
        }
    }
}

SValue* FindValue(SKey& key, const std::string& name)
{
    const std::string lower = Lower(name);
    for (SValue& value : key.values) {
        if (Lower(value.name) == lower)
            return &value;
    }
    return nullptr;
}

// The key and each missing parent; path as spelled, already joined.
SKey& MakeKey(KeyMap& keys, const std::string& path)
{
    for (size_t slash = path.find('\\');; slash = path.find('\\', slash + 1)) {
        const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        SKey& key = keys[Lower(prefix)];
        if (key.path.empty())
            key.path = prefix;
        if (slash == std::string::npos)
            return key;
    }
}

void PutValue(SKey& key, const SValue& value)
{
    SValue* existing = FindValue(key, value.name);
    if (existing == nullptr)
        key.values.push_back(value);
    else
        *existing = value;
}

struct SParsed {
    KeyMap keys;
    std::vector<size_t> badLines;  // counted from 1
};

// Takes every line it can read. A hand-edited file may have CRLF endings,
// comments ('#' or ';'), blank lines and spaces around a line; a line that
// does not read is noted and skipped, and so are the values under a key line
// that does not read.
SParsed Parse(const std::string& text)
{
    SParsed parsed;
    SKey* key = nullptr;
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line[0] == '#' || line[0] == ';' || line == kHeader || line == kEnd)
            continue;
        if (line[0] == '[') {
            std::string decoded;
            std::string path;
            key = nullptr;
            if (line.back() != ']' || !DecodeKey(line.substr(1, line.size() - 2), decoded) ||
                decoded.find('\0') != std::string::npos || !JoinPath("", decoded.c_str(), path) || path.empty()) {
                parsed.badLines.push_back(number);
                continue;
            }
            key = &MakeKey(parsed.keys, path);
            continue;
        }
        SValue value;
        if (key == nullptr || !DecodeValue(line, value)) {
            parsed.badLines.push_back(number);
            continue;
        }
        PutValue(*key, value);
    }
    return parsed;
}

std::string Serialise(const KeyMap& keys)
{
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [lower, key] : keys) {
        text += "[" + EncodeKey(key.path) + "]\n";
        for (const SValue& value : key.values)
            text += EncodeValue(value) + "\n";
    }
    return text + kEnd + "\n";
}

// ---------------------------------------------------------------------------
// The file

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A link in the file's place is followed, so the file it names is the one
// read and replaced.
std::string FollowLinks(std::string path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::vector<char> target(size_t(status.st_size > 0 ? status.st_size : 255) + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || size_t(length) >= target.size())
            return path;
        const std::string text(target.data(), size_t(length));
        path = text[0] == '/' ? text : FolderOf(path) + "/" + text;
    }
    return path;  // a loop; opening it fails
}

enum class ERead { Missing, Read, Unreadable };

struct SFileText {
    ERead result = ERead::Missing;
    std::string text;
    std::string reason;  // why it is unreadable
};

SFileText ReadFileText(const std::string& path)
{
    SFileText file;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        file.result = errno == ENOENT ? ERead::Missing : ERead::Unreadable;
        file.reason = std::strerror(errno);
        return file;
    }
    file.result = ERead::Read;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(descriptor, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            file.result = ERead::Unreadable;
            file.reason = std::strerror(errno);
            break;
        }
        if (count == 0)
            break;
        file.text.append(buffer, size_t(count));
        if (file.text.size() > kMaxFileSize) {
            file.result = ERead::Unreadable;
            file.reason = "larger than 16 MiB";
            break;
        }
    }
    close(descriptor);
    if (file.result == ERead::Unreadable)
        file.text.clear();
    return file;
}

void CreateParentFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

bool WriteAll(int descriptor, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += size_t(count);
    }
    return true;
}

// The writers of one folder take turns through a lock on the folder itself:
// the file is replaced by every write, the folder stays.
class CFolderLock {
public:
    CFolderLock(const std::string& folder, bool wait)
    {
        descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            return;
        int result;
        do {
            result = flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            close(descriptor);
            descriptor = -1;
        }
    }
    ~CFolderLock()
    {
        if (descriptor >= 0)
            close(descriptor);  // releases the lock
    }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    bool Held() const { return descriptor >= 0; }
    int Descriptor() const { return descriptor; }

private:
    int descriptor = -1;
};

// Writes the text to a temporary file beside the real one and renames it
// into place; the folder is synced so the rename itself survives a crash.
bool ReplaceFile(const std::string& path, const CFolderLock& folder, const std::string& text)
{
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        Win32Log("registry: cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    const bool written = WriteAll(descriptor, text) && fsync(descriptor) == 0;
    const bool closed = close(descriptor) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        Win32Log("registry: cannot write " + path + ": " + std::strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    fsync(folder.Descriptor());
    return true;
}

// Temporaries of this file that a killed writer left ("registry.txt.Ab12Cd",
// mkstemp's six letters or digits). Only removed while no one else writes,
// since a live writer's temporary looks the same.
void RemoveStaleTemporaries(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = path.substr(path.rfind('/') + 1) + ".";
    auto isTemporary = [&](const std::string& name) {
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            return false;
        for (size_t i = prefix.size(); i < name.size(); ++i) {
            const char c = name[i];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        }
        return true;
    };
    auto find = [&] {
        std::vector<std::string> found;
        DIR* directory = opendir(folder.c_str());
        if (directory == nullptr)
            return found;
        while (const dirent* entry = readdir(directory)) {
            if (isTemporary(entry->d_name))
                found.push_back(folder + "/" + entry->d_name);
        }
        closedir(directory);
        return found;
    };
    if (find().empty())
        return;
    const CFolderLock lock(folder, false);
    if (!lock.Held())
        return;  // someone writes now; the next start looks again
    for (const std::string& temporary : find()) {
        struct stat status;
        if (lstat(temporary.c_str(), &status) == 0 && S_ISREG(status.st_mode) && unlink(temporary.c_str()) == 0)
            Win32Log("registry: removed " + temporary + ", left by a write that did not finish");
    }
}

// Copies a file with lines that do not read beside it (".damaged", then
// ".damaged.1", ...); the name of the copy, or empty.
std::string CopyAside(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 1000; ++i) {
        const std::string aside = path + ".damaged" + (i == 0 ? std::string() : "." + std::to_string(i));
        const int descriptor = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return std::string();
        }
        const bool written = WriteAll(descriptor, text) && fsync(descriptor) == 0;
        if (close(descriptor) == 0 && written)
            return aside;
        unlink(aside.c_str());
        return std::string();
    }
    return std::string();
}

std::string LineList(const std::vector<size_t>& lines)
{
    constexpr size_t kListed = 10;
    std::string list = lines.size() == 1 ? "line " : "lines ";
    for (size_t i = 0; i < lines.size() && i < kListed; ++i)
        list += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    if (lines.size() > kListed)
        list += " and " + std::to_string(lines.size() - kListed) + " more";
    return list;
}

// Under the folder lock: a file with lines that do not read is copied aside
// before anything replaces it. False when no copy could be made, so the file
// must stay as it is.
bool KeepDamagedLines(const std::string& path, const std::string& text, const SParsed& parsed)
{
    if (parsed.badLines.empty())
        return true;
    const std::string aside = CopyAside(path, text);
    if (aside.empty()) {
        Win32Log("registry: cannot read " + LineList(parsed.badLines) + " of " + path +
                 "; no copy can be set aside, so the file is left as it is");
        return false;
    }
    Win32Log("registry: cannot read " + LineList(parsed.badLines) + " of " + path +
             "; the rest is kept and the whole file is copied to " + aside);
    return true;
}

void LogUnreadable(const std::string& path, const SFileText& file)
{
    Win32Log("registry: " + path + " cannot be read (" + file.reason +
             "); the settings start from defaults and no change is written over it");
}

// ---------------------------------------------------------------------------
// Loading and writing, under the registry's mutex

void EnsureLoaded(SRegistry& registry)
{
    if (registry.loaded)
        return;
    registry.loaded = true;
    registry.keys.clear();
    const std::string named = FilePath(registry);
    if (named.empty())
        return;
    const std::string path = FollowLinks(named);
    RemoveStaleTemporaries(path);
    SFileText file = ReadFileText(path);
    if (file.result == ERead::Unreadable)
        LogUnreadable(path, file);
    if (file.result != ERead::Read)
        return;
    SParsed parsed = Parse(file.text);
    if (!parsed.badLines.empty()) {
        const CFolderLock lock(FolderOf(path), true);
        if (!lock.Held()) {
            Win32Log("registry: cannot read " + LineList(parsed.badLines) + " of " + path +
                     "; the file is left as it is");
        } else {
            // Read again under the lock: another process may have replaced it
            // meanwhile. The rewrite lets the next start read it cleanly.
            file = ReadFileText(path);
            parsed = file.result == ERead::Read ? Parse(file.text) : SParsed();
            if (!parsed.badLines.empty() && KeepDamagedLines(path, file.text, parsed))
                ReplaceFile(path, lock, Serialise(parsed.keys));
        }
    }
    registry.keys = std::move(parsed.keys);
}

// Writes this process's changes over the file as another process may have
// left it; on success the registry holds the file's new content.
bool Flush(SRegistry& registry)
{
    if (registry.changes.empty())
        return true;
    const std::string named = FilePath(registry);
    if (named.empty()) {
        Win32Log("registry: no home folder, settings are not kept");
        return false;
    }
    const std::string path = FollowLinks(named);
    CreateParentFolders(path);
    const CFolderLock lock(FolderOf(path), true);
    if (!lock.Held()) {
        Win32Log("registry: cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    const SFileText file = ReadFileText(path);
    if (file.result == ERead::Unreadable) {
        LogUnreadable(path, file);
        return false;
    }
    SParsed parsed = Parse(file.text);
    if (!KeepDamagedLines(path, file.text, parsed))
        return false;
    for (const auto& [lower, changed] : registry.changes) {
        SKey& key = MakeKey(parsed.keys, changed.path);
        for (const SValue& value : changed.values)
            PutValue(key, value);
    }
    const std::string text = Serialise(parsed.keys);
    if (text.size() > kMaxFileSize) {
        Win32Log("registry: cannot write " + path + ": the settings would pass 16 MiB");
        return false;
    }
    if (!ReplaceFile(path, lock, text))
        return false;
    registry.keys = std::move(parsed.keys);
    registry.changes.clear();
    return true;
}

// ---------------------------------------------------------------------------
// Keys

// Under the mutex: the lower-case path of an open key or HKEY_CURRENT_USER,
// with the registry loaded for whatever the caller does next.
bool BasePath(SRegistry& registry, HKEY key, std::string& path)
{
    EnsureLoaded(registry);
    if (key == HKEY_CURRENT_USER) {
        path.clear();
        return true;
    }
    SOpenKey* open = reinterpret_cast<SOpenKey*>(key);
    if (registry.open.count(open) == 0)
        return false;
    path = open->path;
    return true;
}

HKEY NewHandle(SRegistry& registry, const std::string& lowerPath)
{
    SOpenKey* open = new SOpenKey{lowerPath};
    registry.open.insert(open);
    return reinterpret_cast<HKEY>(open);
}

}  // namespace

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                               PHKEY result, LPDWORD disposition)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    std::string base;
    if (!BasePath(registry, key, base))
        return ERROR_INVALID_HANDLE;
    // The base is kept in lower case; its spelling comes from the stored key.
    if (!base.empty())
        base = registry.keys[base].path;
    std::string path;
    if (!JoinPath(base, subKey, path))
        return ERROR_INVALID_PARAMETER;
    const std::string lower = Lower(path);
    const bool exists = lower.empty() || registry.keys.count(lower) != 0;
    if (!exists) {
        // A new key is written at once, with whatever else waits.
        const KeyMap keys = registry.keys;
        const KeyMap changes = registry.changes;
        MakeKey(registry.keys, path);
        MakeKey(registry.changes, path);
        if (!Flush(registry)) {
            registry.keys = keys;
            registry.changes = changes;
            return ERROR_ACCESS_DENIED;
        }
    }
    if (disposition != nullptr)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(registry, lower);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    std::string base;
    if (!BasePath(registry, key, base))
        return ERROR_INVALID_HANDLE;
    std::string path;
    if (!JoinPath(base, subKey, path))
        return ERROR_INVALID_PARAMETER;
    const std::string lower = Lower(path);
    if (!lower.empty() && registry.keys.count(lower) == 0)
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(registry, lower);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    std::string path;
    if (!BasePath(registry, key, path))
        return ERROR_INVALID_HANDLE;
    auto found = registry.keys.find(path);
    if (found == registry.keys.end())
        return ERROR_FILE_NOT_FOUND;
    SValue* value = FindValue(found->second, valueName != nullptr ? valueName : "");
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    if (type != nullptr)
        *type = value->type;
    const DWORD size = DWORD(value->data.size());
    if (data != nullptr && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && size != 0)
        std::memcpy(data, value->data.data(), size);
    if (dataSize != nullptr)
        *dataSize = size;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if ((data == nullptr && dataSize != 0) || dataSize > kMaxValueSize || (type == REG_DWORD && dataSize != 4))
        return ERROR_INVALID_PARAMETER;
    const std::string name = valueName != nullptr ? valueName : "";
    if (name.size() > kMaxValueNameLength)
        return ERROR_INVALID_PARAMETER;
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    std::string path;
    if (!BasePath(registry, key, path))
        return ERROR_INVALID_HANDLE;
    if (path.empty())
        return ERROR_ACCESS_DENIED;  // no values on the root itself
    auto found = registry.keys.find(path);
    if (found == registry.keys.end())
        return ERROR_FILE_NOT_FOUND;
    // Kept until the key is closed, so the values of one key cost one write.
    const SValue value{name, type, std::vector<BYTE>(data, data + dataSize)};
    PutValue(found->second, value);
    PutValue(MakeKey(registry.changes, found->second.path), value);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    SOpenKey* open = reinterpret_cast<SOpenKey*>(key);
    if (registry.open.erase(open) == 0)
        return ERROR_INVALID_HANDLE;
    delete open;
    // A failed write keeps the changes for the next close.
    return Flush(registry) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

void Win32SetRegistryFile(const std::string& path)
{
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    Flush(registry);  // into the file they were made for
    registry.changes.clear();
    registry.file = path;
    registry.loaded = false;
    registry.keys.clear();
}

std::string Win32GetRegistryFile()
{
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    return FilePath(registry);
}
