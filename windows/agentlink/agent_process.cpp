#include "windows/agentlink/agent_process.h"

#include "windows/agentlink/host_call_service.h"

#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vell::winlink {
namespace {

constexpr wchar_t kAgentFileName[] = L"Drossel32.exe";
// The agent's folder is Drossel32-<fingerprint>, or, where a folder of that name is not this user's own,
// the first of Drossel32-<fingerprint>-1 ... -15 that is or can be made so.
constexpr int kAgentFolderNames = 16;
constexpr UINT kQuitExitCode = 0x71756974;
constexpr int32_t kStartFailed = static_cast<int32_t>(0x80004005);     // E_FAIL
constexpr int32_t kNoProcessHandle = static_cast<int32_t>(0x8000FFFF); // E_UNEXPECTED

int32_t FromSystemError(DWORD error) {
    return error == 0 ? 0 : static_cast<int32_t>(0x80070000u | (error & 0xFFFF));
}

int32_t LastError() {
    const int32_t status = FromSystemError(GetLastError());
    return status != 0 ? status : kStartFailed;
}

struct OwnedHandle {
    HANDLE value = nullptr;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    OwnedHandle(OwnedHandle&& other) noexcept : value(other.value) { other.value = nullptr; }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        std::swap(value, other.value);
        return *this;
    }
    ~OwnedHandle() { Reset(); }
    void Reset() {
        if (value != nullptr)
            CloseHandle(value);
        value = nullptr;
    }
};

// The agent that this process started: its process (synchronise and terminate access), and the watcher
// thread that waits for its exit or for the stop.
struct AgentProcess {
    OwnedHandle process;
    OwnedHandle stop; // set to end the watcher
    std::thread watcher;
};

std::mutex g_lock;
AgentProcess g_agent;             // process.value null: none started
std::atomic<bool> g_ended{false}; // the started or adopted agent has ended

void Watch(HANDLE process, HANDLE stop) {
    const HANDLE waits[] = {process, stop};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        g_ended = true;
        SetAdmittedCaller(0);
    }
}

// Ends the watcher and forgets the started agent (terminating it first when `terminate`). Lock held.
void ReleaseAgent(bool terminate, std::chrono::milliseconds limit) {
    if (g_agent.process.value == nullptr)
        return;
    if (WaitForSingleObject(g_agent.process.value, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0 &&
        terminate) {
        TerminateProcess(g_agent.process.value, kQuitExitCode);
        WaitForSingleObject(g_agent.process.value, static_cast<DWORD>(limit.count()));
    }
    SetEvent(g_agent.stop.value);
    if (g_agent.watcher.joinable())
        g_agent.watcher.join();
    g_agent = AgentProcess{};
    SetAdmittedCaller(0);
}

std::wstring FileNamePart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A running agent that may be adopted: a child of this process running "Drossel32.exe" whose version
// resource names the company. An agent started by another process serves another host.
bool IsAgentProcessEntry(const PROCESSENTRY32W& entry, const std::wstring& companyName) {
    if (_wcsicmp(entry.szExeFile, kAgentFileName) != 0 || entry.th32ParentProcessID != GetCurrentProcessId())
        return false;
    OwnedHandle modules(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, entry.th32ProcessID));
    if (modules.value == nullptr)
        return false;
    MODULEENTRY32W module{};
    module.dwSize = sizeof(module);
    for (BOOL more = Module32FirstW(modules.value, &module); more;
         more = Module32NextW(modules.value, &module)) {
        if (_wcsicmp(FileNamePart(module.szExePath).c_str(), kAgentFileName) == 0 &&
            CompanyNameMatches(module.szExePath, companyName))
            return true;
    }
    return false;
}

// The pid of an adoptable running agent, 0 for none.
uint32_t FindRunningAgent(const std::wstring& companyName) {
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.value == nullptr)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.value, &entry); more;
         more = Process32NextW(snapshot.value, &entry)) {
        if (IsAgentProcessEntry(entry, companyName))
            return entry.th32ProcessID;
    }
    return 0;
}

uint64_t Fingerprint(const void* data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<const uint8_t*>(data)[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool SameContent(HANDLE file, const void* program, size_t size) {
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file, &length) || static_cast<uint64_t>(length.QuadPart) != size)
        return false;
    std::vector<uint8_t> bytes(size);
    DWORD read = 0;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
        !ReadFile(file, bytes.data(), static_cast<DWORD>(size), &read, nullptr) || read != size)
        return false;
    return std::memcmp(bytes.data(), program, size) == 0;
}

// Opens the agent program for reading, refusing writers while it is held, when it holds these bytes.
OwnedHandle OpenHeld(const std::wstring& path, const void* program, size_t size) {
    OwnedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.value != nullptr && !SameContent(file.value, program, size))
        file.Reset();
    return file;
}

// The SID of the user this process runs as, in `buffer`; null when the token cannot be read.
PSID CurrentUser(std::vector<uint8_t>& buffer) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    OwnedHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return nullptr;
    return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

