/*
 * Shows a dialog for choosing one existing file and answers its path as a Result. ChooseFileDialog
 * first consults the answer file through AnsweredChoice; only when no answer file is set does it
 * show the shell's file-open dialog on Windows Vista or later, or the common dialog on earlier
 * systems. The shell dialog gets a CChooseFileDialogEvents sink, attached before Show and detached
 * by a guard on every return; the sink's own reference count decides when it unadvises and deletes
 * itself. The common dialog runs a hook that keeps the parameter record in a window property, so
 * that it can set the OK label once the dialog is ready.
 */
#include "platform/windows/choose_file_dialog.h"

#include "base/environment.h"
#include "base/error_codes.h"
#include "platform/appkit/responder.h"
#include "platform/windows/com.h"
#include "platform/windows/file_system.h"

#include <commdlg.h>
#include <shlobj.h>
#include <versionhelpers.h>

#include <memory>
#include <new>
#include <vector>

namespace vell::windows {
namespace {

// The window property under which the older dialog keeps its parameter record for its hook.
constexpr wchar_t kChooseFilePropertyName[] = L"VellarionChooseFile";
// The file buffer in UTF-16 units, one more than nMaxFile is given, which leaves a terminating
// unit spare.
constexpr DWORD kClassicFileUnits = 261;
constexpr DWORD kClassicFlags =
    OFN_EXPLORER | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
// How much larger a system that refuses the structure's size may want it.
constexpr DWORD kLargerStructure = 12;

// The answer file's choice, where one is set.
std::optional<Result<std::wstring>> AnsweredChoice() {
    // An unset or empty VELLARION_ANSWERS means there is no answer file, and a real dialog is
    // shown. Once it is set, a missing choice counts as cancelling, and an empty or unconvertible
    // one counts as a parameter error.
    std::optional<std::string> answers = GetEnv("VELLARION_ANSWERS");
    if (!answers || answers->empty())
        return std::nullopt;
    std::optional<std::string> chosen = platform::appkit::ChooseFile();
    if (!chosen)
        return Result<std::wstring>(Status(err::kUserCanceled));
    Result<std::wstring> wide = WideFromUtf8(*chosen);
    if (!wide || wide->empty())
        return Result<std::wstring>(Status(err::kParamError));
    return wide;
}

// The older dialog's hook: it shows the OK label once the dialog is made.
UINT_PTR CALLBACK ChooseFileHookProc(HWND hook, UINT message, WPARAM, LPARAM parameter) {
    const HWND dialog = GetParent(hook);
    switch (message) {
    case WM_INITDIALOG: {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(LPARAM));
        if (block == nullptr)
            break;
        if (auto* slot = static_cast<LPARAM*>(GlobalLock(block))) {
            *slot = parameter;
            GlobalUnlock(block);
        }
        // If the property cannot be set, the block is freed here, because WM_DESTROY would find
        // nothing to free.
        if (!SetPropW(dialog, kChooseFilePropertyName, block))
            GlobalFree(block);
        break;
    }
    case WM_DESTROY:
        if (HGLOBAL block = RemovePropW(dialog, kChooseFilePropertyName))
            GlobalFree(block);
        break;
    case WM_NOTIFY: {
        const auto* notice = reinterpret_cast<const OFNOTIFYW*>(parameter);
        // Only CDN_INITDONE sets the label, since the dialog's controls exist by then; every other
        // notification passes through.
        if (notice->hdr.code != static_cast<UINT>(CDN_INITDONE))
            break;
        HGLOBAL block = GetPropW(dialog, kChooseFilePropertyName);
        const auto* slot = block != nullptr ? static_cast<const LPARAM*>(GlobalLock(block)) : nullptr;
        if (slot == nullptr)
            break;
        // The record pointer is copied out before unlocking; the record lives in
        // ShowClassicChooseFileDialog's block for the whole run of GetOpenFileNameW.
        const auto* record = reinterpret_cast<const OPENFILENAMEW*>(*slot);
        GlobalUnlock(block);
        // lCustData carries the OK label's text, or 0 when the request gave none, in which case
        // the button keeps the dialog's own label.
        if (record != nullptr && record->lCustData != 0)
            SendMessageW(notice->hdr.hwndFrom, CDM_SETCONTROLTEXT, IDOK, record->lCustData);
        break;
    }
    default:
        break;
    }
    // Answering 0 lets the dialog do its default handling of every message.
    return 0;
}

} // namespace

// new throws std::bad_alloc on failure, which ShowChooseFileDialog catches; the caller owns the
// starting count of 1.
CChooseFileDialogEvents* CChooseFileDialogEvents::Create() {
    return std::unique_ptr<CChooseFileDialogEvents>(new CChooseFileDialogEvents()).release();
}

// Detaching first means a second Attach never leaves an older dialog advised or held. If Advise
// fails, the dialog stays held with a cookie of 0, and Detach later releases it without
// unadvising.
HRESULT CChooseFileDialogEvents::Attach(IFileDialog* dialog) {
    Detach();
    if (dialog == nullptr)
        return E_POINTER;
    dialog->AddRef();
    dialog_ = dialog;
    return dialog_->Advise(this, &cookie_);
}

void CChooseFileDialogEvents::Detach() {
    if (dialog_ == nullptr)
        return;
    if (cookie_ != 0)
        dialog_->Unadvise(cookie_);
    cookie_ = 0;
    // dialog_ is cleared before the Release, so any call that reaches Detach during that Release
    // returns at once.
    IFileDialog* dialog = dialog_;
    dialog_ = nullptr;
    dialog->Release();
}

