/*
 * Shows the MFC-style dialogs as GTK windows and keeps the two in step. A dialog is created from
 * its template, run in a nested GTK main loop until MfcGtkEndModal quits it, and then destroyed.
 * User actions arrive as GTK signals, which store the new value in the control object and then
 * send its command to the dialog; changes made by the program go the other way through the
 * MfcGtkSync functions. The syncing count, shared by both directions, keeps the second from being
 * taken for the first. Without a display no window is created, and the calls that need one do
 * nothing.
 */
#include "platform/mfc/MfcGtk.h"
#include "platform/win32/Win32Log.h"

#include "base/BaseUtf.h"
#include "platform/win32/Win32Resource.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <map>
#include <mutex>

// Per dialog on a display: its window and the state of its modal loop.
struct SMfcGtkDialog {
    GtkWidget* window = nullptr;
    // Holds the controls at fixed pixel positions; it belongs to the window and goes with it.
    GtkWidget* fixed = nullptr;
    // True only while gtk_main runs for this dialog, so that ending it quits its own loop and no
    // other.
    bool running = false;
    // Set while the layer itself changes a widget, so the widget's signal is
    // not taken for the user's action.
    int syncing = 0;

    // Keyed by the dialog's address. Map entries stay where they are when others are added, so a
    // state pointer survives the opening of a further dialog and ends only when its own entry is
    // erased.
    static std::map<const CDialog*, SMfcGtkDialog>& Dialogs()
    {
        static std::map<const CDialog*, SMfcGtkDialog> dialogs;
        return dialogs;
    }

    // Finds the state of the dialog a control sits on, or of the dialog itself when that is what
    // is passed. The result is null for a control without a parent and for a dialog that has no
    // window, so callers must check it.
    static SMfcGtkDialog* Of(const CWnd& control)
    {
        const CWnd* owner = dynamic_cast<const CDialog*>(&control) != nullptr ? &control : control.parent;
        auto found = Dialogs().find(static_cast<const CDialog*>(owner));
        return found != Dialogs().end() ? &found->second : nullptr;
    }

    static std::string Utf8(const std::u16string& text) { return BaseUtf16ToUtf8(text); }

