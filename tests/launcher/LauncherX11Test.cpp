// The real GTK dialog on an X server started by xvfb-run, driven through
// GTK's own test utilities. Skipped when no X server can be had.
#include "LauncherTestSupport.h"

#include "tests/support/XServerRun.h"

#include <gtk/gtk.h>

using namespace LauncherTest;

namespace {

// The cases wrap their bodies in TestRunOnXServer, and SetUp decides whether GTK is really used:
// without the marker in the environment the fixture stays as the base class left it.
class LauncherX11Test : public CLauncherFixture {
protected:
    void SetUp() override
    {
        CLauncherFixture::SetUp();
        // Only the marker's presence counts, not its value. The switch comes after the base SetUp,
        // so it has the last word over whatever that sets.
        if (std::getenv(kTestX11Marker) != nullptr) {
            MfcSetHeadless(false);
        }
    }
};

// Gives null for an id the dialog has no control for, so a case can assert on the result before
// using it.
GtkWidget* WidgetOf(CDialog& dialog, int id)
{
    CWnd* control = dialog.GetDlgItem(id);
    return control != nullptr ? static_cast<GtkWidget*>(control->GetWidget()) : nullptr;
}

// The numbers mean something only after GTK has laid the window out, so call WaitMapped first.
// Positions are relative to the GdkWindow the widget is placed in, in pixels and not in template
// units.
GtkAllocation Place(GtkWidget* widget)
{
    GtkAllocation allocation{};
    gtk_widget_get_allocation(widget, &allocation);
    return allocation;
}

// The decoded picture the first image below a widget shows; null for none.
GdkPixbuf* ShownPicture(GtkWidget* widget)
{
    // An image can also hold an icon name or nothing, so the storage type is asked first. The
    // picture stays the image's own: callers must not unref it.
    if (GTK_IS_IMAGE(widget) && gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_PIXBUF) {
        return gtk_image_get_pixbuf(GTK_IMAGE(widget));
    }
    GdkPixbuf* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        // The search goes depth first and stops at the first hit. The list itself belongs to the
        // caller and is freed here, while the widgets in it stay with their container.
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
            found = ShownPicture(GTK_WIDGET(child->data));
        }
        g_list_free(children);
    }
    return found;
}

// Lets GTK lay out and map what is pending.
void Settle()
{
    // The bound ends the loop even when handling one event keeps queuing another. FALSE makes each
    // turn return at once instead of waiting for an event.
    for (int i = 0; i < 200 && gtk_events_pending(); ++i) {
        gtk_main_iteration_do(FALSE);
    }
}

void WaitMapped(GtkWidget* window)
{
    // Mapping needs answers from the X server, so the loop sleeps 1 ms between turns, for 500
    // turns at most. Running out is not reported here; the caller's own checks have to notice it.
    for (int i = 0; i < 500 && !gtk_widget_get_mapped(window); ++i) {
        gtk_main_iteration_do(FALSE);
        g_usleep(1000);
    }
    Settle();
}

// A key press as the X server would deliver it to the focused field, put
// through GTK's own event dispatch.
void PressEscape(GtkWidget* focus)
{
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own;
    // otherwise the widget's window would lose the reference that keeps it alive.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(focus)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_Escape;
    GdkDisplay* display = gtk_widget_get_display(focus);
    // GTK expects input events to name their device, so the seat's keyboard is set as for a real
    // key press.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The keycode for Escape depends on the server's keymap, so it is looked up. With no match it
    // stays 0 and the keyval alone names the key.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Escape, &keys, &count) &&
        count > 0) {
        event->key.hardware_keycode = guint16(keys[0].keycode);
    }
    g_free(keys);
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// A dialog the case failed to close is closed after a while, so a failure
// never leaves the loop running; the case then fails on what was written.
void CloseLater(CDialog& dialog)
{
    // The timeout fires only while a main loop runs, and G_SOURCE_REMOVE makes it fire once. The
    // lambda captures nothing because GLib takes a plain function pointer; the dialog travels as
    // the data argument.
    g_timeout_add(
        5000,
        [](gpointer data) -> gboolean {
            ADD_FAILURE() << "the dialog was still open";
            static_cast<CDialog*>(data)->Close();
            return G_SOURCE_REMOVE;
        },
        &dialog);
}

