#include "network/NetStatistic.h"

#include "network/NetMain.h"
#include "network/NetProfile.h"
#include "network/NetServices.h"

namespace Network::Statistic {

bool CManagerWin32::IsPrimary(const CProfile* profile) const
{
    const CProfileManager* profiles = main.GetProfileManager();
    const CProfile* primary = profiles != nullptr ? profiles->GetPrimaryProfile() : nullptr;
    return profile != nullptr && primary != nullptr && profile->GetId() == primary->GetId();
}

bool CManagerWin32::SetStatistic(CProfile* profile, uint32_t id, const CVariant& value)
{
    if (!IsPrimary(profile))
        return false;
    values[id].Assign(value);
    return true;
}

void CManagerWin32::GetStatistic(CProfile* profile, uint32_t id, CVariant& out)
{
    if (IsPrimary(profile)) {
        const auto stored = values.find(id);
        if (stored != values.end()) {
            out.Assign(stored->second);
            return;
        }
    }
    const auto& definitions = main.GetStatisticDefinitions();
    const auto definition = definitions.find(id);
    if (definition != definitions.end())
        out.Assign(definition->second.defaultValue);
}

bool CManagerWin32::Operation2(uint32_t argument)
{
    CAchievementManager* achievements = main.GetAchievementManager();
    return achievements != nullptr && achievements->Operation2(argument);
}

}  // namespace Network::Statistic