    // Dialog units to pixels from the font's average character size: four
    // horizontal units to a character's width, eight vertical to its height.
    static void BaseUnits(GtkWidget* window, double& unitX, double& unitY)
    {
        PangoLayout* layout =
            gtk_widget_create_pango_layout(window, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        int width = 0;
        int height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        g_object_unref(layout);
        // The sample has 52 letters. If it measures 364 by 16 pixels, a character is 7 wide, so
        // unitX is 7 / 4 = 1.75 and unitY is 16 / 8 = 2. The fallbacks match a character of 6 by
        // 16 pixels.
        unitX = width > 0 ? (width / 52.0) / 4.0 : 1.5;
        unitY = height > 0 ? height / 8.0 : 2.0;
    }

    // Serves both "clicked" of push buttons and "toggled" of check boxes. The check state is
    // stored before the command goes out, so the dialog's handler already reads the new one.
    static void OnButtonClicked(GtkButton*, gpointer data)
    {
        CButton* button = static_cast<CButton*>(data);
        SMfcGtkDialog* state = Of(*button);
        if (state == nullptr || state->syncing != 0) {
            return;
        }
        if (button->kind == EMfcControlKind::CheckBox) {
            button->check = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button->widget)) ? BST_CHECKED
                                                                                             : BST_UNCHECKED;
        }
        if (auto* dialog = dynamic_cast<CDialog*>(button->parent)) {
            dialog->SendCommand(button->id, BN_CLICKED);
        }
    }

    static void OnComboChanged(GtkComboBox* widget, gpointer data)
    {
        CComboBox* combo = static_cast<CComboBox*>(data);
        SMfcGtkDialog* state = Of(*combo);
        if (state == nullptr || state->syncing != 0) {
            return;
        }
        const int active = gtk_combo_box_get_active(widget);
        // GTK reports -1 when nothing is chosen; that, or an index beyond the item list, becomes
        // CB_ERR.
        combo->selection = active >= 0 && active < int(combo->items.size()) ? active : CB_ERR;
        if (auto* dialog = dynamic_cast<CDialog*>(combo->parent)) {
            dialog->SendCommand(combo->id, CBN_SELCHANGE);
        }
    }

    static void OnEntryChanged(GtkEditable* editable, gpointer data)
    {
        CEdit* edit = static_cast<CEdit*>(data);
        SMfcGtkDialog* state = Of(*edit);
        if (state == nullptr || state->syncing != 0) {
            return;
        }
        // The control's own text is brought up to date first, because the EN_CHANGE handler may
        // read it.
        edit->text = BaseUtf8ToUtf16(gtk_entry_get_text(GTK_ENTRY(editable)));
        if (auto* dialog = dynamic_cast<CDialog*>(edit->parent)) {
            dialog->SendCommand(edit->id, EN_CHANGE);
        }
    }

    // A digits-only field refuses any other typed character.
    static void OnEntryInsert(GtkEditable* editable, const gchar* text, gint length, gint*, gpointer)
    {
        // One wrong character refuses the whole insertion: pasting "12a" adds nothing. The check
        // ignores syncing, so text set by the program passes through it as well.
        for (gint i = 0; i < length; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                g_signal_stop_emission_by_name(editable, "insert-text");
                return;
            }
        }
    }

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<CDialog*>(data)->Close();
        return TRUE;  // the layer destroys the window when the run ends
    }

    // Escape closes the dialog the same way as the window's close button. Other keys return FALSE
    // so that GTK goes on handling them, such as Enter for the default button.
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        if (event->keyval == GDK_KEY_Escape) {
            static_cast<CDialog*>(data)->Close();
            return TRUE;
        }
        return FALSE;
    }

    // The image a resource holds, with a reference the caller owns; null when
    // there is none or it does not decode.
    static GdkPixbuf* Decoded(HRSRC resource)
    {
        const auto* bytes = static_cast<const guchar*>(LockResource(LoadResource(nullptr, resource)));
        const DWORD size = SizeofResource(nullptr, resource);
        if (bytes == nullptr || size == 0) {
            return nullptr;
        }
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        GdkPixbuf* pixbuf = nullptr;
        if (gdk_pixbuf_loader_write(loader, bytes, size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
            pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
            if (pixbuf != nullptr) {
                // The loader owns the image it returns, so a reference of our own is needed before
                // the loader is released below.
                g_object_ref(pixbuf);
            }
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
        return pixbuf;
    }

    // Loads a bitmap resource and stretches it to the control's pixel size, ignoring its
    // proportions. Without a usable image it returns an empty picture, so the caller still has a
    // widget to place.
    static GtkWidget* Picture(int imageId, int width, int height)
    {
        GdkPixbuf* pixbuf = Decoded(FindResourceW(nullptr, MAKEINTRESOURCEW(imageId), u"BITMAP"));
        if (pixbuf == nullptr) {
            return gtk_image_new();
        }
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, width, height, GDK_INTERP_BILINEAR);
        g_object_unref(pixbuf);
        GtkWidget* image = gtk_image_new_from_pixbuf(scaled);
        // The image widget holds its own reference, so ours is dropped.
        g_object_unref(scaled);
        return image;
    }

    // Undoes the cast in CWinApp::LoadIcon, where an icon handle is the resource handle.
    static GdkPixbuf* Icon(HICON icon) { return Decoded(reinterpret_cast<HRSRC>(icon)); }

    // Builds the window and a widget for each control, all hidden until the modal run shows them.
    // The map entry comes first because the sync functions called at the end look the dialog up
    // and return early without it.
    static void Create(CDialog& dialog)
    {
        SMfcGtkDialog& state = Dialogs()[&dialog];
        const SMfcDialogTemplate& dialogTemplate = *dialog.dialogTemplate;
        state.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(state.window), Utf8(dialog.text).c_str());
        gtk_window_set_resizable(GTK_WINDOW(state.window), FALSE);
        gtk_window_set_modal(GTK_WINDOW(state.window), TRUE);
        gtk_window_set_position(GTK_WINDOW(state.window), GTK_WIN_POS_CENTER);
        dialog.widget = state.window;
        g_signal_connect(state.window, "delete-event", G_CALLBACK(OnDelete), &dialog);
        g_signal_connect(state.window, "key-press-event", G_CALLBACK(OnKey), &dialog);

        double unitX = 1.5;
        double unitY = 2.0;
        BaseUnits(state.window, unitX, unitY);
        state.fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(state.window), state.fixed);
        // The window cannot be resized, so it takes its size from this request. Adding 0.5 rounds
        // to the nearest pixel: 50 units at 1.75 are 87.5 and become 88.
        gtk_widget_set_size_request(state.fixed, int(dialogTemplate.cx * unitX + 0.5),
                                    int(dialogTemplate.cy * unitY + 0.5));
        for (CWnd* control : dialog.controls) {
            GtkWidget* widget = nullptr;
            const std::string label = Utf8(control->text);
            int height = int(control->cy * unitY + 0.5);
            const int width = int(control->cx * unitX + 0.5);
            // The kind also decides which class the signal handler casts the control to, so a
            // control's kind and class must agree.
            switch (control->kind) {
            case EMfcControlKind::PushButton:
            case EMfcControlKind::DefPushButton:
                widget = gtk_button_new_with_label(label.c_str());
                g_signal_connect(widget, "clicked", G_CALLBACK(OnButtonClicked), control);
                break;
            case EMfcControlKind::CheckBox: {
                widget = gtk_check_button_new_with_label(label.c_str());
                if ((control->style & BS_MULTILINE) != 0) {
                    gtk_label_set_line_wrap(GTK_LABEL(gtk_bin_get_child(GTK_BIN(widget))), TRUE);
                }
                g_signal_connect(widget, "toggled", G_CALLBACK(OnButtonClicked), control);
                break;
            }
            case EMfcControlKind::DropDownList:
                // The template's height includes the dropped list.
                widget = gtk_combo_box_text_new();
                // A closed box is 14 units high whatever the template says, for example 28 pixels
                // at unitY 2.
                height = int(14 * unitY + 0.5);
                g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), control);
                break;
            case EMfcControlKind::Edit:
                widget = gtk_entry_new();
                // A size request only sets a minimum, and an entry asks for a good deal of width
                // by default. One character lets narrow fields keep the template's width.
                gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
                if ((control->style & ES_NUMBER) != 0) {
                    g_signal_connect(widget, "insert-text", G_CALLBACK(OnEntryInsert), control);
                }
                g_signal_connect(widget, "changed", G_CALLBACK(OnEntryChanged), control);
                break;
            case EMfcControlKind::Text:
                widget = gtk_label_new(label.c_str());
                gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
                gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
                break;
            case EMfcControlKind::Picture:
                widget = Picture(control->imageId, width, height);
                break;
            }
            gtk_widget_set_size_request(widget, width, height);
            gtk_fixed_put(GTK_FIXED(state.fixed), widget, int(control->x * unitX + 0.5), int(control->y * unitY + 0.5));
            // Must be set before SyncAll, since the sync functions skip a control without a
            // widget.
            control->widget = widget;
            if (control->kind == EMfcControlKind::DefPushButton) {
                // GTK takes only a widget that can be the default, so the flag goes first.
                gtk_widget_set_can_default(widget, TRUE);
                gtk_window_set_default(GTK_WINDOW(state.window), widget);
            }
            // The signals are already connected here; the syncing count keeps this first filling
            // from sending commands to the dialog.
            SyncAll(*control);
        }
    }

    // Brings a fresh widget to the state its control object already has. Labels and buttons got
    // their text at creation, so only edit fields need it here.
    static void SyncAll(CWnd& control)
    {
        MfcGtkSyncEnabled(control);
        if (auto* combo = dynamic_cast<CComboBox*>(&control)) {
            MfcGtkSyncItems(*combo);
        } else if (auto* button = dynamic_cast<CButton*>(&control)) {
            MfcGtkSyncCheck(*button);
        } else if (auto* edit = dynamic_cast<CEdit*>(&control)) {
            // The limit is set while the entry is still empty, so it has nothing to cut; the text
            // that follows is then held to it.
            MfcGtkSyncLimit(*edit);
            MfcGtkSyncText(*edit);
        }
    }

    // Ends the GTK side of a dialog. A dialog without an entry is left alone, so a second call
    // does nothing.
    static void Destroy(CDialog& dialog)
    {
        auto found = Dialogs().find(&dialog);
        if (found == Dialogs().end()) {
            return;
        }
        if (found->second.window != nullptr) {
            gtk_widget_destroy(found->second.window);
        }
        Dialogs().erase(found);
        // Every control's widget went with the window.
        dialog.widget = nullptr;
        // The control objects outlive their widgets. With null here, later sync calls return early
        // instead of touching destroyed widgets.
        for (CWnd* control : dialog.controls) {
            control->widget = nullptr;
        }
    }

    // Runs the headless driver once from inside the dialog's main loop. It owns the pair it is
    // given and frees it; returning G_SOURCE_REMOVE keeps GTK from calling again with the freed
    // pointer.
    static gboolean RunDriver(gpointer data)
    {
        auto* pending = static_cast<std::pair<CDialog*, MfcHeadlessDriver>*>(data);
        pending->second(*pending->first);
        delete pending;
        return G_SOURCE_REMOVE;
    }
};

