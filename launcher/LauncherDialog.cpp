/*
 * Lets the user choose display adapter, resolution and quality, starting from the values in the
 * application's profile and writing them back on OK. OnInitDialog loads the values, lists the
 * suitable adapters and then fills the other lists; a change of adapter refills only the
 * resolutions. List items carry their value as item data, so reading a choice does not depend on
 * its row. ReadControls copies the choices into the members, and OnOK stores those before it
 * closes the dialog.
 */
#include "launcher/LauncherDialog.h"

#include "launcher/LauncherApp.h"

#include "base/BaseFormat.h"
#include "base/BaseText.h"
#include "base/BaseUtf.h"
#include "display/DspEngine.h"
#include "platform/d3d9/d3d9.h"

#include <limits>

namespace {

// Limits the typed text and sizes the buffer that reads it, which has one more character for the
// terminator.
constexpr size_t kRefreshRateDigits = 15;

// A decimal integer with an optional sign after leading blanks, digits up to
// the first other character; false when there is none or it overflows.
bool ParseDecimal(const std::u16string& text, int32_t& value)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
        negative = text[at] == u'-';
        ++at;
    }
    // 64 bits hold the one digit too many that the range check below must see: 2147483648 is
    // reached without overflow and then refused.
    int64_t number = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, ++digits) {
        number = number * 10 + (text[at] - u'0');
        if (number > std::numeric_limits<int32_t>::max()) {
            return false;
        }
    }
    if (digits == 0) {
        return false;
    }
    // The result is written only on success, so the caller's value survives a refused text.
    // "+75Hz" gives 75.
    value = int32_t(negative ? -number : number);
    return true;
}

}  // namespace

// The resolution and quality lists have no change handler here; their selection is read only by
// ReadControls.
BEGIN_MESSAGE_MAP(CWinSetupDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDOK, &CWinSetupDlg::OnOK)
ON_CBN_SELCHANGE(CWinSetupDlg::IdAdapter, &CWinSetupDlg::OnAdapterChanged)
ON_COMMAND_RANGE_ANY(1011, 1014, &CWinSetupDlg::OnIgnoredCommand)
END_MESSAGE_MAP()

CWinSetupDlg::CWinSetupDlg(CWinSetupApp& application, const CBaseText& textTable)
    : CDialog(IDD, nullptr), app(application), texts(textTable)
{
    icon = application.LoadIcon(kIconId);
}

std::u16string CWinSetupDlg::Text(uint32_t id) const
{
    return texts.GetText(id);
}

void CWinSetupDlg::DoDataExchange(CDataExchange* exchange)
{
    // The base class's OnInitDialog triggers this exchange, which ties the members to their
    // controls. They cannot be used before that call.
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IdAdapter, adapterList);
    DDX_Control(exchange, IdResolution, resolutionList);
    DDX_Control(exchange, IdMultisampling, multisamplingList);
    DDX_Control(exchange, IdAnisotropy, anisotropyList);
    DDX_Control(exchange, IdFullScreen, fullScreenBox);
    DDX_Control(exchange, IdRefreshRate, refreshRateField);
    DDX_Control(exchange, IdVerticalSync, verticalSyncBox);
}

// An adapter qualifies only with a hardware device, shader model 3 for vertex and pixel shaders,
// and a four-channel 32-bit float texture that can be both rendered to and sampled in a vertex
// shader. Without a Direct3D object none qualifies.
bool CWinSetupDlg::IsAdapterSuitable(uint32_t adapter)
{
    CDspMainDX9* display = DspEngine().displayDX9;
    IDirect3D9* d3d = display != nullptr ? display->GetDirect3D() : nullptr;
    if (d3d == nullptr) {
        return false;
    }
    D3DCAPS9 caps{};
    if (FAILED(d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps))) {
        return false;
    }
    // The low word holds major and minor version: 0xFFFE0300 becomes 0x0300 and passes, 0xFFFE0200
    // becomes 0x0200 and is refused.
    if ((caps.VertexShaderVersion & 0xFFFFu) < 0x0300u || (caps.PixelShaderVersion & 0xFFFFu) < 0x0300u) {
        return false;
    }
    return SUCCEEDED(d3d->CheckDeviceFormat(adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                            D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE,
                                            D3DFMT_A32B32G32R32F));
}

