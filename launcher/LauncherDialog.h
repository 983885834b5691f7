// The launcher's dialog: adapters that can run the game, resolutions of at
// least 1024 x 768, multisampling, anisotropic filtering, full screen,
// vertical sync and the highest refresh rate. OK writes the eight settings.
#pragma once

#include "platform/mfc/afxwin.h"

#include "display/dx9/DspMainDX9.h"

#include <cstdint>
#include <vector>

class CBaseText;
class CWinSetupApp;

class CWinSetupDlg : public CDialog {
public:
    enum { IDD = 102 };
    enum ControlId : int {
        IdFullScreen = 1000,
        IdResolution = 1001,
        IdMultisampling = 1002,
        IdAnisotropy = 1003,
        IdAdapter = 1004,
        IdVerticalSync = 1005,
        IdAdapterCaption = 1006,
        IdResolutionCaption = 1007,
        IdMultisamplingCaption = 1008,
        IdAnisotropyCaption = 1009,
        IdRefreshCaption = 1010,
        IdRefreshRate = 1012,
    };
    static constexpr int kIconId = 128;
    static constexpr int kPictureId = 144;

    CWinSetupDlg(CWinSetupApp& app, const CBaseText& texts);

    // Shader model 3.0 and a vertex-texture render target of four 32-bit
    // floats on the adapter.
    static bool IsAdapterSuitable(uint32_t adapter);

    const std::vector<SDspDisplayMode>& GetModes() const { return modes; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    void OnOK() override;
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnAdapterChanged();
    void OnIgnoredCommand() {}

    DECLARE_MESSAGE_MAP()

private:
    void FillResolutionList();
    void FillQualityLists();
    void ReadControls();
    std::u16string Text(uint32_t id) const;

    CWinSetupApp& app;
    const CBaseText& texts;
    CComboBox adapterList;
    CComboBox resolutionList;
    CComboBox multisamplingList;
    CComboBox anisotropyList;
    CButton fullScreenBox;
    CEdit refreshRateField;
    CButton verticalSyncBox;

    uint32_t adapterFormat = 1;
    bool fullScreen = true;
    int32_t width = 0;
    int32_t height = 0;
    int32_t multisampling = 1;
    int32_t anisotropy = 2;
    int32_t refreshRate = 100;
    bool verticalSync = true;
    int32_t adapterIndex = -1;
    std::vector<SDspDisplayMode> modes;
    bool updating = true;
    HICON icon = nullptr;
};
