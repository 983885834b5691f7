#include "platform/mfc/MfcGtk.h"

bool MfcGtkAvailable()
{
    return false;
}

void MfcGtkCreateDialog(CDialog& /*dialog*/) {}
void MfcGtkRunModal(CDialog& /*dialog*/) {}
void MfcGtkEndModal(CDialog& /*dialog*/) {}
void MfcGtkDestroyDialog(CDialog& /*dialog*/) {}
void MfcGtkSyncText(CWnd& /*control*/) {}
void MfcGtkSyncEnabled(CWnd& /*control*/) {}
void MfcGtkSyncCheck(CButton& /*control*/) {}
void MfcGtkSyncLimit(CEdit& /*control*/) {}
void MfcGtkSyncItems(CComboBox& /*control*/) {}
void MfcGtkSyncSelection(CComboBox& /*control*/) {}

int MfcGtkMessageBox(CWnd* owner, const std::u16string& text, const std::u16string& caption, UINT type)
{
    return MessageBoxW(owner != nullptr ? owner->GetSafeHwnd() : nullptr, text.c_str(), caption.c_str(), type);
}
