/*
 * Runs modal dialogs whose windows are C++ objects, with GTK widgets as an optional front. DoModal
 * looks up a registered template, makes a control object per item, lets OnInitDialog bind members
 * through DDX_Control, then hands over to the GTK loop or the driver. Setters for text, enabling,
 * checks and selections store the state first and then call the matching MfcGtkSync function.
 * Click, Type and Choose report to the parent dialog through SendCommand, which searches the
 * message maps. Templates must be registered before DoModal; they share one mutex with the driver
 * and the headless flag.
 */
#include "platform/mfc/MfcGtk.h"
#include "platform/mfc/afxwin.h"


#include <algorithm>
#include <mutex>

namespace {

struct SMfcState {
    std::mutex mutex;
    std::map<UINT, SMfcDialogTemplate> templates;
    MfcHeadlessDriver driver;
    bool forceHeadless = false;
};

SMfcState& State()
{
    // Built on first use, so templates can be registered from static initialisers in other source
    // files whatever their order.
    static SMfcState state;
    return state;
}

std::u16string FromPointer(LPCWSTR text)
{
    // Constructing a string from a null pointer is undefined, so null becomes the empty string
    // here.
    return text != nullptr ? std::u16string(text) : std::u16string();
}

}  // namespace

void MfcRegisterDialogTemplate(UINT id, const SMfcDialogTemplate& dialogTemplate)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().templates[id] = dialogTemplate;
}

// The pointer outlives the lock because map nodes do not move when other ids are added.
// Registering the same id again overwrites the object it points to.
const SMfcDialogTemplate* MfcFindDialogTemplate(UINT id)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    auto found = State().templates.find(id);
    return found != State().templates.end() ? &found->second : nullptr;
}

void MfcSetHeadlessDriver(MfcHeadlessDriver driver)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().driver = std::move(driver);
}

// Hands out a copy, so the lock is released before the driver runs and the driver may itself call
// MfcSetHeadlessDriver or MfcSetHeadless.
MfcHeadlessDriver MfcGetDriver()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().driver;
}

void MfcSetHeadless(bool headless)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().forceHeadless = headless;
}

bool MfcIsHeadless()
{
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        // A forced headless run returns before the display is asked for. The inner block frees the
        // mutex before MfcGtkAvailable is called.
        if (State().forceHeadless) {
            return true;
        }
    }
    return !MfcGtkAvailable();
}

// ---------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root map: the entry with message 0 ends the inner loop of FindEntry, and the null
    // baseMap ends its walk up the classes.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

void CWnd::Attach(const SMfcDialogItem& item, CWnd* parentWindow)
{
    id = item.id;
    kind = item.kind;
    style = item.style;
    x = item.x;
    y = item.y;
    cx = item.cx;
    cy = item.cy;
    imageId = item.imageId;
    text = item.text;
    enabled = (item.style & WS_DISABLED) == 0;
    parent = parentWindow;
    // The object's own address serves as its handle, so it is non-null while attached and differs
    // between live windows.
    m_hWnd = reinterpret_cast<HWND>(this);
}

void CWnd::SetWindowTextW(LPCWSTR newText)
{
    text = FromPointer(newText);
    OnTextSet();
    MfcGtkSyncText(*this);
}

int CWnd::GetWindowTextW(LPWSTR buffer, int count) const
{
    if (buffer == nullptr || count <= 0) {
        return 0;
    }
    // One unit is kept for the terminator: with count 4 and the text "Hello", min(3, 5) copies
    // "Hel" and the zero goes to buffer[3].
    const int copied = std::min<int>(count - 1, int(text.size()));
    std::copy_n(text.begin(), copied, buffer);
    buffer[copied] = 0;
    return copied;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    const bool wasDisabled = !enabled;
    enabled = enable != FALSE;
    MfcGtkSyncEnabled(*this);
    // Answers the earlier state, not success: TRUE means the window was disabled before this call.
    return wasDisabled ? TRUE : FALSE;
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    HICON& slot = big ? bigIcon : smallIcon;
    HICON previous = slot;
    slot = icon;
    return previous;
}

int CWnd::MessageBoxW(LPCWSTR boxText, LPCWSTR caption, UINT type)
{
    return MfcGtkMessageBox(this, FromPointer(boxText), FromPointer(caption), type);
}