// Saves the window for a person to look at when the variable names a file.
void SaveShot(GtkWidget* window)
{
    const char* path = std::getenv("LAUNCHER_SCREENSHOT");
    if (path == nullptr) {
        return;
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, gdk_window_get_width(gdkWindow),
                                                 gdk_window_get_height(gdkWindow));
    // The grab returns a new picture or null, and a new one is released here. A failed save is
    // ignored, since the shot is no part of what the case checks.
    if (shot != nullptr) {
        gdk_pixbuf_save(shot, path, "png", nullptr, nullptr);
        g_object_unref(shot);
    }
}

}  // namespace

TEST_F(LauncherX11Test, TheDialogShowsTheTemplateAndStartGameWritesTheChoice)
{
    TestRunOnXServer([&] {
        if (MfcIsHeadless()) {
            GTEST_SKIP() << "GTK could not open the display";
        }
        PlaceGame();
        // Stored before the dialog opens and never touched in it: finding 85 again at the end
        // shows that the value was read in and written back.
        Store("refreshrate", 85);
        bool driven = false;
        // The callback drives the open dialog, and Run hands back the dialog's result. The flag
        // shows that the callback was entered at all, as its checks would otherwise be missed
        // silently.
        const INT_PTR result = Run([&](CDialog& dialog) {
            driven = true;
            GtkWidget* window = static_cast<GtkWidget*>(dialog.GetWidget());
            ASSERT_NE(window, nullptr);
            WaitMapped(window);
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Ferrowind: Rekindled");
            for (const char* caption : {"Available 3D Adapter", "Screen resolution", "Multisampling",
                                        "Anisoptropic Filtering", "Fullscreen", "Vertical Sync", "Start game", "Cancel",
                                        "Max. Refresh rate", "Hz"}) {
                EXPECT_NE(gtk_test_find_widget(window, caption, GTK_TYPE_WIDGET), nullptr) << caption;
            }
            for (int id : {CWinSetupDlg::IdAdapter, CWinSetupDlg::IdResolution, CWinSetupDlg::IdMultisampling,
                           CWinSetupDlg::IdAnisotropy, CWinSetupDlg::IdRefreshRate}) {
                GtkWidget* widget = WidgetOf(dialog, id);
                ASSERT_NE(widget, nullptr) << id;
                EXPECT_TRUE(gtk_widget_get_mapped(widget)) << id;
            }
            EXPECT_FALSE(gtk_widget_get_sensitive(WidgetOf(dialog, CWinSetupDlg::IdAdapter)));
            EXPECT_TRUE(gtk_widget_get_sensitive(WidgetOf(dialog, CWinSetupDlg::IdResolution)));

            // OK and Cancel stand where the template puts them, in the same
            // scale: 260 and 165 units from the left, 163 from the top.
            const GtkAllocation ok = Place(WidgetOf(dialog, IDOK));
            const GtkAllocation cancel = Place(WidgetOf(dialog, IDCANCEL));
            const GtkAllocation adapterCaption = Place(WidgetOf(dialog, CWinSetupDlg::IdAdapterCaption));
            // The scale comes from the distance between the two buttons, 95 units: with x at 520
            // and 330 it is 190 / 95 = 2. OK must then stand at 520, the caption at 14, and OK be
            // 180 wide. An offset common to both buttons leaves the scale alone but fails the
            // check on ok.x.
            const double unitX = double(ok.x - cancel.x) / (260 - 165);
            EXPECT_GT(unitX, 1.0);
            EXPECT_NEAR(ok.x, 260 * unitX, 2.0);
            EXPECT_NEAR(adapterCaption.x, 7 * unitX, 2.0);
            EXPECT_EQ(ok.y, cancel.y);
            EXPECT_NEAR(ok.width, 90 * unitX, 2.0);
            EXPECT_GT(ok.y, adapterCaption.y);
            // The banner and the icon are the compiled-in images, decoded.
            // (No early return here: the dialog must still be closed below.)
            GdkPixbuf* banner = ShownPicture(window);
            EXPECT_NE(banner, nullptr);
            if (banner != nullptr) {
                // The picture must be scaled with the dialog: at 2 pixels a unit, 343 units give
                // 686 pixels.
                EXPECT_NEAR(gdk_pixbuf_get_width(banner), 343 * unitX, 2.0);
            }
            GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(window));
            EXPECT_NE(icon, nullptr);
            if (icon != nullptr) {
                EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
            }
            SaveShot(window);

            GtkWidget* resolution = WidgetOf(dialog, CWinSetupDlg::IdResolution);
            gtk_combo_box_set_active(GTK_COMBO_BOX(resolution),
                                     ComboIndexOf(dialog, CWinSetupDlg::IdResolution, u"1024 x 768"));
            GtkWidget* fullScreen = gtk_test_find_widget(window, "Fullscreen", GTK_TYPE_CHECK_BUTTON);
            ASSERT_NE(fullScreen, nullptr);
            // One click toggles the box, and the 0 expected for "fullscreen" below means it was
            // ticked before.
            gtk_button_clicked(GTK_BUTTON(fullScreen));
            Settle();
            GtkWidget* start = gtk_test_find_widget(window, "Start game", GTK_TYPE_BUTTON);
            ASSERT_NE(start, nullptr);
            EXPECT_TRUE(gtk_widget_activate(start));
            CloseLater(dialog);
        });
        EXPECT_TRUE(driven);
        EXPECT_EQ(result, IDOK);
        const char* names[] = {"adapter", "resolution_w", "resolution_h", "fullscreen",
                               "vsynch",  "anisotropy",   "multisampling", "refreshrate"};
        // Paired with the names by index. 1024, 768 and the fullscreen 0 come from the choices
        // made above and 85 from the value stored beforehand; the other four are settings this
        // case leaves alone.
        const int64_t expected[] = {0, 1024, 768, 0, 1, 2, 1, 85};
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(Stored(names[i]), expected[i]) << names[i];
        }
        // The path is made canonical so that a symbolic link in the work folder's path does not
        // spoil the comparison. The whole text is compared, so a second recorded start would fail
        // too.
        EXPECT_EQ(WaitForStarts(1), "0|" + std::filesystem::canonical(work).string() + "\n");
    });
}

