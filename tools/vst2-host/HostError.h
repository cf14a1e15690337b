#pragma once

#include <stdexcept>
#include <string>

/** A failure that ends the program with one message on stderr.

    Usage errors (exit code 2) are mistakes in what the user typed: an unknown
    sub-command or option, a bad option value, a parameter the plug-in does not
    have, an output that would overwrite an input. Runtime errors (exit code 1)
    are everything that goes wrong while doing the work: files that are missing
    or unreadable, plug-ins that do not load or misbehave.
*/
class HostError : public std::runtime_error
{
public:
    enum
    {
        runtimeFailure = 1,
        usageFailure = 2
    };

    HostError (int code, const std::string& message)
        : std::runtime_error (message), exitCode (code)
    {
    }

    // clang-format off
    static HostError usage (const std::string& message)      { return { usageFailure, message }; }
    static HostError runtime (const std::string& message)    { return { runtimeFailure, message }; }
    // clang-format on

    const int exitCode;
};