BOOL CWnd::DestroyWindow()
{
    m_hWnd = nullptr;
    return TRUE;
}

// ---------------------------------------------------------------------------

void CButton::SetCheck(int newCheck)
{
    // Any value but BST_CHECKED counts as unchecked, so check holds just these two states and
    // Click can toggle between them.
    check = newCheck == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
    MfcGtkSyncCheck(*this);
}

void CButton::Click()
{
    if (!enabled) {
        return;
    }
    if (kind == EMfcControlKind::CheckBox) {
        // Toggled before the command is sent, so a BN_CLICKED handler that calls GetCheck reads
        // the new state.
        SetCheck(check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    }
    if (auto* dialog = dynamic_cast<CDialog*>(parent)) {
        dialog->SendCommand(id, BN_CLICKED);
    }
}

void CEdit::SetLimitText(UINT newLimit)
{
    // Counted in UTF-16 units. Text already held is not shortened here; Type applies the limit to
    // what is added later.
    limit = newLimit == 0 ? 30000 : newLimit;
    MfcGtkSyncLimit(*this);
}

// Appends to the end of the text and sends a single EN_CHANGE for the whole string, and none if
// nothing was accepted. With ES_NUMBER, limit 3 and the text "12", typing "a34" skips the a, takes
// the 3 and stops at the 4, leaving "123".
void CEdit::Type(const std::u16string& typed)
{
    if (!enabled) {
        return;
    }
    std::u16string next = text;
    for (char16_t c : typed) {
        if ((style & ES_NUMBER) != 0 && (c < u'0' || c > u'9')) {
            continue;  // refused, as the control beeps at a non-digit
        }
        if (next.size() >= limit) {
            break;
        }
        next.push_back(c);
    }
    if (next != text) {
        SetWindowText(next);
        if (auto* dialog = dynamic_cast<CDialog*>(parent)) {
            dialog->SendCommand(id, EN_CHANGE);
        }
    }
}

// ---------------------------------------------------------------------------

int CComboBox::AddString(LPCWSTR itemText)
{
    // New items go to the end with data 0, so the indices of earlier items and the current
    // selection stay valid.
    items.push_back(SItem{FromPointer(itemText), 0});
    MfcGtkSyncItems(*this);
    return int(items.size()) - 1;
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    if (index < 0 || index >= int(items.size())) {
        return CB_ERR;
    }
    items[size_t(index)].data = data;
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    if (index < 0 || index >= int(items.size())) {
        // The error value converts to all bits set, so an item whose data is that same value
        // cannot be told from a bad index.
        return DWORD_PTR(CB_ERR);
    }
    return items[size_t(index)].data;
}

int CComboBox::SetCurSel(int index)
{
    if (index < 0 || index >= int(items.size())) {
        // A bad index drops the old selection as well, so -1 clears it and still answers CB_ERR.
        selection = CB_ERR;
        MfcGtkSyncSelection(*this);
        return CB_ERR;
    }
    selection = index;
    MfcGtkSyncSelection(*this);
    return index;
}

void CComboBox::ResetContent()
{
    items.clear();
    // Cleared together with the items and before the sync, since the old index would point past
    // the empty list.
    selection = CB_ERR;
    MfcGtkSyncItems(*this);
}

std::u16string CComboBox::GetItemText(int index) const
{
    if (index < 0 || index >= int(items.size())) {
        return std::u16string();
    }
    return items[size_t(index)].text;
}

// Unlike SetCurSel, this refuses a disabled box and leaves the selection alone on a bad index. The
// command is sent even if the same item is picked again.
void CComboBox::Choose(int index)
{
    if (!enabled || index < 0 || index >= int(items.size())) {
        return;
    }
    SetCurSel(index);
    if (auto* dialog = dynamic_cast<CDialog*>(parent)) {
        dialog->SendCommand(id, CBN_SELCHANGE);
    }
}

// ---------------------------------------------------------------------------

void DDX_Control(CDataExchange* exchange, int id, CWnd& control)
{
    if (exchange == nullptr || exchange->m_pDlgWnd == nullptr) {
        return;
    }
    CDialog& dialog = *exchange->m_pDlgWnd;
    for (CWnd*& slot : dialog.controls) {
        // A control that is already bound is passed over, so later UpdateData calls do not reset
        // it to the template's values.
        if (slot->id != id || slot == &control) {
            continue;
        }
        const SMfcDialogItem* item = nullptr;
        for (const SMfcDialogItem& candidate : dialog.dialogTemplate->items) {
            if (candidate.id == id) {
                item = &candidate;
                break;
            }
        }
        control.Attach(*item, &dialog);
        // Attach has just restored the template's values, so text and enabled state set on the
        // default control before the binding are carried over.
        control.text = slot->text;
        control.enabled = slot->enabled;
        slot = &control;
        return;
    }
}

const AFX_MSGMAP* CDialog::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    // CWnd declares no map of its own, so this name resolves to the one inherited from CCmdTarget,
    // the end of the chain.
    static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, &entries[0]};
    return &map;
}

