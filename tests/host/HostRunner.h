#pragma once

#include <map>
#include <string>
#include <vector>

/** Helpers that run the built vst2-host in a child process and read its
    reports. Reusable by any test that drives a plug-in binary through it,
    among them the tests of the project's own plug-in. */
namespace HostRunner
{
    /** The vst2-host executable under test (set by the build). */
    std::string hostPath();

    struct Result
    {
        int exitCode = -1;   // -1 when the child did not exit normally
        std::string out;
        std::string err;
    };

    /** Runs vst2-host with these arguments (no shell involved) and waits. */
    Result run (const std::vector<std::string>& args);

    /** The same with these environment variables removed from the child's environment. */
    Result runWithout (const std::vector<std::string>& unsetVariables, const std::vector<std::string>& args);

    /** Checks a failure: this exit code, and one line on stderr, "vst2-host: ...",
        that contains the message. */
    void expectFailure (const Result& result, int exitCode, const std::string& message);

    struct Parameter
    {
        int index = -1;
        std::string name, label, display;
        double value = 0.0;
    };

    /** The `key: value` lines and `param` lines of an info report. */
    struct Report
    {
        std::map<std::string, std::string> fields;
        std::vector<Parameter> parameters;

        /** The field's value, or "<missing KEY>" so that a comparison fails readably. */
        std::string operator[] (const std::string& key) const;
        int getInt (const std::string& key) const;
    };

    Report parseReport (const std::string& text);

    /** `vst2-host info PLUGIN extraArgs...`; records a test failure (with the
        host's stderr) unless it exits with 0. */
    Report info (const std::string& plugin, const std::vector<std::string>& extraArgs = {});

    /** A fresh directory for a test's files, removed with everything in it. */
    class TempDirectory
    {
    public:
        TempDirectory();
        ~TempDirectory();

        TempDirectory (const TempDirectory&) = delete;
        TempDirectory& operator= (const TempDirectory&) = delete;

        std::string file (const std::string& name) const { return path + "/" + name; }

        const std::string path;
    };

    bool fileExists (const std::string& path);
    std::string readFile (const std::string& path);
}
