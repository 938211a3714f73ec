// The metadata functions' work below their handlers, and what the body of Vell_GetMetadata
// (get_metadata.cpp) shares with them.
#pragma once

#include "base/status.h"
#include "core/handlers/error_boundary.h"
#include "hostapi/types.h"
#include "media/bodies/metadata/id3_container_reader.h"
#include "media/bodies/metadata/id3_tags.h"

#include <cstdint>
#include <optional>

namespace vell::bodies {

// Vell_GetMetadata's own reading: the ID3 tags of an MP3 sound stored in the container parameter, or of a
// referenced file whose name ends in ".mp3", answered into the result (the empty text after a failure,
// which it answers). None for every other input, which goes another way (the plug-in forwards it to the
// agent, the agent's body takes the older path). The log is open while it runs.
std::optional<Status> ReadID3Metadata(AnyResult result, const HostDataVect* parms);

} // namespace vell::bodies

namespace vell::handlers::plugin_side {

// The plug-in's Vell_GetMetadata, behind the generated error boundary (media/bodies/handler_boundaries.cpp):
// ReadID3Metadata, its failure recorded under the function's name, and every other input handed to
// `otherInputs` with the call's arguments.
int16_t Vell_GetMetadata(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                         HostData* result, ExternalFunctionHandler otherInputs);

} // namespace vell::handlers::plugin_side

namespace vell::bodies {

// The log, open while a metadata function runs.
class MetadataLogScope {
public:
    MetadataLogScope();
    ~MetadataLogScope();
    MetadataLogScope(const MetadataLogScope&) = delete;
    MetadataLogScope& operator=(const MetadataLogScope&) = delete;
};

// The empty text that Vell_GetMetadata answers when it fails; answers the failure.
Status AnswerEmptyMetadata(AnyResult result, const HostDataVect* parms, Status failure);
// Answers the ID3 tags of the source: the information list, the value of the tag the second parameter
// names, or its picture as a container; a missing tag or a sound without tags is a failure.
Status AnswerID3Metadata(bodies::ID3TagSource& source, const HostDataVect* parms, AnyResult result,
                         bool readAllAsCode);
// The read-all-as-codes flag of the third parameter (false without one), or the failure to read it as a
// boolean.
Result<bool> ReadAsCodeFlag(const HostDataVect* parms);
// Opens the ID3 tags of the sound stream at `index` of the container through the reader.
Status OpenContainerTags(const HostBinaryData* data, int32_t index, KVSID3ContainerReader& reader,
                         ID3TagSource& source);

} // namespace vell::bodies