struct LocalMemory {
    void* value = nullptr;
    LocalMemory() = default;
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    ~LocalMemory() { LocalFree(value); }
};

// Makes the folder owned by the user, with an access list that lets the user alone in (and that the
// program written into it inherits). Answers 0, ERROR_ALREADY_EXISTS or another system error.
DWORD CreateOwnFolder(const std::wstring& folder, PSID user) {
    LocalMemory userText;
    if (!ConvertSidToStringSidW(user, reinterpret_cast<LPWSTR*>(&userText.value)))
        return GetLastError();
    const std::wstring sid = static_cast<const wchar_t*>(userText.value);
    const std::wstring descriptor = L"O:" + sid + L"D:P(A;OICI;FA;;;" + sid + L")";
    LocalMemory security;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1,
                                                              &security.value, nullptr))
        return GetLastError();
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), security.value, FALSE};
    return CreateDirectoryW(folder.c_str(), &attributes) ? 0 : GetLastError();
}

// Whether an access entry lets its holder add, remove or change anything in the folder or in what it
// holds, or change the folder's own security.
bool GrantsChange(ACCESS_MASK mask) {
    constexpr ACCESS_MASK kChanges = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA |
                                     FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    return (mask & kChanges) != 0;
}

// Whether the folder found at the place is this user's own: a folder and no reparse point, owned by the
// user, and its access list lets nobody but the user and the system change it or what it holds. A folder
// that another user made, or that others may write into, could hold a program or a library of theirs
// beside ours.
bool IsOwnFolder(const std::wstring& folder, PSID user) {
    OwnedHandle handle(CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle.value == nullptr || !GetFileInformationByHandle(handle.value, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    PSID owner = nullptr;
    PACL access = nullptr;
    LocalMemory security;
    if (GetSecurityInfo(handle.value, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &access, nullptr, &security.value) != ERROR_SUCCESS ||
        owner == nullptr || !EqualSid(owner, user) || access == nullptr)
        return false;
    SID system{SID_REVISION, 1, SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}};
    for (DWORD i = 0; i < access->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(access, i, &entry))
            return false;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return false;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        PSID holder = const_cast<DWORD*>(&allowed->SidStart);
        if (GrantsChange(allowed->Mask) && !EqualSid(holder, user) && !EqualSid(holder, &system))
            return false;
    }
    return true;
}

// The folder of the agent program of these bytes, the `attempt`th name of its kAgentFolderNames.
std::wstring AgentFolder(const void* program, size_t size, int attempt) {
    const std::wstring path = AgentExecutablePath(program, size);
    if (path.empty())
        return {};
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    return attempt == 0 ? folder : folder + L"-" + std::to_wstring(attempt);
}

// Finds or makes a folder of the user's own for the agent program; answers its program's path.
int32_t PrepareAgentFolder(const void* program, size_t size, std::wstring& path) {
    std::vector<uint8_t> buffer;
    const PSID user = CurrentUser(buffer);
    if (user == nullptr)
        return LastError();
    for (int attempt = 0; attempt < kAgentFolderNames; ++attempt) {
        const std::wstring folder = AgentFolder(program, size, attempt);
        if (folder.empty())
            return kStartFailed;
        const DWORD made = CreateOwnFolder(folder, user);
        if (made != 0 && made != ERROR_ALREADY_EXISTS)
            return FromSystemError(made);
        if (IsOwnFolder(folder, user)) {
            path = folder + L"\\" + kAgentFileName;
            return 0;
        }
    }
    return FromSystemError(ERROR_ACCESS_DENIED);
}

// Writes the agent program out of the module's resource, or finds it written; answers the held file.
int32_t ExtractAgentExecutable(HMODULE module, std::wstring& path, OwnedHandle& held) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), L"RT_DAEMON");
    HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
    const void* program = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = resource != nullptr ? SizeofResource(module, resource) : 0;
    if (program == nullptr || size == 0)
        return kStartFailed;
    if (const int32_t status = PrepareAgentFolder(program, size, path); status != 0)
        return status;
    held = OpenHeld(path, program, size);
    if (held.value != nullptr)
        return 0;
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    // A new file beside the place, then renamed over it: never a half-written program.
    const std::wstring temporary = folder + L"\\Drossel32." + std::to_wstring(GetCurrentProcessId()) + L"." +
                                   std::to_wstring(GetTickCount64()) + L".tmp";
    {
        OwnedHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.value == nullptr)
            return LastError();
        DWORD written = 0;
        if (!WriteFile(file.value, program, size, &written, nullptr) || written != size ||
            !FlushFileBuffers(file.value)) {
            const int32_t status = LastError();
            file.Reset();
            DeleteFileW(temporary.c_str());
            return status;
        }
    }
    // Another host starting its agent at the same time may have put the same program there meanwhile, and
    // may be starting it: that file is used, not replaced. Only a file of other bytes is replaced.
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        held = OpenHeld(path, program, size);
        if (held.value != nullptr) {
            DeleteFileW(temporary.c_str());
            return 0;
        }
        if (!MoveFileExW(temporary.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const int32_t status = LastError();
            DeleteFileW(temporary.c_str());
            return status;
        }
    }
    held = OpenHeld(path, program, size);
    return held.value != nullptr ? 0 : kStartFailed;
}

