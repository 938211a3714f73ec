// FunctionLists() of a build, from its generated registration table (plugin/registration_table.inc).
// Included once, by the build's registration-lists unit, after the headers that declare its handlers.
#pragma once

#include "plugin/handler_guard.h"
#include "plugin/registration.h"

namespace vell::plugin {
namespace {

#include "plugin/registration_table.inc"

} // namespace

const RegistrationLists& FunctionLists() {
    static constexpr RegistrationLists lists{kLocalizedFunctions, kFunctionsBeforeFiles, kFileFunctions,
                                             kScriptSteps, kFunctionsAfterSteps};
    return lists;
}

} // namespace vell::plugin
