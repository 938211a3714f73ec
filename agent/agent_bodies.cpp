// The agent's table of bodies: the plug-in's own handlers where the agent runs the same code, and the
// media bodies. A media body that is not built yet records "Feature is not implemented yet." under its
// function's name.
#include "agent/agent_calls.h"
#include "core/error_record.h"
#include "core/handlers.h"

namespace vell {
namespace {

constexpr int32_t kNotImplemented = -4;

template <const char* Name>
int16_t NotBuiltYet(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    BeginErrorContext(Name).AssignCode(kNotImplemented);
    return 0;
}

#define VELL_MEDIA_BODY(name)                                                                                \
    constexpr char k##name[] = #name;                                                                        \
    constexpr AgentBody name = &NotBuiltYet<k##name>;

VELL_MEDIA_BODY(Vell_GetImageInfo)
VELL_MEDIA_BODY(Vell_TApply)
VELL_MEDIA_BODY(Vell_InsertImage)
VELL_MEDIA_BODY(Vell_EffectApply)
VELL_MEDIA_BODY(Vell_DumpContainerStream)
VELL_MEDIA_BODY(Vell_EffectDialog)
VELL_MEDIA_BODY(Vell_ConversionDialog)
VELL_MEDIA_BODY(Vell_ConvertImage)
VELL_MEDIA_BODY(Vell_GetMouseUp)
VELL_MEDIA_BODY(Vell_ListImageOutputTypes)
VELL_MEDIA_BODY(Vell_GetImageMetadata)
VELL_MEDIA_BODY(Vell_GetVersionText)
VELL_MEDIA_BODY(Vell_Amplify)
VELL_MEDIA_BODY(Vell_AppendSound)
VELL_MEDIA_BODY(Vell_ConvertSound)
VELL_MEDIA_BODY(Vell_CreateSound)
VELL_MEDIA_BODY(Vell_DrawWaveform)
VELL_MEDIA_BODY(Vell_ExtractSound)
VELL_MEDIA_BODY(Vell_FadeSound)
VELL_MEDIA_BODY(Vell_Get)
VELL_MEDIA_BODY(Vell_GetMetadata)
VELL_MEDIA_BODY(Vell_GetSoundInfo)
VELL_MEDIA_BODY(Vell_GetVideoInfo)
VELL_MEDIA_BODY(Vell_InsertQuickTime)
VELL_MEDIA_BODY(Vell_ListSoundOutputFormats)
VELL_MEDIA_BODY(Vell_MixSounds)
VELL_MEDIA_BODY(Vell_Normalize)
VELL_MEDIA_BODY(Vell_PlaySound)
VELL_MEDIA_BODY(Vell_PlayPause)
VELL_MEDIA_BODY(Vell_RecordSoundFormatDialog)
VELL_MEDIA_BODY(Vell_RecordSoundPause)
VELL_MEDIA_BODY(Vell_RecordSoundStart)
VELL_MEDIA_BODY(Vell_RecordSoundStop)
VELL_MEDIA_BODY(Vell_Set)
VELL_MEDIA_BODY(Vell_SoundFormatDialog)
VELL_MEDIA_BODY(Vell_StopSound)

#undef VELL_MEDIA_BODY

struct BodyEntry {
    uint16_t message;
    AgentBody body;
};

constexpr BodyEntry kBodies[] = {
    {14501, Vell_GetImageInfo},
    {14502, &handlers::Vell_TRotate},
    {14503, &handlers::Vell_TSkew},
    {14504, &handlers::Vell_TScale},
    {14505, &handlers::Vell_TCrop},
    {14506, &handlers::Vell_TResize},
    {14507, &handlers::Vell_TQuad},
    {14508, Vell_TApply},
    {14509, Vell_InsertImage},
    {14510, &handlers::Vell_InsertFile},
    {14511, &handlers::Vell_ExportField},
    {14512, Vell_EffectApply},
    {14513, &handlers::Vell_TClear},
    {14514, Vell_DumpContainerStream},
    {14515, Vell_EffectDialog},
    {14516, Vell_ConversionDialog},
    {14517, Vell_ConvertImage},
    {14518, Vell_GetMouseUp},
    {14519, Vell_ListImageOutputTypes},
    {14520, Vell_GetImageMetadata},
    {14523, &handlers::Vell_SetImageDefaults},
    {14524, Vell_GetVersionText},
    {14525, &handlers::Vell_SetDefaultFolder},
    {14526, &handlers::Vell_GetDefaultFolder},
    {14527, &handlers::Vell_GetPath},
    {14528, &handlers::Vell_GetName},
    {14529, &handlers::Vell_ListDisks},
    {14530, &handlers::Vell_CopyItem},
    {14531, &handlers::Vell_DeleteItem},
    {14532, &handlers::Vell_RenameItem},
    {14533, &handlers::Vell_MoveItem},
    {14534, &handlers::Vell_CreateFolder},
    {14535, &handlers::Vell_ListFolder},
    {14536, &handlers::Vell_GetItemInfo},
    {14537, &handlers::Vell_OpenItem},
    {14538, &handlers::Vell_CreateAlias},
    {14539, Vell_Amplify},
    {14540, Vell_AppendSound},
    {14541, Vell_ConvertSound},
    {14542, Vell_CreateSound},
    {14543, Vell_DrawWaveform},
    {14544, Vell_ExtractSound},
    {14545, &handlers::Vell_ExtractInfo},
    {14546, Vell_FadeSound},
    {14547, Vell_Get},
    {14548, &handlers::Vell_GetLastError},
    {14549, Vell_GetMetadata},
    {14550, Vell_GetSoundInfo},
    {14551, Vell_GetVideoInfo},
    {14552, Vell_InsertQuickTime},
    {14553, Vell_ListSoundOutputFormats},
    {14554, Vell_MixSounds},
    {14555, Vell_Normalize},
    {14556, Vell_PlaySound},
    {14557, Vell_PlayPause},
    {14558, Vell_RecordSoundFormatDialog},
    {14559, Vell_RecordSoundPause},
    {14560, Vell_RecordSoundStart},
    {14561, Vell_RecordSoundStop},
    {14562, Vell_Set},
    {14563, &handlers::Vell_SetMetadata},
    {14564, Vell_SoundFormatDialog},
    {14565, Vell_StopSound},
    {14566, &handlers::Vell_Version},
};

} // namespace

AgentBody FindAgentBody(uint16_t message) {
    for (const BodyEntry& entry : kBodies)
        if (entry.message == message)
            return entry.body;
    return nullptr;
}

} // namespace vell
