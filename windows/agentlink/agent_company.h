/* The company name in the agent program's version resource, by which the Windows plug-in recognises a
   running agent. Plain C preprocessor text: the resource compiler reads it too. */
#pragma once

#define VELL_AGENT_COMPANY_NAME "Vellarion"
