/*
 * Lays out the launcher's dialog as a template built in code and hands it to the MFC layer under
 * the id the dialog class uses. The compiled resources go in first, then the template, both inside
 * one guarded step that later calls skip.
 */
#include "launcher/LauncherApp.h"
#include "launcher/LauncherDialog.h"

#include <mutex>

// Written by the build from launcher/resources.
void LauncherRegisterCompiledResources();

namespace {

// Dialog 102 in dialog units, font 8 "MS Shell Dlg".
SMfcDialogTemplate DialogTemplate()
{
    using K = EMfcControlKind;
    SMfcDialogTemplate dialog;
    dialog.caption = u"Ferrowind: Rekindled";
    dialog.fontName = u"MS Shell Dlg";
    dialog.fontSize = 8;
    dialog.cx = 357;
    dialog.cy = 189;
    // Each item gives id, kind, position, size and text, then optional style and picture. The
    // layout keeps a margin of 7 units: OK ends at 260 + 90 = 350 of 357 across and at 163 + 19 =
    // 182 of 189 down. Items with id -1 can't be told apart by id.
    dialog.items = {
        {IDOK, K::DefPushButton, 260, 163, 90, 19, u"OK"},
        {IDCANCEL, K::PushButton, 165, 163, 90, 19, u"Cancel"},
        {-1, K::Picture, 7, 7, 343, 98, u"", 0, CWinSetupDlg::kPictureId},
        {CWinSetupDlg::IdAdapterCaption, K::Text, 7, 108, 223, 8, u"Available 3D Adapter"},
        {CWinSetupDlg::IdAdapter, K::DropDownList, 7, 118, 255, 97, u"", WS_DISABLED},
        {CWinSetupDlg::IdFullScreen, K::CheckBox, 266, 119, 84, 10, u"Fullscreen"},
        {CWinSetupDlg::IdVerticalSync, K::CheckBox, 266, 135, 84, 17, u"Vertical Sync", BS_MULTILINE},
        {CWinSetupDlg::IdResolutionCaption, K::Text, 8, 133, 70, 8, u"Screen resolution"},
        {CWinSetupDlg::IdResolution, K::DropDownList, 7, 143, 65, 209, u""},
        {CWinSetupDlg::IdMultisamplingCaption, K::Text, 76, 133, 85, 8, u"Multisampling"},
        {CWinSetupDlg::IdMultisampling, K::DropDownList, 74, 143, 81, 165, u""},
        {CWinSetupDlg::IdAnisotropyCaption, K::Text, 158, 133, 104, 8, u"Anisotropic Filtering"},
        {CWinSetupDlg::IdAnisotropy, K::DropDownList, 157, 143, 105, 151, u""},
        {CWinSetupDlg::IdRefreshCaption, K::Text, 7, 158, 144, 8, u"Max. Refresh rate"},
        {CWinSetupDlg::IdRefreshRate, K::Edit, 7, 168, 40, 14, u"", ES_NUMBER},
        {-1, K::Text, 50, 170, 9, 8, u"Hz"},
    };
    return dialog;
}

}  // namespace

void LauncherRegisterResources()
{
    // Concurrent callers wait until the first has finished; if it throws, the flag stays unset and
    // a later call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        LauncherRegisterCompiledResources();
        MfcRegisterDialogTemplate(CWinSetupDlg::IDD, DialogTemplate());
    });
}
