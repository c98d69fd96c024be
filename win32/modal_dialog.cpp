/*
 * Runs a template dialog modally on a private message loop. Each queued message is offered to the
 * window objects first, then to the dialog manager, then dispatched. DialogProcedure turns what it
 * receives into OnMessage calls, and passedOn_ tells it whether Default was reached, which decides
 * between FALSE (dialog manager continues) and TRUE (handled).
 */
#include "win32/modal_dialog.h"

namespace slide::win32 {
namespace {

// Messages whose result a dialog procedure returns directly instead of through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    // For these the system reads the procedure's return value itself: WM_CTLCOLORSTATIC expects a
    // brush handle, so storing the brush in DWLP_MSGRESULT and returning TRUE would hand back 1 as
    // the brush.
    return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_COMPAREITEM ||
           message == WM_VKEYTOITEM || message == WM_CHARTOITEM || message == WM_QUERYDRAGICON ||
           message == WM_INITDIALOG;
}

}  // namespace

INT_PTR ModalDialog::RunModal(int templateId, HWND owner) {
    if (Handle()) return -1;
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner,
                                     &ModalDialog::DialogProcedure, reinterpret_cast<LPARAM>(this));
    if (!dialog) return -1;
    running_ = true;
    result_ = 0;
    // EnableWindow returns 0 when the window was enabled before, so an owner that was already
    // disabled stays disabled afterwards.
    const bool disabledOwner = owner && EnableWindow(owner, FALSE) == 0;
    if (!IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOW);
    MSG msg;
    while (running_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // leave it for the outer loop
            break;
        }
        if (got == -1) break;
        if (PreTranslate(msg)) continue;
        if (Handle() && IsDialogMessageW(Handle(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    running_ = false;
    // Enabled before the dialog is destroyed, so that the owner can take the activation; otherwise
    // Windows may activate another program's window.
    if (disabledOwner) EnableWindow(owner, TRUE);
    if (Handle()) DestroyWindow(Handle());
    return result_;
}

void ModalDialog::End(INT_PTR result) {
    result_ = result;
    running_ = false;
    if (Handle()) PostMessageW(Handle(), WM_NULL, 0, 0);  // wake the loop
}

LRESULT ModalDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // BN_CLICKED is 0, so this also matches the IDOK and IDCANCEL commands the dialog manager
    // makes from Enter and Escape.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case IDOK:
                OnOK();
                return 0;
            case IDCANCEL:
                OnCancel();
                return 0;
            default:
                break;
        }
    }
    return Default(message, wParam, lParam);
}

LRESULT ModalDialog::Default(UINT, WPARAM, LPARAM) {
    // Calls no window procedure: the flag makes DialogProcedure return FALSE, and the 0 below is
    // then unused.
    passedOn_ = true;
    return 0;
}

INT_PTR CALLBACK ModalDialog::DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* object = reinterpret_cast<ModalDialog*>(lParam);
        if (!object) return FALSE;
        object->Attach(dialog);
        return object->OnInitDialog();
    }
    auto* object = static_cast<ModalDialog*>(FromHandle(dialog));
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object yet and are left to
    // the dialog manager.
    if (!object) return FALSE;
    LRESULT result = 0;
    if (ReflectToChild(message, wParam, lParam, result)) {
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
        return TRUE;
    }
    // Handling a message can send another to this dialog, re-entering here; saving and restoring
    // the flag keeps the inner message from changing the outer one's answer.
    const bool outer = object->passedOn_;
    object->passedOn_ = false;
    result = object->OnMessage(message, wParam, lParam);
    const bool passedOn = object->passedOn_;
    object->passedOn_ = outer;
    if (message == WM_NCDESTROY) object->Detach();
    if (passedOn) return FALSE;
    if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

bool ModalDialog::PreTranslate(MSG& message) {
    for (HWND window = message.hwnd; window; window = GetParent(window)) {
        Window* object = FromHandle(window);
        if (object && object->PreTranslateMessage(message)) return true;
        // Stops at the dialog because GetParent would go on to its owner.
        if (window == Handle()) break;
    }
    return false;
}

}  // namespace slide::win32
