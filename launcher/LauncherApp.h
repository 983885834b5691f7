// The launcher's application: texts in the user's language from the table
// compiled into the program, the display settings in the game's registry
// profile, the dialog, and the start of the game program.
#pragma once

#include "platform/mfc/afxwin.h"

#include <memory>
#include <string>

class CBaseText;
class CWinSetupDlg;

class CWinSetupApp : public CWinApp {
public:
    // The section of the display settings.
    explicit CWinSetupApp(const char16_t* section);
    ~CWinSetupApp() override;

    BOOL InitInstance() override;

    // Reads the compiled text table's block for the language code (the first
    // block when the table has none for it). False when the program carries
    // no table or the table does not read.
    bool LoadTexts(const std::string& languageCode);
    int GetProfileValue(const char* key, int defaultValue);
    void WriteProfileValue(const char* key, int value);

    const CBaseText* GetTexts() const { return texts.get(); }
    // What the last run's dialog answered (IDOK, IDCANCEL, or -1).
    INT_PTR GetDialogResult() const { return dialogResult; }
    // The game program beside the launcher.
    static std::string GamePath();

private:
    // Starts the game program; a failure is shown with the program's path.
    void StartGame();

    std::u16string section;
    std::unique_ptr<CBaseText> texts;
    INT_PTR dialogResult = -1;
};

// The compiled resources: the text table, the icon and the picture, and the
// dialog template. Registers them once.
void LauncherRegisterResources();
