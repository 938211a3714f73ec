// The metadata functions' work below their handlers, and what the body of Vell_GetMetadata
// (get_metadata.cpp) shares with them.
#pragma once

#include "core/shared/error_record.h"
#include "hostapi/types.h"
#include "media/bodies/metadata/id3_container_reader.h"
#include "media/bodies/metadata/id3_tags.h"

#include <cstdint>

namespace vell {

// Vell_GetMetadata: the ID3 tags of an MP3 sound stored in the container parameter, or of a referenced
// file whose name ends in ".mp3"; every other input goes to `otherInputs` with the call's arguments (the
// plug-in forwards it to the agent, the body in the agent takes the older path). Reports through the
// last-error record.
int16_t GetMetadata(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, HostData* result,
                    ExternalFunctionHandler otherInputs);

// The log, open while a metadata function runs.
class MetadataLogScope {
public:
    MetadataLogScope();
    ~MetadataLogScope();
    MetadataLogScope(const MetadataLogScope&) = delete;
    MetadataLogScope& operator=(const MetadataLogScope&) = delete;
};

// The empty text that Vell_GetMetadata answers when it fails.
int16_t EmptyMetadataResult(HostData* result, const HostDataVect* parms);
// Answers the ID3 tags of the source: the information list, the value of the tag the second parameter
// names, or its picture as a container; a missing tag or a sound without tags is recorded as a failure.
int16_t AnswerID3Metadata(ID3TagSource& source, const HostDataVect* parms, HostData* result,
                          bool readAllAsCode);
// The read-all-as-codes flag of the third parameter; false (and the failure recorded) when it is no
// boolean.
bool ReadAsCodeFlag(const HostDataVect* parms, KVSError& error, bool& readAllAsCode);
// Opens the ID3 tags of the sound stream at `index` of the container through the reader; false with the
// failure recorded.
bool OpenContainerTags(const HostBinaryData* data, int32_t index, KVSID3ContainerReader& reader,
                       ID3TagSource& source, KVSError& error);

} // namespace vell
