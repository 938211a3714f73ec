// The substitute host's own error codes: what registration and evaluation answer when they fail.
// Each is a 16-bit host error code, as the host's plug-in API answers them; 0 is success.
#pragma once

#include <cstdint>

namespace hostapi {

enum HostErrorCode : int16_t {
    kHostOK = 0,

    // Registration and unregistration of external functions and script steps.
    kRegistrationInvalid = 100,   // a null plug-in id, name or handler, or an empty name
    kRegistrationDuplicate = 101, // the plug-in already registered this id
    kRegistrationRefused = 102,   // the host was told to refuse this id (a failure test)
    kRegistrationUnknown = 103,   // unregistering an id that is not registered

    // Evaluation of a calculation.
    kCalcSyntax = 200,          // the text is not a well-formed calculation
    kCalcUnknownFunction = 201, // a function name that is neither built in nor registered
    kCalcParameterCount = 202,  // too few or too many parameters for the function
    kCalcUnknownGet = 203,      // Get ( name ) with a name this host does not answer
    kCalcFile = 204,            // File or FileRef: the file cannot be read or is not a plain file
    kCalcDivisionByZero = 205,  // division by zero
    kCalcUnknownStep = 206,     // Perform with a step name that is not registered
    kCalcNotSupported = 207,    // an operation this host does not offer (SQL queries)
    kCalcHostFailure = 208,     // the host ran out of memory or failed inside an operation
    kCalcNoEnvironment = 209,   // evaluation without an expression environment
    // A handler that answers a non-zero code fails the calculation with that code.
};

} // namespace hostapi
