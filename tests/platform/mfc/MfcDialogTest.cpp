/*
 * Runs dialogs in headless mode, with a callback in place of the user, and checks their controls,
 * message routing and end codes; further tests use combo boxes, edit fields and application
 * profiles without a dialog. The fixture registers one template, and a dialog test hands its
 * callback to MfcSetHeadlessDriver before DoModal, which calls it once the dialog is initialised.
 * CTestDialog binds its members to the template's controls, and its message handlers append a word
 * to calls, so comparing that one vector shows both which handlers ran and in what order.
 */
#include <gtest/gtest.h>

#include "platform/mfc/afxwin.h"

#include "platform/win32/Win32MessageBox.h"
#include "platform/win32/Win32Registry.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Shared by SetUp and CTestDialog's constructor. The missing template test relies on the next
// number, 4712, staying unregistered.
constexpr UINT kTemplateId = 4711;

SMfcDialogTemplate TestTemplate()
{
    using K = EMfcControlKind;
    SMfcDialogTemplate dialog;
    dialog.caption = u"Test dialog";
    dialog.cx = 200;
    dialog.cy = 100;
    // Each entry is id, kind, left, top, width, height, text and optional style bits. The ids must
    // match DoDataExchange and the message map. The list starts disabled so that the routing test
    // can show a choice being ignored.
    dialog.items = {
        {IDOK, K::DefPushButton, 10, 80, 50, 14, u"OK"},
        {IDCANCEL, K::PushButton, 70, 80, 50, 14, u"Cancel"},
        {100, K::DropDownList, 10, 10, 80, 60, u"", WS_DISABLED},
        {101, K::CheckBox, 100, 10, 80, 10, u"Tick"},
        {102, K::Edit, 10, 30, 40, 14, u"", ES_NUMBER},
        {103, K::Text, 60, 30, 40, 8, u"label"},
        {-1, K::Text, 60, 40, 9, 8, u"Hz"},
    };
    return dialog;
}

// Records every handler in the order it ran.
class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(kTemplateId) {}

    std::vector<std::string> calls;
    CComboBox list;
    CButton tick;
    CEdit field;
    // Read in OnInitDialog, so it has to be set before DoModal.
    bool endInInit = false;

protected:
    BOOL OnInitDialog() override
    {
        // In MFC the base handler runs DoDataExchange, which ties list to control 100, so it comes
        // before the lines that fill the list.
        CDialog::OnInitDialog();
        calls.push_back("init");
        list.AddString(u"first");
        list.AddString(u"second");
        list.SetItemData(1, 42);
        if (endInInit) {
            DestroyWindow();
            return FALSE;
        }
        return TRUE;
    }
    void DoDataExchange(CDataExchange* exchange) override
    {
        CDialog::DoDataExchange(exchange);
        // After this GetDlgItem(100) answers the address of the member itself, so a test can work
        // the control through dialog.list.
        DDX_Control(exchange, 100, list);
        DDX_Control(exchange, 101, tick);
        DDX_Control(exchange, 102, field);
    }
    // Notes the call before the base class ends the dialog with IDOK.
    void OnOK() override
    {
        calls.push_back("ok");
        CDialog::OnOK();
    }
    // Reads the selection while the notification is being handled, so "list 1" also proves that
    // the new selection is in place before the handler runs. OnTicked does the same for the check
    // state.
    void OnListChanged() { calls.push_back("list " + std::to_string(list.GetCurSel())); }
    void OnTicked() { calls.push_back("tick " + std::to_string(tick.GetCheck())); }
    void OnAnyOfRange() { calls.push_back("range"); }
    void OnPaint() { calls.push_back("paint"); }
    // The dialog's own address serves as a recognisable handle; the test only compares it.
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(this); }

    DECLARE_MESSAGE_MAP()
};

// The range entry takes ids 102 and 103 with whatever notification code, so typing into the edit
// field and a made-up code 77 from the label both reach OnAnyOfRange.
BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDOK, &CTestDialog::OnOK)
ON_CBN_SELCHANGE(100, &CTestDialog::OnListChanged)
ON_BN_CLICKED(101, &CTestDialog::OnTicked)
ON_COMMAND_RANGE_ANY(102, 103, &CTestDialog::OnAnyOfRange)
END_MESSAGE_MAP()

class MfcDialogTest : public ::testing::Test {
protected:
    // Runs before each fixture test, so the same template id is registered again and again and
    // registration has to accept that.
    void SetUp() override
    {
        MfcSetHeadless(true);
        MfcRegisterDialogTemplate(kTemplateId, TestTemplate());
        Win32ClearMessageBoxes();
    }
    // Drivers capture locals of their test by reference, so none may stay installed after the test
    // returns.
    void TearDown() override { MfcSetHeadlessDriver(nullptr); }
};

}  // namespace

