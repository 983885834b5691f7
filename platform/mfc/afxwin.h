// The dialog framework subset the launcher is written against: the
// application object with its registry profile, modal dialogs built from a
// dialog template, and the drop-down list, check box, push button, text and
// edit controls. Windows are objects of this layer; on a display they are
// shown as GTK 3 widgets, headless (no display, or tests) the same objects
// run without any widget and a test drives them.
#pragma once

#include "platform/win32/Win32MessageBox.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Types.h"
#include "platform/win32/Win32Window.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Notification codes carried in the high word of WM_COMMAND's wParam.
constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT EN_CHANGE = 0x0300;

constexpr int CB_ERR = -1;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_QUERYDRAGICON = 0x0037;

constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// Control styles the templates use.
constexpr DWORD BS_MULTILINE = 0x00002000u;
constexpr DWORD ES_NUMBER = 0x2000u;

enum class EMfcControlKind : uint8_t { PushButton, DefPushButton, Text, Picture, DropDownList, CheckBox, Edit };

// One control of a dialog template; place and size in dialog units.
struct SMfcDialogItem {
    int id;
    EMfcControlKind kind;
    int x;
    int y;
    int cx;
    int cy;
    std::u16string text;
    DWORD style = 0;
    // For a picture: the bitmap resource it shows.
    int imageId = 0;
};

struct SMfcDialogTemplate {
    std::u16string caption;
    std::u16string fontName;
    int fontSize = 8;
    int cx = 0;
    int cy = 0;
    std::vector<SMfcDialogItem> items;
};

// The program's dialog templates, by resource id (copied).
void MfcRegisterDialogTemplate(UINT id, const SMfcDialogTemplate& dialogTemplate);
const SMfcDialogTemplate* MfcFindDialogTemplate(UINT id);

class CWnd;
class CDialog;

// Runs in place of the user while a dialog is modal: it gets the dialog
// after its initialisation and acts on it (clicks, selections, text).
// Headless, a dialog the driver leaves open ends as if closed (IDCANCEL), and
// without a driver it ends at once. On a display the driver runs once inside
// the modal loop, after the window is shown, and the loop goes on until the
// dialog ends.
using MfcHeadlessDriver = std::function<void(CDialog& dialog)>;
void MfcSetHeadlessDriver(MfcHeadlessDriver driver);
// Headless forces the widget-free mode even on a display; otherwise the
// layer shows GTK widgets when a display can be opened.
void MfcSetHeadless(bool headless);
bool MfcIsHeadless();

class CObject {
public:
    virtual ~CObject() = default;
};

class CCmdTarget;
using AFX_PMSG = void (CCmdTarget::*)();

struct AFX_MSGMAP_ENTRY {
    UINT message;
    UINT code;
    UINT id;
    UINT lastId;
    AFX_PMSG handler;
    HCURSOR (CCmdTarget::*iconHandler)() = nullptr;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*baseMap)();
    const AFX_MSGMAP_ENTRY* entries;
};

class CCmdTarget : public CObject {
public:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
};

#define DECLARE_MESSAGE_MAP()                        \
protected:                                           \
    static const AFX_MSGMAP* GetThisMessageMap();    \
    const AFX_MSGMAP* GetMessageMap() const override \
    {                                                \
        return GetThisMessageMap();                  \
    }

#define BEGIN_MESSAGE_MAP(theClass, baseClass)            \
    const AFX_MSGMAP* theClass::GetThisMessageMap()       \
    {                                                     \
        using ThisClass = theClass;                       \
        using TheBaseClass = baseClass;                   \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                          \
    {0, 0, 0, 0, nullptr, nullptr}                                                 \
    }                                                                              \
    ;                                                                              \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
    return &map;                                                                   \
    }

#define ON_COMMAND_CODE(code, id, handler) \
    {WM_COMMAND, UINT(code), UINT(id), UINT(id), static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(handler))},