// A fresh ready event for this start, its name in the shared page.
int32_t CreateReadyEvent(char* readyEventName, OwnedHandle& event) {
    GUID id{};
    if (CoCreateGuid(&id) != S_OK)
        return kStartFailed;
    char name[128];
    std::snprintf(name, sizeof(name), "Local\\%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                  id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
    SetLastError(0);
    event = OwnedHandle(CreateEventA(nullptr, TRUE, FALSE, name));
    if (event.value == nullptr || GetLastError() == ERROR_ALREADY_EXISTS)
        return LastError();
    std::memcpy(readyEventName, name, std::strlen(name) + 1);
    return 0;
}

int32_t StartAgentProcess(const AgentStart& start) {
    std::wstring path;
    OwnedHandle held;
    if (const int32_t status = ExtractAgentExecutable(start.module, path, held); status != 0)
        return status;
    OwnedHandle ready;
    if (const int32_t status = CreateReadyEvent(start.readyEventName, ready); status != 0)
        return status;
    const std::wstring parameters = std::to_wstring(GetCurrentProcessId());
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof(execute);
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_UNICODE |
                    SEE_MASK_NO_CONSOLE;
    execute.lpVerb = L"open";
    execute.lpFile = path.c_str();
    execute.lpParameters = parameters.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute))
        return LastError();
    if (execute.hProcess == nullptr)
        return kNoProcessHandle;
    OwnedHandle process(execute.hProcess);
    held.Reset(); // the program is loaded: the file is no longer needed
    SetAdmittedCaller(GetProcessId(process.value));

    const HANDLE waits[] = {process.value, ready.value};
    const DWORD which = WaitForMultipleObjects(2, waits, FALSE, static_cast<DWORD>(start.startLimit.count()));
    if (which != WAIT_OBJECT_0 + 1) {
        // Ended first, never ready in time, or the wait failed: the start failed and leaves nothing.
        const int32_t status = which == WAIT_FAILED ? LastError() : kStartFailed;
        TerminateProcess(process.value, 0);
        WaitForSingleObject(process.value, 5000);
        SetAdmittedCaller(0);
        return status;
    }
    g_agent.stop = OwnedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (g_agent.stop.value == nullptr) {
        const int32_t status = LastError();
        TerminateProcess(process.value, 0);
        SetAdmittedCaller(0);
        return status;
    }
    g_agent.process = std::move(process);
    g_ended = false;
    g_agent.watcher = std::thread(Watch, g_agent.process.value, g_agent.stop.value);
    return 0;
}

} // namespace

std::wstring AgentExecutablePath(const void* program, size_t size) {
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH)
        return {};
    wchar_t version[17];
    std::swprintf(version, 17, L"%016llx", static_cast<unsigned long long>(Fingerprint(program, size)));
    std::wstring folder(temporary, length);
    if (folder.back() != L'\\')
        folder += L'\\';
    return folder + L"Drossel32-" + version + L"\\" + kAgentFileName;
}

bool CompanyNameMatches(const std::wstring& path, const std::wstring& companyName) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<uint8_t> info(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data()))
        return false;
    void* root = nullptr;
    UINT rootSize = 0;
    if (!VerQueryValueW(info.data(), L"\\", &root, &rootSize) || rootSize == 0)
        return false;
    WORD* translations = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &bytes))
        return false;
    for (UINT i = 0; i + 1 < bytes / sizeof(WORD); i += 2) {
        wchar_t query[64];
        std::swprintf(query, 64, L"\\StringFileInfo\\%04hx%04hx\\CompanyName", translations[i],
                      translations[i + 1]);
        wchar_t* value = nullptr;
        UINT characters = 0;
        if (VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&value), &characters) &&
            value != nullptr && companyName == value)
            return true;
    }
    return false;
}

int32_t EnsureAgentRunning(const AgentStart& start) {
    std::lock_guard lock(g_lock);
    // An agent of ours that still runs but was not found at its endpoint is of no use: it is ended.
    ReleaseAgent(true, std::chrono::milliseconds(0));
    if (const uint32_t running = FindRunningAgent(start.companyName); running != 0) {
        SetAdmittedCaller(running);
        g_ended = false;
        return 0;
    }
    return StartAgentProcess(start);
}

bool AgentEndedSinceStart() {
    return g_ended;
}

void StopAgentProcess(std::chrono::milliseconds limit) {
    std::lock_guard lock(g_lock);
    ReleaseAgent(true, limit);
}

} // namespace vell::winlink