TEST_F(LauncherX11Test, EscapeClosesTheDialogAndWritesNothing)
{
    TestRunOnXServer([&] {
        if (MfcIsHeadless()) {
            GTEST_SKIP() << "GTK could not open the display";
        }
        PlaceGame();
        const INT_PTR result = Run([&](CDialog& dialog) {
            GtkWidget* window = static_cast<GtkWidget*>(dialog.GetWidget());
            WaitMapped(window);
            // A choice is changed first, so that there is something Escape has to throw away.
            gtk_button_clicked(GTK_BUTTON(gtk_test_find_widget(window, "Fullscreen", GTK_TYPE_CHECK_BUTTON)));
            GtkWidget* field = WidgetOf(dialog, CWinSetupDlg::IdRefreshRate);
            // The key goes to the text field, which sees it before the dialog does: Escape has to
            // close the dialog from there as well.
            gtk_widget_grab_focus(field);
            Settle();
            PressEscape(field);
            CloseLater(dialog);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_FALSE(AnyStored());
        // A game started by mistake would write its file a little later, so it gets a moment
        // before the file's absence is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(std::filesystem::exists(folder + "/started.txt"));
    });
}

TEST_F(LauncherX11Test, OnADisplayWithOpenGLTheAdapterListShowsTheOpenGLAdapter)
{
    TestRunOnXServer(
        [&] {
            if (MfcIsHeadless()) {
                GTEST_SKIP() << "GTK could not open the display";
            }
            // The game's own choice: no back end named by the environment.
            unsetenv(platform::d3d9::kBackendVariable);
            std::string why;
            if (!platform::d3d9::OpenGLContextAvailable(why)) {
                GTEST_SKIP() << "no OpenGL context on this X server: " << why;
            }
            // Declared outside the callback because the checks run after the dialog has closed.
            SDialogView view;
            Run([&](CDialog& dialog) {
                view = Look(dialog);
                dialog.Close();
            });
            // Fatal on a wrong count, as the next line reads the first entry.
            ASSERT_EQ(view.adapters.size(), 1u);
            // rfind with position 0 tests for a prefix; what follows "on " depends on the
            // machine's OpenGL renderer.
            EXPECT_EQ(view.adapters[0].rfind(u"Dunmarch OpenGL 4.5 on ", 0), 0u);
            // That back end's modes: the server's one screen size.
            ASSERT_EQ(view.resolutions.size(), 1u);
            // Tied to the screen argument below, width x height x colour depth: change the two
            // together.
            EXPECT_EQ(view.resolutions[0], u"1280 x 1024");
        },
        "1280x1024x24");
}
