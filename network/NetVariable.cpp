#include "network/NetVariable.h"

#include "network/NetProfile.h"

namespace Network {

CVariableStorage::CProfileData& CVariableStorage::GetProfileData(CProfile* profile)
{
    auto found = entries.find(profile);
    if (found == entries.end()) {
        SEntry entry{CCountedRef<CProfile>(profile), CCountedRef<CProfileData>(new CProfileData)};
        found = entries.emplace(profile, std::move(entry)).first;
    }
    return *found->second.data;
}

CVariableStorage::CProfileData* CVariableStorage::FindProfileData(CProfile* profile) const
{
    const auto found = entries.find(profile);
    return found == entries.end() ? nullptr : found->second.data.Get();
}

void CVariableManagerWin32::SetValue(CProfile* profile, uint32_t key, const CVariant& value)
{
    storage.GetProfileData(profile).values[key].Assign(value);
}

void CVariableManagerWin32::SetHandle(CProfile* profile, uint32_t key, uint32_t value)
{
    storage.GetProfileData(profile).handles[key] = value;
}

bool CVariableManagerWin32::GetValue(CProfile* profile, uint32_t key, CVariant& out)
{
    const CVariableStorage::CProfileData* data = storage.FindProfileData(profile);
    if (data == nullptr)
        return false;
    const auto found = data->values.find(key);
    if (found == data->values.end())
        return false;
    out.Assign(found->second);
    return true;
}

bool CVariableManagerWin32::GetHandle(CProfile* profile, uint32_t key, uint32_t& out)
{
    const CVariableStorage::CProfileData* data = storage.FindProfileData(profile);
    if (data == nullptr)
        return false;
    const auto found = data->handles.find(key);
    if (found == data->handles.end())
        return false;
    out = found->second;
    return true;
}

}  // namespace Network
