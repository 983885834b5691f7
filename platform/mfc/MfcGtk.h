// The layer's GTK 3 side: widgets for a dialog's controls and the modal loop.
// Every call is inert for a window without widgets (headless).
#pragma once

#include "platform/mfc/afxwin.h"

// The driver a test installed (runs once the window shows).
MfcHeadlessDriver MfcGetDriver();
// Whether a display can be opened (GTK initialised once, on first ask).
bool MfcGtkAvailable();
void MfcGtkCreateDialog(CDialog& dialog);
void MfcGtkRunModal(CDialog& dialog);
void MfcGtkEndModal(CDialog& dialog);
void MfcGtkDestroyDialog(CDialog& dialog);
void MfcGtkSyncText(CWnd& control);
void MfcGtkSyncEnabled(CWnd& control);
void MfcGtkSyncCheck(CButton& control);
void MfcGtkSyncLimit(CEdit& control);
void MfcGtkSyncItems(CComboBox& control);
void MfcGtkSyncSelection(CComboBox& control);
// A message box over the window: GTK's on a display, else the Win32 layer's
// (which records it headless).
int MfcGtkMessageBox(CWnd* owner, const std::u16string& text, const std::u16string& caption, UINT type);
// GDK's iconified state of the dialog's window; false without one.
bool MfcGtkIsIconified(const CWnd& window);
// The allocated size of the window's widget; false without one.
bool MfcGtkClientSize(const CWnd& window, int& width, int& height);
