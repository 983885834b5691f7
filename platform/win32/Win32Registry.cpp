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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file, one line each:
//   Dunmarch registry 1
//   [Software\Tovarin\Product\display]        a key, '%', ']' and control bytes as %XX
//   "adapter"=dword:00000000                  REG_DWORD of 4 bytes
//   "title"=sz:"text"                         REG_SZ ending in its one NUL
//   "blob"=hex(3):01,02,ff                    any other value: type, then bytes
//   end
// Names and texts are quoted with \\, \" and \xNN escapes. A file without
// the last line was cut short and counts as damaged.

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

struct SRegistry {
    std::mutex mutex;
    bool loaded = false;
    std::string file;  // chosen by a test; empty for the per-user file
    KeyMap keys;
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
    if (position >= line.size() || line[position] != '=')
        return false;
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
        if (!Unquote(line, position, text) || position != line.size())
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
// The file

enum class ERead { Missing, Read, Damaged };

ERead ReadFileText(const std::string& path, std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return errno == ENOENT ? ERead::Missing : ERead::Damaged;
    text.clear();
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, count);
        if (text.size() > kMaxFileSize) {
            std::fclose(file);
            return ERead::Damaged;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? ERead::Damaged : ERead::Read;
}

bool Parse(const std::string& text, KeyMap& keys)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return false;  // every line ends, the last one too
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kEnd)
        return false;
    SKey* key = nullptr;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty())
            continue;
        if (line.front() == '[') {
            std::string path;
            if (line.back() != ']' || !DecodeKey(line.substr(1, line.size() - 2), path))
                return false;
            const std::string lower = Lower(path);
            if (keys.count(lower) != 0)
                return false;
            key = &keys[lower];
            key->path = path;
            continue;
        }
        SValue value;
        if (key == nullptr || !DecodeValue(line, value))
            return false;
        for (const SValue& other : key->values) {
            if (Lower(other.name) == Lower(value.name))
                return false;
        }
        key->values.push_back(std::move(value));
    }
    return true;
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

// Writes the whole registry to a temporary file beside the real one and
// renames it into place.
bool Save(const SRegistry& registry)
{
    const std::string path = FilePath(registry);
    if (path.empty()) {
        Win32Log("registry: no home folder, settings are not kept");
        return false;
    }
    CreateParentFolders(path);
    std::string temporary = path + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        Win32Log("registry: cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    const bool written = WriteAll(descriptor, Serialise(registry.keys)) && fsync(descriptor) == 0;
    const bool closed = close(descriptor) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        Win32Log("registry: cannot write " + path + ": " + std::strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

void SetAside(const std::string& path)
{
    std::string aside = path + ".damaged";
    struct stat status;
    for (int i = 1; i < 1000 && stat(aside.c_str(), &status) == 0; ++i)
        aside = path + ".damaged." + std::to_string(i);
    if (std::rename(path.c_str(), aside.c_str()) == 0)
        Win32Log("registry: " + path + " is damaged; set aside as " + aside + ", starting empty");
    else
        Win32Log("registry: " + path + " is damaged and cannot be set aside; starting empty");
}

// Under the lock.
void EnsureLoaded(SRegistry& registry)
{
    if (registry.loaded)
        return;
    registry.loaded = true;
    registry.keys.clear();
    const std::string path = FilePath(registry);
    if (path.empty())
        return;
    std::string text;
    const ERead result = ReadFileText(path, text);
    if (result == ERead::Missing)
        return;
    KeyMap keys;
    if (result == ERead::Read && Parse(text, keys)) {
        registry.keys = std::move(keys);
        return;
    }
    SetAside(path);
}

// ---------------------------------------------------------------------------
// Keys

// Under the lock: the lower-case path of an open key or HKEY_CURRENT_USER,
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

// Splits a sub-key into its components and joins them to base (both as
// spelled); false for a component that is too long.
bool JoinPath(const std::string& base, LPCSTR subKey, std::string& joined)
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

HKEY NewHandle(SRegistry& registry, const std::string& lowerPath)
{
    SOpenKey* open = new SOpenKey{lowerPath};
    registry.open.insert(open);
    return reinterpret_cast<HKEY>(open);
}

SValue* FindValue(SKey& key, LPCSTR name)
{
    const std::string lower = Lower(name != nullptr ? name : "");
    for (SValue& value : key.values) {
        if (Lower(value.name) == lower)
            return &value;
    }
    return nullptr;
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
        // The key and each missing parent.
        const KeyMap before = registry.keys;
        for (size_t slash = path.find('\\'); ; slash = path.find('\\', slash + 1)) {
            const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
            SKey& created = registry.keys[Lower(prefix)];
            if (created.path.empty())
                created.path = prefix;
            if (slash == std::string::npos)
                break;
        }
        if (!Save(registry)) {
            registry.keys = before;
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
    SValue* value = FindValue(found->second, valueName);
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
    const std::vector<SValue> before = found->second.values;
    SValue* value = FindValue(found->second, name.c_str());
    if (value == nullptr) {
        found->second.values.push_back(SValue{name, type, {}});
        value = &found->second.values.back();
    }
    value->type = type;
    value->data.assign(data, data + dataSize);
    if (!Save(registry)) {
        found->second.values = before;
        return ERROR_ACCESS_DENIED;
    }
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
    return ERROR_SUCCESS;
}

void Win32SetRegistryFile(const std::string& path)
{
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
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
