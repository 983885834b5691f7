// Per-profile variables: typed values and handles under 32-bit keys, kept in
// memory for as long as the variable manager lives.
#pragma once

#include "base/BaseReferenceable.h"
#include "network/NetReference.h"
#include "network/NetVariant.h"

#include <cstdint>
#include <map>

namespace Network {

class CProfile;

class CVariableStorage {
public:
    class CProfileData : public CBaseReferenceable {
    public:
        std::map<uint32_t, CVariant> values;
        std::map<uint32_t, uint32_t> handles;
    };

    // The profile's data, made empty on first use.
    CProfileData& GetProfileData(CProfile* profile);
    // Null when the profile has none.
    CProfileData* FindProfileData(CProfile* profile) const;
    void Clear() { entries.clear(); }

private:
    struct SEntry {
        CCountedRef<CProfile> profile;
        CCountedRef<CProfileData> data;
    };
    // By the profile's address; each entry holds the profile too.
    std::map<CProfile*, SEntry> entries;
};

class CVariableManager {
public:
    virtual void SetValue(CProfile* profile, uint32_t key, const CVariant& value) = 0;
    virtual void SetHandle(CProfile* profile, uint32_t key, uint32_t value) = 0;
    // False, `out` unchanged, when nothing was set under the key.
    virtual bool GetValue(CProfile* profile, uint32_t key, CVariant& out) = 0;
    virtual bool GetHandle(CProfile* profile, uint32_t key, uint32_t& out) = 0;
    virtual ~CVariableManager() = default;
};

// Values of every type are copied whole, strings and blocks included.
class CVariableManagerWin32 : public CVariableManager {
public:
    void SetValue(CProfile* profile, uint32_t key, const CVariant& value) override;
    void SetHandle(CProfile* profile, uint32_t key, uint32_t value) override;
    bool GetValue(CProfile* profile, uint32_t key, CVariant& out) override;
    bool GetHandle(CProfile* profile, uint32_t key, uint32_t& out) override;
    ~CVariableManagerWin32() override { storage.Clear(); }

private:
    CVariableStorage storage;
};

}  // namespace Network
