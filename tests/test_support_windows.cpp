// Runs of the built program, on Windows.
#include "test_support.h"

#include <stdexcept>
#include <string>
#include <windows.h>

namespace ondrix_test {

namespace {

// The wide form of a UTF-8 name or command line, for the wide system calls, which reach every
// name; the ANSI ones would lose what lies outside the code page.
std::wstring to_utf16(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 0) {
        throw std::runtime_error("not UTF-8: " + text);
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    wide.pop_back(); // the terminator, which size counts
    return wide;
}

// One argument as the C runtime splits a command line: quoted when it holds blanks or quotes,
// with the backslashes before a quote doubled.
std::string quote(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

HANDLE open_inheritable(const std::string& path, bool for_writing) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(to_utf16(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Standard output is a text stream on Windows: its lines end in CR LF.
std::string without_carriage_returns(std::string text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lines += text[i];
        }
    }
    return lines;
}

} // namespace

RunResult run_ondrix(const std::vector<std::string>& arguments, const Stdin& input,
                     const ProcessSetup& setup) {
    if (input.piped) {
        throw std::runtime_error("piped input is only tested on POSIX systems");
    }
    if (!setup.environment.empty() || setup.file_size_limit != 0) {
        throw std::runtime_error("the program's process is only set up on POSIX systems");
    }
    const ScratchDir outputs;
    const std::string out_path = outputs.path("stdout");
    const std::string err_path = outputs.path("stderr");

    std::string command_line = quote(ONDRIX_BINARY);
    for (const std::string& argument : arguments) {
        command_line += " " + quote(argument);
    }

    std::wstring wide_command_line = to_utf16(command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = open_inheritable(input.file.empty() ? "NUL" : input.file, false);
    startup.hStdOutput = open_inheritable(out_path, true);
    startup.hStdError = open_inheritable(err_path, true);
    PROCESS_INFORMATION process{};
    // Detached: the program has no console, so its key wait cannot block.
    const std::wstring folder = setup.folder.empty() ? std::wstring() : to_utf16(setup.folder);
    const bool started =
        CreateProcessW(nullptr, wide_command_line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                       nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    DWORD exit_code = static_cast<DWORD>(-1);
    bool finished = true;
    if (started) {
        const auto limit_ms = static_cast<DWORD>(run_time_limit().count() * 1000);
        if (WaitForSingleObject(process.hProcess, limit_ms) != WAIT_OBJECT_0) {
            finished = false;
            TerminateProcess(process.hProcess, static_cast<UINT>(-1));
            WaitForSingleObject(process.hProcess, INFINITE);
            ADD_FAILURE() << "timed out: the program ran longer than " << run_time_limit().count()
                          << " s and was killed: " << command_line.substr(0, 200);
        }
        GetExitCodeProcess(process.hProcess, &exit_code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        const DWORD error = GetLastError();
        ADD_FAILURE() << "the program did not start (error " << error
                      << "): " << command_line.substr(0, 200);
    }
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);

    RunResult result;
    result.exit_code = started && finished ? static_cast<int>(exit_code) : -1;
    result.out = without_carriage_returns(read_file(out_path));
    result.err = read_file(err_path);
    return result;
}

} // namespace ondrix_test
