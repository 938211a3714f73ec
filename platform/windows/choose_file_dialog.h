// The choose-file dialog of the folder code ".V": the shell's file-open dialog (the older common dialog
// before Windows 6.0) with a title, an OK-button label, one file-type filter and a start folder. When
// the answer file of the responder is set (VELLARION_ANSWERS, platform/appkit/responder.h), its
// "choose-file" answer stands in for the person and no dialog is shown: nothing waits for anyone.
#pragma once

#include "base/status.h"

#include <windows.h>

#include <shobjidl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace vell::windows {

struct ChooseFileRequest {
    std::optional<std::wstring> startFolder; // ignored when it names no folder the shell can open
    std::wstring filterName;                 // "All files"
    std::wstring filterPattern;              // "*.*"
    std::wstring title;                      // empty: the dialog's own
    std::wstring okLabel;                    // empty: the dialog's own
};

// The chosen file's path; -128 when cancelled (or unanswered in the answer file), -108 when the dialog or
// its parts cannot be made, -1 for another failure of the dialog.
Result<std::wstring> ChooseFileDialog(const ChooseFileRequest& request);

// The same, always with the system's dialog.
Result<std::wstring> ShowChooseFileDialog(const ChooseFileRequest& request);

// The older common dialog, used before Windows 6.0.
Result<std::wstring> ShowClassicChooseFileDialog(const ChooseFileRequest& request);

// The event sink of the file-open dialog: it follows the dialog's events and acts on none. It holds the
// dialog it is attached to, and its last release unadvises and releases that dialog. While advised, the
// dialog holds the sink as well: Detach ends that.
// COM interfaces have no virtual destructor: the object ends in its own last Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class CChooseFileDialogEvents : public IFileDialogEvents {
public:
    // A new sink with the count 1.
    static CChooseFileDialogEvents* Create();

    // Unadvises and releases a dialog attached before; holds the new one and advises it of the sink.
    HRESULT Attach(IFileDialog* dialog);
    // Unadvises and releases the attached dialog.
    void Detach();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*,
                                               FDE_SHAREVIOLATION_RESPONSE*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
        return S_OK;
    }

private:
    CChooseFileDialogEvents() = default;
    virtual ~CChooseFileDialogEvents() = default;

    friend struct std::default_delete<CChooseFileDialogEvents>;

    std::atomic<ULONG> count_{1};
    IFileDialog* dialog_ = nullptr;
    DWORD cookie_ = 0;
};
#pragma GCC diagnostic pop

} // namespace vell::windows
