// The two functions that move files into and out of containers: Vell_InsertFile (embedded, by reference
// or as text, from a container, a path or a web address) and Vell_ExportField with its script step
// (a container's file, image or text written as a file; a reference copies the referenced file).
#include "base/io.h"
#include "core/handlers.h"
#include "core/parameters.h"
#include "core/result_text.h"
#include "files/container_streams.h"
#include "files/file_bytes.h"
#include "files/file_reference.h"
#include "files/file_status.h"
#include "files/media_source.h"
#include "files/path_parameters.h"
#include "files/path_utilities.h"
#include "files/path_writers.h"
#include "files/text_from_bytes.h"
#include "hostapi/host.h"

#include <string>

namespace vell {
namespace {

constexpr int16_t kExportFieldStepId = 551;
// The id under which Vell_ExportField hands a reference to Vell_CopyItem (the copy keeps the source's
// extension when the new name has none).
constexpr int16_t kCopyItemForExportId = 1066;
constexpr int32_t kStepReplaceYes = 2;

constexpr int32_t kErrorEmptyContainer = 20103;
constexpr int32_t kErrorTargetExists = 20200;
constexpr int32_t kErrorKVImageExport = 20401;

constexpr const char* kBadPath = "Bad path or filename";
constexpr const char* kTargetExists = "Target file already exists and replace flag is false";

// Ends a handler: the result text (empty, or an error) becomes the result.
int16_t Finish(HostData* result) {
    ReturnResultText(result);
    return 0;
}

int16_t Fail(HostData* result, int32_t code, const char* message) {
    SetErrorResult(code, message, kNativeEncoding);
    return Finish(result);
}

// Ends a handler whose result has been set directly.
int16_t Done() {
    DiscardResultText();
    return 0;
}

bool ReadFlag(const HostDataVect* parms, uint32_t index) {
    bool flag = false;
    GetBooleanParameter(parms, index, flag);
    return flag;
}

// The bytes go into the container and are released at once: the host keeps its own copy.
int16_t InsertEmbedded(HostData* result, const MediaSource& source, ByteBuffer& bytes) {
    if (bytes.Size() > 0xFFFFFFFFu)
        return Fail(result, kFileNoMemory, "Could not store the file in the container");
    host::BinaryData binary;
    const int16_t status =
        binary.Add(host::QuadChar(kStreamFile), static_cast<uint32_t>(bytes.Size()), bytes.Data());
    bytes.Free();
    if (status != 0)
        return Fail(result, status, "Could not store the file in the container");
    if (const XFileSpec* location = source.FileSpec()) {
        std::string reference;
        FileSpecToReferenceText(*location, reference, "file");
        if (int16_t named = binary.AddFNAMData(host::Text(reference)); named != 0)
            return Fail(result, named, "Could not store the file in the container");
    }
    host::DataRef(result).SetBinaryData(binary, true);
    return Done();
}

int16_t InsertFile(const HostDataVect* parms, HostData* result) {
    if (CheckParameterCount(parms, 3) != 0)
        return Finish(result);
    const bool byReference = ReadFlag(parms, 1);
    const bool asText = ReadFlag(parms, 2);
    MediaSource source;
    if (MediaSourceFromParameter(host::ConstDataVectRef(parms).At(0).get(), kStreamFile, source) != 0)
        return Finish(result);

    if (byReference) {
        if (source.GetKind() != MediaSource::kFile)
            return Fail(result, 0, "Source must be a file to import by reference");
        if (int32_t status = WriteFileReference(result, *source.FileSpec(), "file", 0, 0); status != 0)
            return Fail(result, status, "Could not find referenced file");
        return Done();
    }

    ByteBuffer bytes;
    int32_t encoding = kNativeEncoding;
    if (int32_t status = ReadMediaSource(bytes, source, encoding); status != 0)
        return Fail(result, status, "Error reading target data");
    if (asText) {
        SetTextResultFromFileBytes(bytes.Data(), static_cast<size_t>(bytes.Size()), result, encoding);
        return Done();
    }
    return InsertEmbedded(result, source, bytes);
}

// The parameters of an export in the function's order: container, path, replace.
struct ExportParameters {
    host::ConstDataRef container{nullptr};
    host::ConstDataRef target{nullptr};
    bool replace = false;
};

ExportParameters ReadExportParameters(const HostDataVect* parms, bool isStep) {
    host::ConstDataVectRef list(parms);
    const uint32_t first = isStep ? 1 : 0;
    ExportParameters p{list.At(first), list.At(first + 1), false};
    if (isStep) {
        long choice = 0;
        GetIntegerParameter(parms, first + 2, choice);
        p.replace = choice == kStepReplaceYes;
    } else {
        p.replace = ReadFlag(parms, first + 2);
    }
    return p;
}

// A container that stores a file by reference: the referenced file is copied to the target. The copy
// gets the parameters in the function's order with the replace flag already read, so that the step's
// choice "No" (1) is not taken for a yes.
int16_t ExportReference(const ExportParameters& p, const HostExprEnv* env, HostData* result) {
    host::DataVect forwarded;
    forwarded.PushBack(p.container);
    forwarded.PushBack(p.target);
    host::Data replace;
    replace.SetAsNumber(host::FixPt(p.replace ? 1 : 0));
    forwarded.PushBack(replace);
    return handlers::Vell_CopyItem(kCopyItemForExportId, env, forwarded.get(), result);
}

// The target with the data type's extension appended when it names a file without one. Answers the
// target's status (0 exists, -43 missing ...), or -1410 when the longer name does not fit.
int32_t AddExtension(XFileSpec& target, int32_t status, uint32_t type) {
    if ((status != 0 && status != kFileNotFound) || FileSpecIsDirectory(target))
        return status;
    const char* extension = ExtensionForImageType(type);
    const std::string name = target.name.str();
    if (extension == nullptr || name.empty() || name.find('.') != std::string::npos)
        return status;
    if (!target.name.Assign(name + "." + extension))
        return kFileNameTooLong;
    return FileSpecCheckParent(target);
}

const char* WriteFailureMessage(WriteStage stage) {
    switch (stage) {
    case WriteStage::kCreate:
        return "Could not export file (disk space, permissions)";
    case WriteStage::kWrite:
        return "Could not write to file (disk space, permissions)";
    case WriteStage::kExisting:
        return kTargetExists;
    default:
        return "Could not overwrite existing file (busy, locked, permissions)";
    }
}

int16_t ExportField(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, HostData* result) {
    const bool isStep = functionId == kExportFieldStepId;
    if (CheckParameterCount(parms, isStep ? 4 : 3) != 0)
        return Finish(result);
    const ExportParameters p = ReadExportParameters(parms, isStep);

    if (p.container.IsEmpty())
        return Fail(result, kErrorEmptyContainer, "Empty Container");
    uint32_t type = ContainerImageType(p.container.get());
    if (type == kStreamKVImage)
        return Fail(result, kErrorKVImageExport, "KV Image must be converted before export");
    if (type == 0 && p.container.GetNativeType() != kNativeBinary)
        return Fail(result, kErrorNotInContainer, "Parameter must be image or path");

    // A container's image is written straight from the container; a text from its bytes.
    ContainerImageLayout image;
    std::string text;
    const bool isImage = ContainerImageLayoutOf(p.container.get(), image, type) == 0;
    if (!isImage) {
        if (type != kTypeReference)
            return Finish(result); // the error result is set
        if (p.container.GetNativeType() != kNativeText)
            return ExportReference(p, env, result);
        text = DataToCString(p.container.get());
        type = kTypeText;
    }

    if (p.replace && IsEmptyPathParameter(p.target.get()))
        return Fail(result, kFileParameterError, "An empty path names no item to replace");
    XFileSpec target;
    int32_t status = ResolvePathParameter(target, p.target.get());
    if (status == kFolderCodeReported)
        return Finish(result);
    if (status == kContainerHasData)
        status = kFileParameterError;
    status = AddExtension(target, status, type);
    if (status != 0 && status != kFileNotFound)
        return Fail(result, status, kBadPath);
    if (status == 0 && !p.replace)
        return Fail(result, kErrorTargetExists, kTargetExists);
    if (FileSpecIsDirectory(target))
        return Fail(result, kFileIsAFolder, "Target must specify a file, not a directory");

    std::string path;
    if (int32_t written = FileSpecToPOSIXPath(target, path); written != 0)
        return Fail(result, written, kBadPath);
    const auto writeContents = [&](int fd) {
        if (isImage)
            return WriteContainerImage(fd, p.container.get(), image);
        const IoOutcome written = WriteAll(fd, text.data(), text.size());
        return written.error == 0 ? 0 : ErrnoToOSErr(written.error);
    };
    const WriteOutcome outcome =
        WriteFileAtomically(PathDirName(path.c_str()), PathBaseName(path.c_str()), writeContents, p.replace);
    if (outcome.stage == WriteStage::kExisting)
        return Fail(result, kErrorTargetExists, kTargetExists);
    if (outcome.status != 0)
        return Fail(result, outcome.status, WriteFailureMessage(outcome.stage));
    return Finish(result);
}

} // namespace

namespace handlers {

int16_t Vell_InsertFile(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    return InsertFile(parms, result);
}

int16_t Vell_ExportField(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                         HostData* result) {
    return ExportField(functionId, env, parms, result);
}

} // namespace handlers
} // namespace vell
