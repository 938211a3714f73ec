"""A small host API catalogue: an operation with the error record, one without, and two of the link's
own messages."""

CATALOGUE = """\
# BinaryData
14000 HostBinaryData* FM_BinaryData_Constructor1()
14001 int32_t FM_BinaryData_GetIndex(const HostBinaryData* self, const HostQuadChar* dataType)
# Color
14002 norecord const HostColor* FM_Color_White()
14003 link norecord int16_t HostApi_CurrentEnv(inout HostExprEnv* env)
14004 link norecord void HostApi_CheckIn(port agentServerPort, int32_t processId) | oneway
"""