CDialog::CDialog(UINT id, CWnd* parentWindow) : templateId(id)
{
    parent = parentWindow;
}

CDialog::~CDialog()
{
    // Inert when DoModal has already removed the widgets or none were made.
    MfcGtkDestroyDialog(*this);
}

void CDialog::CreateControls()
{
    // A second DoModal starts with fresh controls; members bound in the previous run are dropped
    // from the list and must be bound again by DoDataExchange.
    ownedControls.clear();
    controls.clear();
    for (const SMfcDialogItem& item : dialogTemplate->items) {
        std::unique_ptr<CWnd> control;
        switch (item.kind) {
        case EMfcControlKind::PushButton:
        case EMfcControlKind::DefPushButton:
        case EMfcControlKind::CheckBox:
            control = std::make_unique<CButton>();
            break;
        case EMfcControlKind::DropDownList:
            control = std::make_unique<CComboBox>();
            break;
        case EMfcControlKind::Edit:
            control = std::make_unique<CEdit>();
            break;
        case EMfcControlKind::Text:
        case EMfcControlKind::Picture:
            control = std::make_unique<CStatic>();
            break;
        }
        control->Attach(item, this);
        // The raw pointer is taken before the move, which leaves control null.
        controls.push_back(control.get());
        ownedControls.push_back(std::move(control));
    }
}

// An override of OnInitDialog must answer TRUE for the dialog to be shown or driven. On FALSE the
// answer is IDCANCEL unless EndDialog set another result.
INT_PTR CDialog::DoModal()
{
    dialogTemplate = MfcFindDialogTemplate(templateId);
    // Checked before any state changes, so a missing template leaves the dialog as it was.
    if (dialogTemplate == nullptr) {
        return -1;
    }
    ended = false;
    result = IDCANCEL;
    text = dialogTemplate->caption;
    cx = dialogTemplate->cx;
    cy = dialogTemplate->cy;
    m_hWnd = reinterpret_cast<HWND>(this);
    CreateControls();
    const bool headless = MfcIsHeadless();
    // The widgets follow the initialisation, so they show the controls the
    // dialog bound and filled.
    if (!OnInitDialog() || ended) {
        // A dialog that closed itself during its initialisation never shows.
        MfcGtkDestroyDialog(*this);
        m_hWnd = nullptr;
        return result;
    }
    if (!headless) {
        MfcGtkCreateDialog(*this);
    }
    if (headless) {
        if (MfcHeadlessDriver driver = MfcGetDriver()) {
            driver(*this);
        }
    } else {
        MfcGtkRunModal(*this);
    }
    // Covers a driver that left the dialog open, no driver at all, and a modal loop that returned
    // without EndDialog.
    if (!ended) {
        EndDialog(IDCANCEL);
    }
    MfcGtkDestroyDialog(*this);
    m_hWnd = nullptr;
    return result;
}

void CDialog::EndDialog(int endResult)
{
    // The first call wins: an EndDialog(IDCANCEL) after EndDialog(IDOK) does not change the
    // result.
    if (ended) {
        return;
    }
    result = endResult;
    ended = true;
    MfcGtkEndModal(*this);
}

