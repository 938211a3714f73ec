/*
 * Holds the Windows test helpers. RunProgram quotes each argument into one command line and opens
 * the output files as inheritable handles. It starts the program with CreateProcessW and waits for
 * its exit code. The text helpers give the Windows forms that the tests expect.
 */
#include <windows.h>

#include <memory>
#include <system_error>

#include "hostapi/utf8_paths.h"
#include "run_program_test.h"

namespace vellhost {

namespace {

struct HandleCloser {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so both values must be
    // skipped.
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// One argument as the C library's parser of the command line reads it back: quoted, with the
// backslashes before a quote (and before the closing quote) doubled.
std::wstring Quoted(const std::wstring& argument) {
    // Backslashes are counted and held back until the next character decides how many to write.
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n+1, so a\"b becomes "a\\\"b". Elsewhere they stay
        // as they were: C:\d stays C:\d.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

UniqueHandle InheritableOutput(const std::filesystem::path& path) {
    // Marking the handle inheritable and passing TRUE to CreateProcessW lets the child write
    // through it.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // CREATE_ALWAYS truncates an existing file. FILE_SHARE_READ lets others read the file only
    // while this handle is open.
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
}

} // namespace

int RunProgram(const std::vector<std::string>& arguments, const std::filesystem::path& out,
               const std::filesystem::path& err) {
    std::wstring commandLine;
    // Every argument is quoted, the program's own name too.
    for (const std::string& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(hostapi::PathFromUtf8(argument).wstring());
    UniqueHandle output = InheritableOutput(out);
    UniqueHandle errors = InheritableOutput(err);
    // If either file cannot be opened, no process is started.
    if (output.get() == INVALID_HANDLE_VALUE || errors.get() == INVALID_HANDLE_VALUE)
        return -1;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The child shares the parent's standard input.
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.get();
    startup.hStdError = errors.get();
    PROCESS_INFORMATION process{};
    // at(0) throws std::out_of_range for an empty argument list.
    const std::wstring program = hostapi::PathFromUtf8(arguments.at(0)).wstring();
    // CreateProcessW may write into the command line, so it gets the mutable buffer from data().
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    // The process handle closes when the function returns. The thread handle is not needed and is
    // closed at once.
    UniqueHandle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &status))
        return -1;
    // Exit codes above INT_MAX, such as 0xC0000005, come back negative.
    return static_cast<int>(status);
}

ReferenceExample PlatformReferenceExample() {
    return {"FileRef ( \"C:\\Users\\a\\b.txt\" )", "size:0,0\nfile:b.txt\nfilewin:/C:/Users/a/b.txt\n"};
}

std::string MissingFolderMessage() {
    return "File: cannot open \"/nonexistent/a.jpg\": " +
           std::system_category().message(ERROR_PATH_NOT_FOUND);
}

std::string DefaultFilePathIn(const std::filesystem::path& folder) {
    // generic_u8string uses forward slashes, so C:\Users\a gives
    // "file:/C:/Users/a/Untitled.fmp12".
    return "file:/" + hostapi::Utf8FromPath(folder.generic_u8string()) + "/Untitled.fmp12";
}

} // namespace vellhost
