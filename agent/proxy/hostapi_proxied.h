// The proxies' declarations as a test build names them (compiled with VELL_PROXY_NAMESPACE=proxied), so
// that they live beside the host library's own operations of the same names.
#pragma once

#include "hostapi/types.h"

namespace proxied {

#include "agent/proxy/hostapi_proxied.inc"

} // namespace proxied
