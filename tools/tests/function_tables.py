"""A small function table for the tests of the generators that read it."""

FUNCTIONS = """\
[functions]
1 | Vell_Version | Vell_Version( format ) | 1 | 1 | 0xFF01 | plugin | none
    description | Vell_Version tells the version.
2 | Vell_PlaySound | Vell_PlaySound( sound ) | 1 | 4 | 0xFF00 | both | record
    message | 14503 | body
3 | Vell_CreateSound | Vell_CreateSound( type ) | 1 | -1 | 0xFF01 | agent | record
    message | 14501 | -
66 | Vell_CopyItem | Vell_CopyItem ( source ; dest ; replace ) | 3 | 3 | 0xFF00 | plugin | result
    message | 14505 | handler
91 | Vell_ConvertImage | = | 2 | 11 | 0xFF00 | agent | result
    message | 14504 | body
[messages]
14500 | AgentCall_Quit | quit | -
14506 | AgentCall_GetVersionText | Vell_GetVersionText | -
[steps]
566 | Copy Item | calc text Source ; list Replace default=0 order=label-first indent=0 values=0:No,1:Yes
"""


def with_facts(table: str, name: str, *facts: str) -> str:
    """The table with further facts ("key | ...") in the record of the function NAME, after its message."""
    lines = table.splitlines()
    at = next(i for i, line in enumerate(lines) if line.split(" | ")[1:2] == [name]) + 1
    if lines[at].startswith("    message |"):
        at += 1
    return "\n".join(lines[:at] + [f"    {fact}" for fact in facts] + lines[at:]) + "\n"