// Tries GTK once and keeps the answer for the whole process, so a display set later is not
// noticed. An empty variable counts as unset.
bool MfcGtkAvailable()
{
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((display == nullptr || *display == 0) && (wayland == nullptr || *wayland == 0)) {
            return;
        }
        // Unlike gtk_init, this reports failure instead of ending the program.
        available = gtk_init_check(nullptr, nullptr) != FALSE;
    });
    return available;
}

void MfcGtkCreateDialog(CDialog& dialog)
{
    if (MfcGtkAvailable()) {
        SMfcGtkDialog::Create(dialog);
    }
}

// Shows the dialog and returns when its loop has been quit. The state pointer is used again after
// gtk_main, so the dialog must not be destroyed until this returns.
void MfcGtkRunModal(CDialog& dialog)
{
    SMfcGtkDialog* state = SMfcGtkDialog::Of(dialog);
    // A dialog can end before its loop starts. MfcGtkEndModal quits nothing then, so entering the
    // loop would leave nobody to stop it.
    if (state == nullptr || dialog.IsEnded()) {
        return;
    }
    if (dialog.GetIcon(TRUE) != nullptr) {
        if (GdkPixbuf* icon = SMfcGtkDialog::Icon(dialog.GetIcon(TRUE))) {
            gtk_window_set_icon(GTK_WINDOW(state->window), icon);
            g_object_unref(icon);
        }
    }
    gtk_widget_show_all(state->window);
    if (MfcHeadlessDriver driver = MfcGetDriver()) {
        // Queued rather than called here, so the driver finds the loop running and can end the
        // dialog.
        g_idle_add(&SMfcGtkDialog::RunDriver, new std::pair<CDialog*, MfcHeadlessDriver>(&dialog, driver));
    }
    state->running = true;
    gtk_main();
    state->running = false;
}

