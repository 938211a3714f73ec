// Shared libraries loaded when the program first needs them instead of when it starts. A library that
// brings in many others of its own (FFmpeg's, libcurl) then costs only the calls that use it, not every
// start of the plug-in and the agent, where the dynamic loader would map and relocate them all.
//
// A user lists the functions it calls, resolves them into a struct of pointers of the prototypes of the
// library's headers (decltype(&::name)) once the libraries are loaded, and calls them through
// LoadedFunction objects of the same names in a namespace of its own (curl::curl_easy_init()): a call of
// the library's own symbol would fail to link, since the programs no longer link the library.
#pragma once

#include "base/status.h"

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vell {

class SharedLibraries {
public:
    // Loads the libraries by their file names (sonames, "libcurl.so.4"), in order, each with every symbol
    // bound at once. On failure (kFeatureUnsupported, naming the library and the loader's reason) the ones
    // loaded are unloaded again.
    static Result<SharedLibraries> Load(std::initializer_list<const char*> fileNames);

    // The symbol in the first of the libraries that has it; null when none does.
    void* Symbol(const char* name) const;
    // The libraries stay loaded for the rest of the process: the objects they made may outlive any owner.
    void KeepLoaded();

private:
    struct Unload {
        void operator()(void* handle) const;
    };
    std::vector<std::unique_ptr<void, Unload>> handles_;
};

// The functions a user resolved from its libraries, and the outcome of loading them.
template <class Functions>
struct ResolvedFunctions {
    Functions functions;
    Status status;
};

// Loads the libraries and resolves the user's functions with `resolve`; on success the libraries stay
// loaded for the rest of the process.
template <class Functions>
ResolvedFunctions<Functions> LoadFunctions(std::initializer_list<const char*> fileNames,
                                           Status (*resolve)(const SharedLibraries&, Functions&)) {
    Result<SharedLibraries> libraries = SharedLibraries::Load(fileNames);
    ResolvedFunctions<Functions> resolved;
    resolved.status = libraries.ok() ? resolve(*libraries, resolved.functions) : libraries.status();
    if (resolved.status.ok())
        libraries->KeepLoaded();
    return resolved;
}

// Resolves one function into its pointer; kFeatureUnsupported naming it when no library has it.
template <class Function>
Status ResolveFunction(const SharedLibraries& libraries, const char* name, Function& function) {
    function = reinterpret_cast<Function>(libraries.Symbol(name));
    return function != nullptr
               ? Status::Ok()
               : Status(err::kFeatureUnsupported, std::string("No library has the function ") + name + ".");
}

// The resolved functions of a load the caller has checked: a call without them is a fault of the
// program, which ends it.
template <class Functions>
const Functions& CheckedFunctions(const ResolvedFunctions<Functions>& resolved) {
    if (!resolved.status.ok())
        std::abort();
    return resolved.functions;
}

// A call of one function of a struct of resolved functions, which `Functions()` answers once the
// libraries are loaded. The arguments are passed on as they are: one of a type the prototype converts
// to is written as that type (AVRational{1, rate}, not a braced list).
template <auto Functions, auto Function>
struct LoadedFunction {
    template <class... Arguments>
    decltype(auto) operator()(Arguments&&... arguments) const {
        return (Functions().*Function)(std::forward<Arguments>(arguments)...);
    }
};

} // namespace vell