TEST_F(MfcDialogTest, ControlsFollowTheTemplateAndBindToTheirMembers)
{
    CTestDialog dialog;
    MfcSetHeadlessDriver([&](CDialog& d) {
        EXPECT_EQ(d.GetText(), u"Test dialog");
        EXPECT_EQ(d.GetDlgItem(100), &dialog.list);
        EXPECT_EQ(d.GetDlgItem(101), &dialog.tick);
        EXPECT_EQ(d.GetDlgItem(102), &dialog.field);
        EXPECT_FALSE(dialog.list.IsWindowEnabled());
        EXPECT_EQ(dialog.list.GetKind(), EMfcControlKind::DropDownList);
        EXPECT_EQ(dialog.field.GetStyle() & ES_NUMBER, ES_NUMBER);
        const RECT place = dialog.tick.GetTemplateRect();
        EXPECT_EQ(place.left, 100);
        EXPECT_EQ(place.top, 10);
        EXPECT_EQ(place.right, 180);
        EXPECT_EQ(place.bottom, 20);
        EXPECT_EQ(dialog.tick.GetText(), u"Tick");
        EXPECT_EQ(d.GetDlgItem(103)->GetText(), u"label");
        EXPECT_EQ(d.GetDlgItem(999), nullptr);
        d.SetDlgItemTextW(103, u"changed");
        EXPECT_EQ(d.GetDlgItem(103)->GetText(), u"changed");
    });
    // The driver returns without ending the dialog, which counts as a cancel. That calls holds
    // only "init" shows that changing the label's text raised no notification.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.calls, std::vector<std::string>{"init"});
}

TEST_F(MfcDialogTest, MessageMapRoutesNotificationsByIdAndCode)
{
    CTestDialog dialog;
    MfcSetHeadlessDriver([&](CDialog& d) {
        dialog.list.Choose(1);  // disabled: nothing happens
        dialog.list.EnableWindow(TRUE);
        dialog.list.Choose(1);
        dialog.list.Choose(7);  // no such item
        dialog.tick.Click();
        dialog.tick.Click();
        // Two characters typed in one call give one "range" entry; the second entry comes from the
        // command for 103 below.
        dialog.field.Type(u"12");
        EXPECT_TRUE(d.SendCommand(103, 77));
        EXPECT_FALSE(d.SendCommand(104, BN_CLICKED));
        d.SendPaint();
        EXPECT_EQ(d.SendQueryDragIcon(), reinterpret_cast<HCURSOR>(&dialog));
        d.SendCommand(IDOK, BN_CLICKED);
        d.SendCommand(IDOK, BN_CLICKED);  // ended: ignored
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "list 1", "tick 1", "tick 0", "range", "range", "paint",
                                                      "ok"}));
}

TEST_F(MfcDialogTest, CancelCloseAndAnUndrivenDialogEndAsCancel)
{
    // Four ways to get IDCANCEL: the Cancel button, closing the window, a driver that does
    // nothing, and no driver.
    const std::function<void(CDialog&)> drivers[] = {
        [](CDialog& d) { dynamic_cast<CButton*>(d.GetDlgItem(IDCANCEL))->Click(); },
        [](CDialog& d) { d.Close(); },
        [](CDialog&) {},
        nullptr,
    };
    for (const auto& driver : drivers) {
        CTestDialog dialog;
        MfcSetHeadlessDriver(driver);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.calls, std::vector<std::string>{"init"});
    }
}

TEST_F(MfcDialogTest, ADialogClosedDuringItsInitialisationNeverRuns)
{
    CTestDialog dialog;
    dialog.endInInit = true;
    bool driven = false;
    MfcSetHeadlessDriver([&](CDialog&) { driven = true; });
    // DestroyWindow inside OnInitDialog already settles the result, so DoModal answers without
    // calling the driver.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(driven);
}