BOOL CDialog::DestroyWindow()
{
    // Only ends the dialog; DoModal removes the widgets and clears the handle once the loop or
    // driver returns.
    if (!ended) {
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

CWnd* CDialog::GetDlgItem(int id) const
{
    for (CWnd* control : controls) {
        if (control->id == id) {
            return control;
        }
    }
    return nullptr;
}

void CDialog::SetDlgItemTextW(int id, LPCWSTR newText)
{
    if (CWnd* control = GetDlgItem(id)) {
        control->SetWindowTextW(newText);
    }
}

// Searches from the most derived class to its bases, and the first match wins, so a derived entry
// hides a base one. Code and id matter for WM_COMMAND alone.
const AFX_MSGMAP_ENTRY* CDialog::FindEntry(UINT message, UINT code, UINT id) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->baseMap != nullptr ? map->baseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->entries; entry->message != 0; ++entry) {
            if (entry->message != message) {
                continue;
            }
            if (message != WM_COMMAND) {
                return entry;
            }
            // Code 0xFFFF accepts any notification: an entry for ids 1000 to 1003 with it matches
            // EN_CHANGE from 1002.
            if ((entry->code == code || entry->code == 0xFFFFu) && id >= entry->id && id <= entry->lastId) {
                return entry;
            }
        }
    }
    return nullptr;
}

bool CDialog::SendCommand(int id, UINT code)
{
    // Once the dialog has ended no handler runs, so further clicks from a driver have no effect on
    // the result.
    if (ended) {
        return false;
    }
    // A mapped handler replaces the default for IDOK or IDCANCEL; it must call EndDialog, OnOK or
    // OnCancel itself if the dialog is to close.
    if (const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_COMMAND, code, UINT(id)); entry != nullptr && entry->handler != nullptr) {
        (this->*entry->handler)();
        return true;
    }
    // The dialog's own defaults for its two buttons.
    if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return true;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void CDialog::SendPaint()
{
    if (const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_PAINT, 0, 0); entry != nullptr && entry->handler != nullptr) {
        (this->*entry->handler)();
    }
}

HCURSOR CDialog::SendQueryDragIcon()
{
    if (const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_QUERYDRAGICON, 0, 0)) {
        if (entry->iconHandler != nullptr) {
            return (this->*entry->iconHandler)();
        }
    }
    return nullptr;
}

BOOL CDialog::OnInitDialog()
{
    // This first exchange binds the DDX_Control members, so an override must call the base version
    // before it uses them.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // The save pass runs while the dialog is still open, before the result is fixed.
    if (!UpdateData(TRUE)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange* /*exchange*/) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate != FALSE);
    DoDataExchange(&exchange);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Minimised state, client area and the icon drawn while minimised

namespace {

struct SDrawnIcons {
    std::mutex mutex;
    std::vector<SMfcDrawnIcon> icons;
};

SDrawnIcons& DrawnIcons()
{
    static SDrawnIcons drawn;
    return drawn;
}

}  // namespace

BOOL CWnd::IsIconic() const
{
    if (GetWidget() != nullptr)
        return MfcGtkIsIconified(*this) ? TRUE : FALSE;
    return iconicState ? TRUE : FALSE;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (rect == nullptr)
        return;
    int width = 0;
    int height = 0;
    if (!MfcGtkClientSize(*this, width, height)) {
        // The default dialog units: 1.5 pixels across, 2 down.
        width = int(cx * 1.5 + 0.5);
        // Adding 0.5 before the cut rounds to the nearest pixel: a cx of 7 gives 10.5, which
        // becomes 11.
        height = int(cy * 2.0 + 0.5);
    }
    *rect = RECT{0, 0, width, height};
}

LRESULT CWnd::SendMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    if (icon == nullptr)
        return FALSE;
    SDrawnIcons& drawn = DrawnIcons();
    std::lock_guard<std::mutex> guard(drawn.mutex);
    // Entries pile up over all windows until MfcClearDrawnIcons, and the window pointer is stored
    // without keeping the window alive.
    drawn.icons.push_back(SMfcDrawnIcon{window, x, y, icon});
    return TRUE;
}

const std::vector<SMfcDrawnIcon>& MfcDrawnIcons()
{
    return DrawnIcons().icons;
}

void MfcClearDrawnIcons()
{
    SDrawnIcons& drawn = DrawnIcons();
    std::lock_guard<std::mutex> guard(drawn.mutex);
    drawn.icons.clear();
}
