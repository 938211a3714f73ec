// libcurl, loaded on the first download (base/shared_libraries.h): with its TLS, Kerberos, LDAP and SSH
// libraries it would otherwise be mapped at every start of the plug-in and the agent, most of which
// download nothing. The download calls it through the namespace curl (curl::curl_easy_init()) once
// LoadCurl() has succeeded.
#pragma once

#include <curl/curl.h>

#include "base/shared_libraries.h"
#include "base/status.h"

namespace vell::files {

// Loads the library and resolves every function the download calls, once (the first call's outcome
// stands for the process). Fails with kFeatureUnsupported, naming what was missing.
Status LoadCurl();

namespace curl {

#define VELL_LOADED_FUNCTIONS "files/http/curl_functions.inc"
#include "base/loaded_library.inc"

} // namespace curl
} // namespace vell::files
