// The system's error codes under one name each, generated from core/errors.txt. The codes are the
// system's own numbers (file-manager codes and the like): users' scripts test them.
#pragma once

#include <cstdint>

namespace vell::err {

#define ERROR_CODE(name, code) inline constexpr int32_t name = code;
#include "base/error_codes.inc"
#undef ERROR_CODE

} // namespace vell::err
