"""A small registration table and agent-call table for the tests of the generators that read them."""

FUNCTIONS = """\
[functions]
1 | Vell_Version | Vell_Version( format ) | 1 | 1 | 0xFF01 | plugin | none
2 | Vell_PlaySound | Vell_PlaySound( sound ) | 1 | 4 | 0xFF00 | both | record
3 | Vell_CreateSound | Vell_CreateSound( type ) | 1 | -1 | 0xFF01 | agent | record
66 | Vell_CopyItem | Vell_CopyItem ( source ; dest ; replace ) | 3 | 3 | 0xFF00 | plugin | result
91 | Vell_ConvertImage | = | 2 | 11 | 0xFF00 | agent | result
[steps]
566 | Copy Item | calc text Source ; list Replace default=0 order=label-first indent=0 values=0:No,1:Yes
[descriptions]
2001 | Vell_Version tells the version.
"""

AGENT_CALLS = """\
14500 | AgentCall_Quit | quit | -
14501 | AgentCall_CreateSound | Vell_CreateSound | -
14503 | AgentCall_PlaySound | Vell_PlaySound | body
14504 | AgentCall_ConvertImage | Vell_ConvertImage | body
14505 | AgentCall_CopyItem | Vell_CopyItem | handler
14506 | AgentCall_GetVersionText | Vell_GetVersionText | -
"""
