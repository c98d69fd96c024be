#pragma once
// A window object with message dispatch: the base of every window class of the builder.
//
// A Window receives the messages of one native window, either one it creates (Create, with a
// class registered through RegisterWindowClass) or one that exists already, such as a control
// of a dialog template (Subclass). Derived classes override OnMessage and route the messages
// they handle through a table of member functions:
//
//     LRESULT SkinButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
//         static constexpr win32::MessageHandler<SkinButton> kMessages[] = {
//             {WM_MOUSEMOVE, &SkinButton::OnMouseMove},
//             {WM_MOUSELEAVE, &SkinButton::OnMouseLeave},
//         };
//         LRESULT result = 0;
//         if (win32::Dispatch(*this, kMessages, message, wParam, lParam, result)) return result;
//         return Default(message, wParam, lParam);
//     }

#include <windows.h>

#include <cstddef>

namespace slide::win32 {

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return window_; }
    // The object that receives the messages of `window`, or nullptr.
    static Window* FromHandle(HWND window);

    // Creates a window of a class whose window procedure is Window::Procedure (see
    // RegisterWindowClass); this object receives its messages from WM_NCCREATE on.
    // `rect` is in the parent's client coordinates (screen coordinates without a parent).
    bool Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle,
                const RECT& rect, HWND parent, int id = 0);
    // Takes over an existing window: OnSubclassing runs first, then its messages come here and
    // Default passes them on to its previous window procedure.
    bool Subclass(HWND window);
    // Destroys the native window (if any); the object stays.
    void Destroy();

    // The window procedure of every class registered for Window objects.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Offered each queued message addressed to this window or one of its children before it is
    // dispatched, by a message loop that asks (ModalDialog's). True consumes the message.
    virtual bool PreTranslateMessage(MSG& message);

    // For a parent: hands WM_COMMAND and WM_DRAWITEM from a child control to that child's
    // object (OnReflected). True when the child has dealt with it completely and the parent
    // must not process it further.
    static bool ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    // Every message of the window. The default passes it on (Default).
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The processing the window would get without this object: the previous window procedure
    // of a subclassed window, DefWindowProc for a created one.
    virtual LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // Called by Subclass before the window's messages are taken over.
    virtual void OnSubclassing() {}
    // A notification of this control reflected by its parent (see ReflectToChild): WM_COMMAND
    // with the notification code in the high word of wParam, or WM_DRAWITEM. Return true to
    // keep the parent from processing it.
    virtual bool OnReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Takes over `window` for this object without subclassing (dialogs do this themselves).
    void Attach(HWND window);
    void Detach();

private:
    HWND window_ = nullptr;
    WNDPROC previous_ = nullptr;  // the subclassed window's own procedure
};

// One entry of a message table: the message and the member function that handles it.
template <class T>
struct MessageHandler {
    UINT message;
    LRESULT (T::*handle)(WPARAM wParam, LPARAM lParam);
};

// Calls the handler of `message` in `table`, if it has one; false when it has none.
template <class T, size_t N>
bool Dispatch(T& target, const MessageHandler<T> (&table)[N], UINT message, WPARAM wParam,
              LPARAM lParam, LRESULT& result) {
    for (const MessageHandler<T>& entry : table) {
        if (entry.message == message) {
            result = (target.*entry.handle)(wParam, lParam);
            return true;
        }
    }
    return false;
}

// Ends the mouse tracking of `window` with a WM_MOUSELEAVE when the pointer leaves it.
bool RequestMouseLeave(HWND window);

}  // namespace slide::win32
