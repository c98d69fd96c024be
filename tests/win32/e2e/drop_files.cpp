// drop_files TITLE PATH...: drops the files on the top-level window with that title, as a file
// manager does: one WM_DROPFILES carrying an HDROP with the paths in the order given. The
// end-to-end test of slidesmith.exe uses it, since xdotool cannot drag files between programs.
// Exits 0 once the message is posted, 2 when the window is not there, 1 on any other failure.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: drop_files TITLE PATH...\n");
        return 1;
    }
    HWND target = FindWindowA(nullptr, argv[1]);
    if (!target) {
        std::fprintf(stderr, "drop_files: no window titled \"%s\"\n", argv[1]);
        return 2;
    }
    // The path list: each path ends with a zero, the list with a second zero.
    std::string list;
    for (int i = 2; i < argc; ++i) {
        list += argv[i];
        list += '\0';
    }
    list += '\0';
    // A window handle is valid across processes but a memory handle is not: the HDROP has to
    // live in the receiving program. Wine's DragQueryFile reads fixed memory through the
    // pointer that is its handle, so the DROPFILES block is written into that program's memory
    // (its DragFinish then fails to free it, harmlessly). A test seam for Wine only.
    std::string block(sizeof(DROPFILES), '\0');
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.pt = POINT{100, 100};
    header.fNC = FALSE;
    header.fWide = FALSE;
    std::memcpy(block.data(), &header, sizeof(header));
    block += list;

    DWORD processId = 0;
    GetWindowThreadProcessId(target, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) {
        std::fprintf(stderr, "drop_files: cannot open the window's process\n");
        return 1;
    }
    void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    SIZE_T written = 0;
    const bool copied = remote && WriteProcessMemory(process, remote, block.data(), block.size(), &written) &&
                        written == block.size();
    CloseHandle(process);
    if (!copied || !PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0)) {
        std::fprintf(stderr, "drop_files: the drop could not be delivered\n");
        return 1;
    }
    return 0;
}
