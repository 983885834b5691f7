#include "platform/win32/Win32Resource.h"

#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct HRSRC__ {
    std::string type;
    std::string name;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

namespace {

struct SResourceTable {
    std::mutex mutex;
    std::vector<std::unique_ptr<HRSRC__>> entries;
};

SResourceTable& Table()
{
    static SResourceTable table;
    return table;
}

bool IsId(const void* value)
{
    return (reinterpret_cast<uintptr_t>(value) >> 16) == 0;
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// "#<id>" for a numeric id, else the text lower-cased.
std::string KeyOf(LPCSTR value)
{
    if (IsId(value)) {
        return "#" + std::to_string(reinterpret_cast<uintptr_t>(value));
    }
    return Lower(value);
}

std::string KeyOf(LPCWSTR value)
{
    if (IsId(value)) {
        return "#" + std::to_string(reinterpret_cast<uintptr_t>(value));
    }
    std::string text;
    for (const WCHAR* c = value; *c != 0; ++c) {
        // Resource names are ASCII; anything else can never match.
        text.push_back(*c < 0x80 ? char(*c) : '\x7f');
    }
    return Lower(text);
}

HRSRC Find(const std::string& name, const std::string& type)
{
    SResourceTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (const auto& entry : table.entries) {
        if (entry->type == type && entry->name == name) {
            return entry.get();
        }
    }
    return nullptr;
}

}  // namespace

void Win32RegisterResource(const char* type, const char* name, const uint8_t* data, uint32_t size)
{
    SResourceTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const std::string typeKey = Lower(type);
    const std::string nameKey = Lower(name);
    for (const auto& entry : table.entries) {
        if (entry->type == typeKey && entry->name == nameKey) {
            entry->data = data;
            entry->size = size;
            return;
        }
    }
    auto entry = std::make_unique<HRSRC__>();
    entry->type = typeKey;
    entry->name = nameKey;
    entry->data = data;
    entry->size = size;
    table.entries.push_back(std::move(entry));
}

HRSRC WINAPI FindResourceA(HMODULE /*module*/, LPCSTR name, LPCSTR type)
{
    if (name == nullptr || type == nullptr) {
        return nullptr;
    }
    return Find(KeyOf(name), KeyOf(type));
}

HRSRC WINAPI FindResourceW(HMODULE /*module*/, LPCWSTR name, LPCWSTR type)
{
    if (name == nullptr || type == nullptr) {
        return nullptr;
    }
    return Find(KeyOf(name), KeyOf(type));
}

HGLOBAL WINAPI LoadResource(HMODULE /*module*/, HRSRC resource)
{
    if (resource == nullptr) {
        return nullptr;
    }
    return const_cast<uint8_t*>(resource->data);
}

DWORD WINAPI SizeofResource(HMODULE /*module*/, HRSRC resource)
{
    return resource != nullptr ? resource->size : 0;
}

LPVOID WINAPI LockResource(HGLOBAL data)
{
    return data;
}