#define ON_BN_CLICKED(id, handler) ON_COMMAND_CODE(BN_CLICKED, id, handler)
#define ON_CBN_SELCHANGE(id, handler) ON_COMMAND_CODE(CBN_SELCHANGE, id, handler)
#define ON_EN_CHANGE(id, handler) ON_COMMAND_CODE(EN_CHANGE, id, handler)
// Every notification of the ids first to last.
#define ON_COMMAND_RANGE_ANY(first, last, handler) \
    {WM_COMMAND, 0xFFFFu, UINT(first), UINT(last), static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(handler))},
#define ON_WM_PAINT() \
    {WM_PAINT, 0, 0, 0, static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(&ThisClass::OnPaint))},
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, 0, nullptr,    \
     static_cast<HCURSOR (CCmdTarget::*)()>(static_cast<HCURSOR (ThisClass::*)()>(&ThisClass::OnQueryDragIcon))},

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
};

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    int GetDlgCtrlID() const { return id; }
    EMfcControlKind GetKind() const { return kind; }
    DWORD GetStyle() const { return style; }
    // Place and size in dialog units as the template gives them.
    RECT GetTemplateRect() const { return RECT{x, y, x + cx, y + cy}; }

    void SetWindowTextW(LPCWSTR text);
    void SetWindowText(const std::u16string& text) { SetWindowTextW(text.c_str()); }
    // Copies at most count - 1 units and a terminator; answers the units copied.
    int GetWindowTextW(LPWSTR buffer, int count) const;
    const std::u16string& GetText() const { return text; }
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const { return enabled ? TRUE : FALSE; }
    // Minimised: GDK's iconified state on a display, headless the state a
    // test set.
    BOOL IsIconic() const;
    void SetIconicState(bool iconic) { iconicState = iconic; }
    // The client area in pixels: the widget's size on a display, headless
    // the template's size at the default dialog units.
    void GetClientRect(LPRECT rect) const;
    // Only WM_ICONERASEBKGND is known; the window manager keeps the icon's
    // ground, so it answers 0.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const { return big ? bigIcon : smallIcon; }
    int MessageBoxW(LPCWSTR text, LPCWSTR caption, UINT type);
    virtual BOOL DestroyWindow();

    // The widget behind the control on a display, null headless.
    void* GetWidget() const { return widget; }

    HWND m_hWnd = nullptr;

protected:
    friend class CDialog;
    friend void DDX_Control(CDataExchange* exchange, int id, CWnd& control);
    friend struct SMfcGtkDialog;

    // Takes the template's attributes (id, kind, style, place, text).
    void Attach(const SMfcDialogItem& item, CWnd* parentWindow);
    virtual void OnTextSet() {}

    int id = 0;
    EMfcControlKind kind = EMfcControlKind::Text;
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int imageId = 0;
    std::u16string text;
    bool enabled = true;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    bool iconicState = false;
    CWnd* parent = nullptr;
    void* widget = nullptr;
};

class CButton : public CWnd {
public:
    void SetCheck(int check);
    int GetCheck() const { return check; }
    // Headless: what a click does (a check box toggles, then the dialog
    // hears BN_CLICKED).
    void Click();

protected:
    friend struct SMfcGtkDialog;
    int check = BST_UNCHECKED;
};

class CStatic : public CWnd {};

class CEdit : public CWnd {
public:
    // At most this many units can be typed (0: the default of 30000).
    void SetLimitText(UINT limit);
    UINT GetLimitText() const { return limit; }
    // Headless: typing, with the control's rules (digits only under
    // ES_NUMBER, the limit) applied as a user meets them.
    void Type(const std::u16string& typed);

protected:
    UINT limit = 30000;
};