void MfcGtkEndModal(CDialog& dialog)
{
    SMfcGtkDialog* state = SMfcGtkDialog::Of(dialog);
    if (state != nullptr && state->running) {
        // Cleared before quitting: gtk_main_quit ends the innermost loop, so a second call for
        // this dialog would otherwise stop the loop of the one beneath it.
        state->running = false;
        gtk_main_quit();
    }
}

void MfcGtkDestroyDialog(CDialog& dialog)
{
    SMfcGtkDialog::Destroy(dialog);
}

// Puts the control's text on its widget, chosen by the widget's type; check boxes count as
// buttons, and combo boxes and pictures are left as they are.
void MfcGtkSyncText(CWnd& control)
{
    SMfcGtkDialog* state = SMfcGtkDialog::Of(control);
    if (control.GetWidget() == nullptr || state == nullptr) {
        return;
    }
    const std::string text = SMfcGtkDialog::Utf8(control.GetText());
    GtkWidget* widget = static_cast<GtkWidget*>(control.GetWidget());
    // GTK runs the handlers inside the setter, so holding the count just around it is enough. A
    // count rather than a flag lets syncs nest.
    ++state->syncing;
    if (dynamic_cast<CDialog*>(&control) != nullptr) {
        gtk_window_set_title(GTK_WINDOW(widget), text.c_str());
    } else if (GTK_IS_ENTRY(widget)) {
        gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
    } else if (GTK_IS_LABEL(widget)) {
        gtk_label_set_text(GTK_LABEL(widget), text.c_str());
    } else if (GTK_IS_BUTTON(widget)) {
        gtk_button_set_label(GTK_BUTTON(widget), text.c_str());
        // Setting the label can give the button a new label child, so wrapping is asked for again.
        if ((control.GetStyle() & BS_MULTILINE) != 0) {
            if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)); child != nullptr && GTK_IS_LABEL(child)) {
                gtk_label_set_line_wrap(GTK_LABEL(child), TRUE);
            }
        }
    }
    --state->syncing;
}

// Needs no syncing count, as none of the connected signals reports a change of sensitivity.
void MfcGtkSyncEnabled(CWnd& control)
{
    if (control.GetWidget() != nullptr) {
        gtk_widget_set_sensitive(static_cast<GtkWidget*>(control.GetWidget()), control.IsWindowEnabled());
    }
}