BOOL CWinSetupDlg::OnInitDialog()
{
    // Keeps OnAdapterChanged from refilling the resolutions while the lists are still being set
    // up.
    updating = true;
    CDialog::OnInitDialog();
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);

    adapterIndex = app.GetProfileValue("adapter", 0);
    // Without a stored size, the size of the primary screen is used.
    width = app.GetProfileValue("resolution_w", GetSystemMetrics(SM_CXSCREEN));
    height = app.GetProfileValue("resolution_h", GetSystemMetrics(SM_CYSCREEN));
    fullScreen = app.GetProfileValue("fullscreen", 1) == 1;
    verticalSync = app.GetProfileValue("vsynch", 1) == 1;
    anisotropy = app.GetProfileValue("anisotropy", 2);
    multisampling = app.GetProfileValue("multisampling", 1);
    refreshRate = app.GetProfileValue("refreshrate", 100);
    adapterFormat = 1;

    fullScreenBox.SetCheck(fullScreen ? BST_CHECKED : BST_UNCHECKED);
    verticalSyncBox.SetCheck(verticalSync ? BST_CHECKED : BST_UNCHECKED);
    refreshRateField.SetLimitText(UINT(kRefreshRateDigits));
    refreshRateField.SetWindowText(BaseFormat(std::u16string_view(u"%d"), refreshRate));

    CDspMain* display = DspEngine().display;
    // A count of zero without a display also keeps the loop from using the null pointer.
    const uint32_t adapterCount = display != nullptr ? display->GetAdapterCount() : 0;
    int selection = CB_ERR;
    for (uint32_t adapter = 0; adapter < adapterCount; ++adapter) {
        if (!IsAdapterSuitable(adapter)) {
            continue;
        }
        const std::u16string name = BaseUtf8ToUtf16(display->GetAdapterName(adapter));
        const int item = adapterList.AddString(name.c_str());
        // Skipped adapters make row and adapter number differ: if adapter 1 is unsuitable, adapter
        // 2 is added second, so the number is kept with the item.
        adapterList.SetItemData(item, DWORD_PTR(adapter));
        // The first suitable adapter is the fallback; the stored one replaces it if it is listed.
        if (selection == CB_ERR || int32_t(adapter) == adapterIndex) {
            selection = item;
        }
    }
    adapterList.SetCurSel(selection);

    // This must precede the read below, which needs a selected item. The profile stays as it was.
    if (adapterList.GetCount() == 0) {
        const std::u16string message = Text(8);
        const std::u16string caption = Text(14);
        MessageBoxW(message.c_str(), caption.c_str(), MB_ICONWARNING);
        DestroyWindow();
        return FALSE;
    }

    // The stored adapter may be gone or unsuitable, so the index is taken from the selected row
    // before the resolutions are read for it.
    adapterIndex = int32_t(adapterList.GetItemData(adapterList.GetCurSel()));
    FillResolutionList();
    FillQualityLists();
    updating = false;
    return TRUE;
}

// The mode array and the list are rebuilt together because each item holds a position in the
// array. Selection goes by the width and height members, which a mere click in the list does not
// change, so after a change of adapter the last loaded size is looked for again.
void CWinSetupDlg::FillResolutionList()
{
    modes.clear();
    resolutionList.ResetContent();
    if (CDspMainDX9* display = DspEngine().displayDX9) {
        modes = display->GetDisplayModes(uint32_t(adapterIndex), adapterFormat, true);
    }
    int selection = CB_ERR;
    for (size_t position = 0; position < modes.size(); ++position) {
        const SDspDisplayMode& mode = modes[position];
        // 1024 x 768 is the smallest size listed; 1280 x 720 is left out for its height.
        if (mode.width <= 1023 || mode.height <= 767) {
            continue;
        }
        const std::u16string label = BaseFormat(std::u16string_view(u"%d x %d"), mode.width, mode.height);
        const int item = resolutionList.AddString(label.c_str());
        resolutionList.SetItemData(item, DWORD_PTR(position));
        // The first listed mode is the fallback. Each match overwrites the selection, so among
        // modes of equal size the last one is selected.
        if (selection == CB_ERR || (int64_t(mode.width) == width && int64_t(mode.height) == height)) {
            selection = item;
        }
    }
    resolutionList.SetCurSel(selection);
}

