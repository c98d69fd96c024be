#pragma once
// A dialog from a dialog template, run modally with a message loop of our own, so that the
// dialog and its children see each queued message first (PreTranslateMessage) before the
// dialog manager's keyboard handling and the dispatch.

#include "win32/window.h"

namespace slide::win32 {

class ModalDialog : public Window {
public:
    // Creates the dialog from template `templateId` of this program and runs it until End.
    // `owner` (if any) is disabled meanwhile. Returns End's value, or -1 when the dialog cannot
    // be created. The dialog window is destroyed before this returns.
    INT_PTR RunModal(int templateId, HWND owner);
    // Ends the modal loop with `result`.
    void End(INT_PTR result);
    bool IsRunning() const { return running_; }

protected:
    // WM_INITDIALOG; TRUE lets the dialog manager give the focus to the first control.
    virtual BOOL OnInitDialog() { return TRUE; }
    // Enter (IDOK) and Escape or the dialog manager's close (IDCANCEL).
    virtual void OnOK() { End(IDOK); }
    virtual void OnCancel() { End(IDCANCEL); }

    // Routes IDOK and IDCANCEL to OnOK and OnCancel; everything else goes to Default, which
    // for a dialog means the dialog manager's own processing.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    // Offers `message` to the window it is for and each of its parents up to this dialog.
    bool PreTranslate(MSG& message);

    bool running_ = false;
    bool passedOn_ = false;  // the message being handled went to Default
    INT_PTR result_ = 0;
};

}  // namespace slide::win32
