// Statistics of the primary profile, in memory for the life of the process;
// anything unstored reads as the default registered with the main object.
#pragma once

#include "network/NetVariant.h"

#include <cstdint>
#include <map>

namespace Network {

class CMain;
class CProfile;

namespace Statistic {

class CManager {
public:
    // False for any profile but the primary one.
    virtual bool SetStatistic(CProfile* profile, uint32_t id, const CVariant& value) = 0;
    // The stored value, else the registered default; `out` is left as it is
    // for an id that is neither.
    virtual void GetStatistic(CProfile* profile, uint32_t id, CVariant& out) = 0;
    virtual bool Operation2(uint32_t argument) = 0;
    virtual ~CManager() = default;
    // Nothing to write locally.
    virtual void Flush() = 0;
};

class CManagerWin32 : public CManager {
public:
    explicit CManagerWin32(CMain& main) : main(main) {}

    bool SetStatistic(CProfile* profile, uint32_t id, const CVariant& value) override;
    void GetStatistic(CProfile* profile, uint32_t id, CVariant& out) override;
    bool Operation2(uint32_t argument) override;
    void Flush() override {}

private:
    bool IsPrimary(const CProfile* profile) const;

    CMain& main;
    std::map<uint32_t, CVariant> values;
};

}  // namespace Statistic
}  // namespace Network