void CWinSetupDlg::FillQualityLists()
{
    static constexpr struct {
        int control;
        uint32_t text;
    } kCaptions[] = {{IdAdapterCaption, 0},  {IdResolutionCaption, 1}, {IdMultisamplingCaption, 2},
                     {IdAnisotropyCaption, 3}, {IdFullScreen, 4},       {IdVerticalSync, 5},
                     {IDOK, 6},                {IDCANCEL, 7},           {IdRefreshCaption, 18}};
    for (const auto& caption : kCaptions) {
        SetDlgItemTextW(caption.control, Text(caption.text).c_str());
    }

    anisotropyList.ResetContent();
    int selection = CB_ERR;
    for (int n = 0; n <= 4; ++n) {
        // Gives 1, 2, 4, 8 and 16. The factor itself is stored, so a stored 3 matches nothing and
        // leaves the first entry selected.
        const int value = 1 << n;
        std::u16string label = BaseFormat(std::u16string_view(u"x %d "), value);
        if (value == 1) {
            label += Text(10);
        } else if (value == 4) {
            label += Text(12);
        } else if (value == 16) {
            label += Text(11);
        }
        const int item = anisotropyList.AddString(label.c_str());
        anisotropyList.SetItemData(item, DWORD_PTR(value));
        if (selection == CB_ERR || value == anisotropy) {
            selection = item;
        }
    }
    anisotropyList.SetCurSel(selection);

    multisamplingList.ResetContent();
    const std::u16string samples = Text(13);
    // The first format comes from the table: it goes through the formatter
    // that never reads an argument that was not given.
    const std::u16string labels[3] = {BaseFormat(std::u16string_view(Text(9)), samples),
                                      BaseFormat(std::u16string_view(u"2x2 %s"), samples),
                                      BaseFormat(std::u16string_view(u"4x4 %s"), samples)};
    // Still holds the anisotropy row; without the reset an unmatched stored value would select
    // that row here instead of the first.
    selection = CB_ERR;
    for (int data = 0; data < 3; ++data) {
        const int item = multisamplingList.AddString(labels[data].c_str());
        // The row number is what gets stored, not a sample count: 1 means 2x2 and 2 means 4x4.
        multisamplingList.SetItemData(item, DWORD_PTR(data));
        if (selection == CB_ERR || data == multisampling) {
            selection = item;
        }
    }
    multisamplingList.SetCurSel(selection);
}

void CWinSetupDlg::OnAdapterChanged()
{
    if (updating) {
        return;
    }
    const int selection = adapterList.GetCurSel();
    if (selection == CB_ERR) {
        return;
    }
    adapterIndex = int32_t(adapterList.GetItemData(selection));
    FillResolutionList();
}

// Each list without a selection leaves its member at the earlier value, so OnOK can write all
// members without checking them.
void CWinSetupDlg::ReadControls()
{
    if (const int item = adapterList.GetCurSel(); item != CB_ERR) {
        adapterIndex = int32_t(adapterList.GetItemData(item));
    }
    fullScreen = fullScreenBox.GetCheck() == BST_CHECKED;
    verticalSync = verticalSyncBox.GetCheck() == BST_CHECKED;
    // No resolution listed: the stored size stays.
    if (const int item = resolutionList.GetCurSel(); item != CB_ERR) {
        const DWORD_PTR position = resolutionList.GetItemData(item);
        // Guards the array access; a position outside it leaves the size unchanged.
        if (position < modes.size()) {
            width = int32_t(modes[position].width);
            height = int32_t(modes[position].height);
        }
    }
    if (const int item = multisamplingList.GetCurSel(); item != CB_ERR) {
        multisampling = int32_t(multisamplingList.GetItemData(item));
    }
    if (const int item = anisotropyList.GetCurSel(); item != CB_ERR) {
        anisotropy = int32_t(anisotropyList.GetItemData(item));
    }
    char16_t buffer[kRefreshRateDigits + 1] = {};
    refreshRateField.GetWindowTextW(buffer, int(kRefreshRateDigits + 1));
    int32_t rate = 0;
    // Empty text, "abc", "0" and "-5" all keep the earlier rate, while "144" replaces it.
    if (ParseDecimal(buffer, rate) && rate > 0) {
        refreshRate = rate;
    }
}

void CWinSetupDlg::OnOK()
{
    // The controls must be read first, since the writes below take the members.
    ReadControls();
    app.WriteProfileValue("adapter", adapterIndex);
    app.WriteProfileValue("resolution_w", width);
    app.WriteProfileValue("resolution_h", height);
    // Written as 1 or 0 because loading counts only 1 as on.
    app.WriteProfileValue("fullscreen", fullScreen ? 1 : 0);
    app.WriteProfileValue("vsynch", verticalSync ? 1 : 0);
    app.WriteProfileValue("anisotropy", anisotropy);
    app.WriteProfileValue("multisampling", multisampling);
    app.WriteProfileValue("refreshrate", refreshRate);
    // DoModal returns IDOK, on which the application starts the game, so the profile has to be
    // written by now.
    EndDialog(IDOK);
}

void CWinSetupDlg::OnPaint()
{
    // The base class does its own painting, so this path returns before a paint DC is created.
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    // Minimised: the icon centred in the client area over its erased ground.
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    // Adding 1 rounds an odd remainder up: a client width of 37 with a 32-pixel icon gives x = 3.
    const int x = (rect.right - rect.left - iconWidth + 1) / 2;
    const int y = (rect.bottom - rect.top - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, icon);
}

HCURSOR CWinSetupDlg::OnQueryDragIcon()
{
    // Win32 lets an icon handle serve as a cursor handle, so no conversion is needed.
    return icon;
}