void MfcGtkSyncCheck(CButton& control)
{
    SMfcGtkDialog* state = SMfcGtkDialog::Of(control);
    // Push buttons come through SyncAll too; they have no check state and stop here.
    if (control.GetWidget() == nullptr || state == nullptr || !GTK_IS_TOGGLE_BUTTON(control.GetWidget())) {
        return;
    }
    ++state->syncing;
    // Any state other than BST_CHECKED shows as unchecked.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control.GetWidget()), control.GetCheck() == BST_CHECKED);
    --state->syncing;
}

void MfcGtkSyncLimit(CEdit& control)
{
    if (control.GetWidget() != nullptr && GTK_IS_ENTRY(control.GetWidget())) {
        // GTK reads a maximum of 0 as no limit.
        gtk_entry_set_max_length(GTK_ENTRY(control.GetWidget()), gint(control.GetLimitText()));
    }
}

// Rebuilds the whole list and then restores the selection, which clearing the list has dropped.
// Clearing and selecting can both emit "changed", so the count covers the whole run.
void MfcGtkSyncItems(CComboBox& control)
{
    SMfcGtkDialog* state = SMfcGtkDialog::Of(control);
    if (control.GetWidget() == nullptr || state == nullptr) {
        return;
    }
    ++state->syncing;
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(control.GetWidget());
    gtk_combo_box_text_remove_all(combo);
    for (int i = 0; i < control.GetCount(); ++i) {
        gtk_combo_box_text_append_text(combo, SMfcGtkDialog::Utf8(control.GetItemText(i)).c_str());
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), control.GetCurSel());
    --state->syncing;
}

// Enough when only the selection changed; after a change to the items MfcGtkSyncItems is needed,
// as the index refers to the list GTK holds.
void MfcGtkSyncSelection(CComboBox& control)
{
    SMfcGtkDialog* state = SMfcGtkDialog::Of(control);
    if (control.GetWidget() == nullptr || state == nullptr) {
        return;
    }
    ++state->syncing;
    gtk_combo_box_set_active(GTK_COMBO_BOX(control.GetWidget()), control.GetCurSel());
    --state->syncing;
}

// Shows a message and waits for it to close. Headless runs hand it to the Win32 layer; otherwise
// the box has a single OK button and the result is IDOK however it was closed.
int MfcGtkMessageBox(CWnd* owner, const std::u16string& text, const std::u16string& caption, UINT type)
{
    SMfcGtkDialog* state = owner != nullptr ? SMfcGtkDialog::Of(*owner) : nullptr;
    if (MfcIsHeadless()) {
        return MessageBoxW(owner != nullptr ? owner->GetSafeHwnd() : nullptr, text.c_str(), caption.c_str(), type);
    }
    // In the log before it shows, as every box of the Win32 layer is.
    Win32Log("message box \"" + SMfcGtkDialog::Utf8(caption) + "\": " + SMfcGtkDialog::Utf8(text));
    // The icon is held in bits 4 to 7 of the type: 0x31 masked gives 0x30, the warning. Every
    // other icon shows as information.
    const GtkMessageType kind = (type & 0xF0u) == MB_ICONWARNING ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
    // The text goes in through "%s", so a percent sign in it is not read as a format.
    GtkWidget* box = gtk_message_dialog_new(state != nullptr ? GTK_WINDOW(state->window) : nullptr, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_OK, "%s",
                                            SMfcGtkDialog::Utf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(box), SMfcGtkDialog::Utf8(caption).c_str());
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return IDOK;
}

bool MfcGtkIsIconified(const CWnd& window)
{
    GtkWidget* widget = static_cast<GtkWidget*>(window.GetWidget());
    // There is no GDK window until the widget is realized; until then the answer is false.
    GdkWindow* gdk = widget != nullptr ? gtk_widget_get_window(widget) : nullptr;
    return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

// Gives the size GTK last allotted to the widget, which is meaningful only once the window has
// been laid out. Without a widget it returns false and leaves width and height untouched.
bool MfcGtkClientSize(const CWnd& window, int& width, int& height)
{
    GtkWidget* widget = static_cast<GtkWidget*>(window.GetWidget());
    if (widget == nullptr)
        return false;
    width = gtk_widget_get_allocated_width(widget);
    height = gtk_widget_get_allocated_height(widget);
    return true;
}
