// The two functions that move files into and out of containers: Vell_InsertFile (embedded, by reference
// or as text, from a container, a path or a web address) and Vell_ExportField with its script step
// (a container's file, image or text written as a file; a reference copies the referenced file).
#include "core/handlers/parameters.h"
#include "files/containers/container_streams.h"
#include "files/containers/file_bytes.h"
#include "files/containers/file_reference.h"
#include "files/containers/media_source.h"
#include "files/containers/text_from_bytes.h"
#include "files/handler_bodies.h"
#include "files/handler_support.h"
#include "files/paths/path_parameters.h"
#include "files/paths/path_utilities.h"
#include "files/paths/path_writers.h"
#include "hostapi/host.h"

#include <string>

namespace vell::files {
namespace {

constexpr int16_t kExportFieldStepId = 551;
constexpr int32_t kStepReplaceYes = 2;

constexpr const char* kBadPath = "Bad path or filename";
constexpr const char* kTargetExists = "Target file already exists and replace flag is false";

// The most bytes the host keeps in one stream of a container; it refuses more with 506.
constexpr uint64_t kMaxContainerStreamBytes = uint64_t{1} << 31;

bool ReadFlag(const HostDataVect* parms, uint32_t index) {
    Result<bool> flag = GetBooleanParameter(parms, index);
    return flag.ok() && *flag;
}

// The bytes go into the container: a large buffer is handed over to the host, which keeps it as its
// copy; any other is copied by the host and released at once.
ResultAnswer<TextOrSet> InsertEmbedded(HostData* result, const MediaSource& source, ByteBuffer& bytes) {
    if (bytes.Size() > 0xFFFFFFFFu)
        return Status(err::kMemoryFull, "Could not store the file in the container");
    host::BinaryData binary;
    const auto size = static_cast<uint32_t>(bytes.Size());
    LargeBuffer storage = bytes.TakeStorage();
    const int16_t status = binary.AddHandingOver(host::QuadChar(kStreamFile), storage, size);
    storage = LargeBuffer();
    if (status != 0)
        return WithWords(status, "Could not store the file in the container");
    if (const XFileSpec* location = source.FileSpec()) {
        std::string reference;
        (void)FileSpecToReferenceText(*location, reference, "file"); // written whether it exists or not
        if (int16_t named = binary.AddFNAMData(host::Text(reference)); named != 0)
            return WithWords(named, "Could not store the file in the container");
    }
    host::DataRef(result).SetBinaryData(binary, true);
    return TextOrSet();
}

ResultAnswer<TextOrSet> InsertFile(host::ConstDataRef file, bool byReference, bool asText, HostData* result) {
    MediaSource source;
    if (Status found = MediaSourceFromParameter(file.get(), kStreamFile, source); !found.ok())
        return found;

    if (byReference) {
        if (source.GetKind() != MediaSource::kFile)
            return ResultAnswer<TextOrSet>::FailureWithCode0("Source must be a file to import by reference");
        if (Status status = WriteFileReference(result, *source.FileSpec(), "file", 0, 0); !status.ok())
            return WithWords(status, "Could not find referenced file");
        return TextOrSet();
    }

    ByteBuffer bytes;
    int32_t encoding = kEncodingNative;
    // A file too large for a container's stream is refused from its size, as the host would refuse its
    // bytes, before any of them is read.
    const FileReadLimit limit =
        asText ? FileReadLimit{} : FileReadLimit{kMaxContainerStreamBytes, kHostStatusOutOfRange};
    if (Status status = ReadMediaSource(bytes, source, encoding, limit); !status.ok()) {
        if (status == kHostStatusOutOfRange)
            return WithWords(status, "Could not store the file in the container");
        return WithWords(status, "Error reading target data");
    }
    if (asText) {
        SetTextResultFromFileBytes(bytes.Data(), static_cast<size_t>(bytes.Size()), result, encoding);
        return TextOrSet();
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
        Result<long> choice = GetIntegerParameter(parms, first + 2);
        p.replace = choice.ok() && *choice == kStepReplaceYes;
    } else {
        p.replace = ReadFlag(parms, first + 2);
    }
    return p;
}

// A container that stores a file by reference: the referenced file is copied to the target. The copy
// gets the parameters in the function's order with the replace flag already read, so that the step's
// choice "No" (1) is not taken for a yes.
ResultAnswer<Done> ExportReference(const ExportParameters& p, const HostExprEnv* env) {
    host::DataVect forwarded;
    forwarded.PushBack(p.container);
    forwarded.PushBack(p.target);
    host::Data replace;
    replace.SetAsNumber(host::FixPt(p.replace ? 1 : 0));
    forwarded.PushBack(replace);
    return handlers::work::Vell_CopyItem(kCopyItemForExportId, env, forwarded.get());
}

// The target with the data type's extension appended when it names a file without one. Answers the
// target's status (0 exists, -43 missing ...), or -1410 when the longer name does not fit.
Status AddExtension(XFileSpec& target, Status status, FourCC type) {
    if ((!status.ok() && status.code() != err::kFileNotFound) || FileSpecIsDirectory(target))
        return status;
    const char* extension = ExtensionForImageType(type);
    const std::string name = target.name.str();
    if (extension == nullptr || name.empty() || name.find('.') != std::string::npos)
        return status;
    if (!target.name.Assign(name + "." + extension))
        return err::kNameTooLong;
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

ResultAnswer<Done> ExportField(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms) {
    const bool isStep = functionId == kExportFieldStepId;
    VELL_RETURN_IF_ERROR(CheckParameterCount(parms, isStep ? 4 : 3));
    const ExportParameters p = ReadExportParameters(parms, isStep);

    if (p.container.IsEmpty())
        return Status(err::kUnusableParameter, "Empty Container");
    Result<FourCC> found = ContainerImageType(p.container.get());
    if (found.ok() && *found == kStreamKVImage)
        return Status(err::kKVImageNotExportable, "KV Image must be converted before export");
    if (found.ok() && found->empty() && p.container.GetNativeType() != kNativeBinary)
        return Status(err::kNotInContainer, "Parameter must be image or path");

    // A container's image is written straight from the container; a text from its bytes.
    ContainerImageLayout image;
    FourCC type;
    std::string text;
    const Status laidOut = ContainerImageLayoutOf(p.container.get(), image, type);
    const bool isImage = laidOut.ok();
    if (!isImage) {
        if (type != kTypeReference)
            return laidOut;
        if (p.container.GetNativeType() != kNativeText)
            return ExportReference(p, env);
        text = DataToCString(p.container.get());
        type = kTypeText;
    }

    if (p.replace && IsEmptyPathParameter(p.target.get()))
        return Status(err::kParamError, "An empty path names no item to replace");
    XFileSpec target;
    Status status = ResolvePathParameter(target, p.target.get());
    if (!status.message().empty())
        return status; // an unknown folder code
    if (status.code() == err::kContainerHasData)
        status = err::kParamError;
    status = AddExtension(target, status, type);
    if (!status.ok() && status.code() != err::kFileNotFound)
        return WithWords(status, kBadPath);
    if (status.ok() && !p.replace)
        return Status(err::kTargetExists, kTargetExists);
    if (FileSpecIsDirectory(target))
        return Status(err::kNotAFile, "Target must specify a file, not a directory");

    // The file is written in its folder, named by the record without the item's name.
    XFileSpec folder = target;
    folder.name.Clear();
    std::string folderPath;
    if (Status written = FileSpecToNativePath(folder, folderPath); !written.ok())
        return WithWords(written, kBadPath);
    const auto writeContents = [&](FileWriter& file) -> Status {
        if (isImage)
            return WriteContainerImage(file, p.container.get(), image);
        return file.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    const WriteOutcome outcome = WriteFileAtomically(folderPath, target.name.str(), writeContents, p.replace);
    if (outcome.stage == WriteStage::kExisting)
        return Status(err::kTargetExists, kTargetExists);
    if (outcome.status.code() == err::kNotAFile)
        return Status(err::kNotAFile, "Target must specify a plain file");
    if (!outcome.status.ok())
        return WithWords(outcome.status, WriteFailureMessage(outcome.stage));
    return Done();
}

} // namespace
} // namespace vell::files

namespace vell::handlers::work {

ResultAnswer<TextOrSet> Vell_InsertFile(AnyResult result, host::ConstDataRef file, bool byReference,
                                        bool asText) {
    return files::InsertFile(file, byReference, asText, result.get());
}

ResultAnswer<Done> Vell_ExportField(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms) {
    return files::ExportField(functionId, env, parms);
}

} // namespace vell::handlers::work
