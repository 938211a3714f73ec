#include "scripted_user.h"

namespace vellhost {

// Every wait of the host here is a modal session, which takes the scripted input itself.
struct ScriptedUser::Watch {};

ScriptedUser::ScriptedUser(const Options&) {}

ScriptedUser::~ScriptedUser() = default;

void ScriptedUser::CalculationBegins() {}

} // namespace vellhost