TEST_F(MfcDialogTest, AMissingTemplateAnswersMinusOne)
{
    CDialog dialog(4712);
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST_F(MfcDialogTest, ComboBoxItemsDataAndSelection)
{
    CComboBox combo;
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.AddString(u"a"), 0);
    EXPECT_EQ(combo.AddString(u"b"), 1);
    EXPECT_EQ(combo.SetItemData(1, 77), 0);
    EXPECT_EQ(combo.SetItemData(2, 5), CB_ERR);
    EXPECT_EQ(combo.GetItemData(1), 77u);
    // The error value is -1 cast to an unsigned type, so stored data with that same value would
    // look like a failure.
    EXPECT_EQ(combo.GetItemData(-1), DWORD_PTR(CB_ERR));
    EXPECT_EQ(combo.SetCurSel(1), 1);
    // A refused index also clears the selection: with items 0 and 1, asking for 2 loses the
    // earlier choice of 1.
    EXPECT_EQ(combo.SetCurSel(2), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    combo.SetCurSel(0);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.GetItemText(0), u"");
}

TEST_F(MfcDialogTest, EditTakesDigitsUpToItsLimitAndTextCopiesCut)
{
    CEdit edit;
    struct SCase {
        DWORD style;
        UINT limit;
        const char16_t* typed;
        const char16_t* text;
    };
    // The limit counts characters kept, not typed. In the first row "-", "a" and "x" are dropped,
    // then 7, 5 and thirteen more digits fill the 15 places.
    const SCase cases[] = {
        {ES_NUMBER, 15, u"-7a5x1234567890123456789", u"751234567890123"},
        {ES_NUMBER, 3, u"12345", u"123"},
        {0, 4, u"a-1b2", u"a-1b"},
        {ES_NUMBER, 0, u"x", u""},
    };
    for (const SCase& c : cases) {
        CEdit field;
        struct CAccess : CEdit {
            static void Style(CEdit& e, DWORD s) { static_cast<CAccess&>(e).style = s; }
        };
        CAccess::Style(field, c.style);
        field.SetLimitText(c.limit);
        field.Type(c.typed);
        EXPECT_EQ(field.GetText(), c.text) << int(c.limit);
    }
    edit.SetWindowText(u"abcdef");
    // Filled with x so that the copy must write its own terminator: four places hold "abc" and the
    // zero, and the result counts just the three letters.
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(edit.GetWindowTextW(buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(edit.GetWindowTextW(buffer, 0), 0);
}

TEST(MfcAppTest, ProfileValuesLiveUnderTheRegistryKeyAndProfileName)
{
    const std::string folder = std::filesystem::temp_directory_path() / "mfc-profile";
    std::filesystem::create_directories(folder);
    Win32SetRegistryFile(folder + "/registry.txt");
    {
        // The inner scope destroys the application object before AfxGetApp is checked for null
        // below.
        CWinApp app(u"ProductName");
        EXPECT_EQ(AfxGetApp(), &app);
        EXPECT_EQ(std::u16string(app.m_pszProfileName), u"ProductName");
        // Without a registry key there is nowhere to keep values.
        EXPECT_FALSE(app.WriteProfileInt(u"display", u"adapter", 3));
        EXPECT_EQ(app.GetProfileInt(u"display", u"adapter", 9), 9u);

        app.SetRegistryKey(u"Maker");
        EXPECT_TRUE(app.WriteProfileInt(u"display", u"adapter", 3));
        EXPECT_TRUE(app.WriteProfileInt(u"display", u"negative", -2));
        EXPECT_EQ(app.GetProfileInt(u"display", u"adapter", 9), 3u);
        // GetProfileInt returns an unsigned number, so -2 comes back as 4294967294 until it is
        // cast.
        EXPECT_EQ(int(app.GetProfileInt(u"display", u"negative", 9)), -2);
        EXPECT_EQ(app.GetProfileInt(u"display", u"missing", 9), 9u);
        EXPECT_EQ(app.GetProfileInt(u"other", u"adapter", 9), 9u);

        HKEY key = nullptr;
        // Reads the value through the registry functions to pin down the path: Software, registry
        // key, profile name, section, with the entry as value name.
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Maker\\ProductName\\display", 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = 4;
        EXPECT_EQ(RegQueryValueExA(key, "adapter", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(value, 3u);
        // A value of another type reads as the default.
        const char text[] = "12";
        RegSetValueExA(key, "text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
        RegCloseKey(key);
        EXPECT_EQ(app.GetProfileInt(u"display", u"text", 5), 5u);
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
    // Point the registry away from the file before its folder is deleted.
    Win32SetRegistryFile("");
    std::filesystem::remove_all(folder);
}

TEST(MfcAppTest, WithoutANameTheProgramsFileNameIsTaken)
{
    CWinApp app;
    // On Linux this link leads to the running program. The name is widened character by character,
    // which is right for ASCII names.
    const std::string self = std::filesystem::canonical("/proc/self/exe").filename().string();
    EXPECT_EQ(std::u16string(app.m_pszAppName), std::u16string(self.begin(), self.end()));
}
