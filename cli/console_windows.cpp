// The key wait on Windows: one key-down event from the console's own input, in raw mode.
#include "cli/console.h"

#include <windows.h>

namespace ondrix {

namespace {

// Shared with the control handler, which runs on a thread of its own.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

BOOL WINAPI restore_on_close(DWORD) {
    SetConsoleMode(console_input, saved_mode);
    // The default handler then ends the process.
    return FALSE;
}

// Modifier and lock keys pressed alone do not end the wait.
bool is_modifier_or_lock(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

// A key-down event that yields a character, or a special key such as a cursor or function key.
bool ends_the_wait(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
        return false;
    }
    return record.Event.KeyEvent.uChar.UnicodeChar != 0 ||
           !is_modifier_or_lock(record.Event.KeyEvent.wVirtualKeyCode);
}

} // namespace

void wait_for_key() {
    const HANDLE input =
        CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) {
        CloseHandle(input);
        return;
    }
    console_input = input;
    saved_mode = mode;
    SetConsoleCtrlHandler(restore_on_close, TRUE);
    // Raw: no line input, no echo, and Ctrl+C arrives as a key, not as a signal.
    const DWORD raw_mode =
        mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    if (SetConsoleMode(input, raw_mode)) {
        INPUT_RECORD record{};
        DWORD count = 0;
        while (ReadConsoleInputW(input, &record, 1, &count) && count == 1 &&
               !ends_the_wait(record)) {
        }
        // The key's release and anything typed with it stay out of the next program's input.
        FlushConsoleInputBuffer(input);
    }
    SetConsoleMode(input, saved_mode);
    SetConsoleCtrlHandler(restore_on_close, FALSE);
    console_input = INVALID_HANDLE_VALUE;
    CloseHandle(input);
}

} // namespace ondrix
