#include "network/NetLeaderboard.h"

namespace Network::Leaderboard {

CManager::~CManager()
{
    for (CDownloader* downloader : downloaders)
        downloader->ReleaseReference();
}

void CManager::ListDownloader(CDownloader* downloader)
{
    if (downloader == nullptr)
        return;
    downloader->AddReference();
    downloaders.push_back(downloader);
}

void CManager::Update(float dt)
{
    for (size_t i = 0; i < downloaders.size();) {
        CDownloader* downloader = downloaders[i];
        if (downloader->GetOwnerCount() > 0) {
            downloader->Update(dt);
            ++i;
        } else {
            downloaders.erase(downloaders.begin() + static_cast<std::ptrdiff_t>(i));
            downloader->ReleaseReference();
        }
    }
}

uint32_t CManagerWin32::CreateDownloader(float parameter, CHandle<CDownloader>& out)
{
    out.Release();
    out.Assign(new CDownloaderWin32(parameter));
    return 0;
}

}  // namespace Network::Leaderboard