// Only IUnknown and IFileDialogEvents are answered, each with a reference added; any other
// interface gets null and E_NOINTERFACE.
HRESULT CChooseFileDialogEvents::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr)
        return E_INVALIDARG;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileDialogEvents)) {
        *object = static_cast<IFileDialogEvents*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CChooseFileDialogEvents::AddRef() {
    return ++count_;
}

ULONG CChooseFileDialogEvents::Release() {
    // The count from the decrement is returned rather than count_, because the object may already
    // be deleted. At zero the sink detaches, releasing any dialog it still holds, and deletes
    // itself through unique_ptr, which the friend default_delete permits.
    const ULONG count = --count_;
    if (count == 0) {
        Detach();
        std::unique_ptr<CChooseFileDialogEvents> last(this);
    }
    return count;
}

Result<std::wstring> ChooseFileDialog(const ChooseFileRequest& request) {
    if (std::optional<Result<std::wstring>> answered = AnsweredChoice())
        return *answered;
    return IsWindowsVistaOrGreater() ? ShowChooseFileDialog(request) : ShowClassicChooseFileDialog(request);
}

Result<std::wstring> ShowChooseFileDialog(const ChooseFileRequest& request) {
    // Declared first, ComScope is destroyed last, so COM stays set up for every ComPtr release in
    // this function.
    ComScope com;
    ComPtr<CChooseFileDialogEvents> sink;
    try {
        sink.reset(CChooseFileDialogEvents::Create());
    } catch (const std::bad_alloc&) {
        return Status(err::kMemoryFull);
    }
    IFileOpenDialog* rawDialog = nullptr;
    // A dialog that cannot be created is reported as kMemoryFull.
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                reinterpret_cast<void**>(&rawDialog))))
        return Status(err::kMemoryFull);
    ComPtr<IFileOpenDialog> dialog(rawDialog);
    sink->Attach(dialog.get());
    // The guard is declared after sink and dialog, so it is destroyed first on every return: the
    // sink unadvises and drops its hold on the dialog while both ComPtrs still hold their own
    // references.
    struct DetachAtEnd {
        CChooseFileDialogEvents* sink;
        ~DetachAtEnd() { sink->Detach(); }
    } detach{sink.get()};

    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options)) ||
        FAILED(dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST)))
        return Status(err::kUnknownError);
    // The filter points into the request's strings, which outlive the call; file-type indices
    // start at 1, so index 1 selects this single filter.
    const COMDLG_FILTERSPEC filter{request.filterName.c_str(), request.filterPattern.c_str()};
    dialog->SetFileTypes(1, &filter);
    dialog->SetFileTypeIndex(1);
    // A start folder the shell cannot parse is skipped, and the dialog opens in its usual place.
    if (request.startFolder) {
        IShellItem* rawFolder = nullptr;
        if (SUCCEEDED(SHCreateItemFromParsingName(request.startFolder->c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(&rawFolder)))) {
            ComPtr<IShellItem> folder(rawFolder);
            dialog->SetFolder(folder.get());
        }
    }
    if (!request.title.empty())
        dialog->SetTitle(request.title.c_str());
    if (!request.okLabel.empty())
        dialog->SetOkButtonLabel(request.okLabel.c_str());

    const HRESULT shown = dialog->Show(GetActiveWindow());
    // Cancelling comes back as HRESULT_FROM_WIN32(ERROR_CANCELLED) and is mapped to kUserCanceled
    // before the general failure check.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return Status(err::kUserCanceled);
    if (FAILED(shown))
        return Status(err::kUnknownError);
    IShellItem* rawItem = nullptr;
    if (FAILED(dialog->GetResult(&rawItem)) || rawItem == nullptr)
        return Status(err::kUnknownError);
    ComPtr<IShellItem> item(rawItem);
    PWSTR path = nullptr;
    // FOS_FORCEFILESYSTEM makes the result a file-system item, so SIGDN_FILESYSPATH yields a path.
    // COM allocates the string, and owned frees it with CoTaskMemFree after it is copied into the
    // answer.
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr)
        return Status(err::kUnknownError);
    std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, &CoTaskMemFree);
    return std::wstring(path);
}

Result<std::wstring> ShowClassicChooseFileDialog(const ChooseFileRequest& request) {
    std::vector<wchar_t> file;
    // The record in a block larger than itself, so that the size may be raised once.
    std::vector<std::byte> block;
    try {
        file.assign(kClassicFileUnits, L'\0');
        block.assign(sizeof(OPENFILENAMEW) + kLargerStructure, std::byte{0});
    } catch (const std::bad_alloc&) {
        return Status(err::kMemoryFull);
    }
    // Placement new builds the record at the start of the zeroed block, leaving kLargerStructure
    // spare bytes after it.
    auto* record = new (block.data()) OPENFILENAMEW{};
    record->lStructSize = sizeof(OPENFILENAMEW);
    record->hwndOwner = GetActiveWindow();
    record->lpstrFile = file.data();
    record->nMaxFile = kClassicFileUnits - 1;
    record->Flags = kClassicFlags;
    record->lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    record->lpfnHook = ChooseFileHookProc;
    record->lCustData = request.okLabel.empty() ? 0 : reinterpret_cast<LPARAM>(request.okLabel.c_str());
    if (request.startFolder)
        record->lpstrInitialDir = request.startFolder->c_str();
    // There are at most two tries. When the first fails with CDERR_STRUCTSIZE, the size is raised
    // by kLargerStructure, which the block has room for. Any other failure, including cancelling
    // (extended error 0), or a second failure ends with kUserCanceled.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (GetOpenFileNameW(record))
            return std::wstring(file.data());
        if (attempt > 0 || CommDlgExtendedError() != CDERR_STRUCTSIZE)
            break;
        record->lStructSize += kLargerStructure;
    }
    return Status(err::kUserCanceled);
}

} // namespace vell::windows