class CComboBox : public CWnd {
public:
    // Answers the new item's index.
    int AddString(LPCWSTR text);
    int GetCount() const { return int(items.size()); }
    // CB_ERR for an index out of range.
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // CB_ERR when nothing is selected.
    int GetCurSel() const { return selection; }
    // -1 clears the selection; CB_ERR for an index out of range.
    int SetCurSel(int index);
    void ResetContent();
    std::u16string GetItemText(int index) const;
    // Headless: the user picks an item; the dialog hears CBN_SELCHANGE.
    void Choose(int index);

protected:
    friend struct SMfcGtkDialog;
    struct SItem {
        std::u16string text;
        DWORD_PTR data = 0;
    };
    std::vector<SItem> items;
    int selection = CB_ERR;
};

// Drawing in a window's paint handler. The window manager shows a
// minimised window's icon itself, so drawn icons are recorded (for tests)
// rather than painted.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window) : window(window) {}
    HDC GetSafeHdc() const { return reinterpret_cast<HDC>(window); }
    BOOL DrawIcon(int x, int y, HICON icon);

private:
    CWnd* window;
};

struct SMfcDrawnIcon {
    const CWnd* window;
    int x;
    int y;
    HICON icon;
};
const std::vector<SMfcDrawnIcon>& MfcDrawnIcons();
void MfcClearDrawnIcons();

// Binds the member object to the template's control of that id.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parentWindow = nullptr);
    ~CDialog() override;

    // Creates the controls from the template, initialises and runs the
    // dialog; IDOK or IDCANCEL as the dialog ended, -1 when the template is
    // missing.
    virtual INT_PTR DoModal();
    void EndDialog(int result);
    BOOL DestroyWindow() override;
    bool IsEnded() const { return ended; }

    CWnd* GetDlgItem(int id) const;
    void SetDlgItemTextW(int id, LPCWSTR text);
    // Runs the message map for a WM_COMMAND (id, notification code); true
    // when a handler took it.
    bool SendCommand(int id, UINT code);
    // Closing the window (title-bar button or Escape): ends as Cancel.
    void Close() { OnCancel(); }
    // Paint request; the handler in the message map runs when there is one.
    void SendPaint();
    HCURSOR SendQueryDragIcon();
    const SMfcDialogTemplate* GetTemplate() const { return dialogTemplate; }

protected:
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* exchange);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void OnPaint() {}

    DECLARE_MESSAGE_MAP()

private:
    friend void DDX_Control(CDataExchange* exchange, int id, CWnd& control);
    friend struct SMfcGtkDialog;

    void CreateControls();
    const AFX_MSGMAP_ENTRY* FindEntry(UINT message, UINT code, UINT id) const;

    UINT templateId;
    const SMfcDialogTemplate* dialogTemplate = nullptr;
    // Controls the template makes; a member bound by DDX_Control replaces
    // its default one.
    std::vector<std::unique_ptr<CWnd>> ownedControls;
    std::vector<CWnd*> controls;
    int result = IDCANCEL;
    bool ended = false;
};

class CWinThread : public CCmdTarget {
public:
    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    virtual int ExitInstance() { return 0; }
    CWnd* m_pMainWnd = nullptr;
};

class CWinApp : public CWinThread {
public:
    // Without a name the program's file name without extension is taken.
    explicit CWinApp(LPCWSTR appName = nullptr);
    ~CWinApp() override;

    BOOL InitInstance() override { return TRUE; }
    // The profile then lives under "Software\" + key + "\" + profile name.
    void SetRegistryKey(LPCWSTR key);
    // A REG_DWORD value of the section; the default for anything else.
    UINT GetProfileInt(LPCWSTR section, LPCWSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
    // The program's icon resource of that id (type "ICON"); null when the
    // program carries none.
    HICON LoadIcon(UINT id) const;

    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszProfileName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;

private:
    std::string SectionPath(LPCWSTR section) const;

    std::u16string appName;
    std::u16string profileName;
    std::u16string registryKey;
};

CWinApp* AfxGetApp();
// The program entry: InitInstance, then Run while it answered TRUE; answers
// the exit code.
int AfxWinMain();
