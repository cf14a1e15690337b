/*
 * Runs the vst2-host executable as a child process through posix_spawn, with stdin from /dev/null
 * and stdout and stderr written to files in a temporary directory, then waits and collects the
 * exit code and both outputs. run passes an empty removal list to runWithout, which filters the
 * inherited environment before spawning. info builds an `info` command, runs it and hands stdout
 * to parseReport, which splits it into key/value fields and parameter rows. TempDirectory owns the
 * capture directory, so the files exist only for the duration of one call.
 */
#include "HostRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace HostRunner
{
    std::string hostPath()
    {
        return VST2_HOST_PATH;
    }

    Result run (const std::vector<std::string>& args)
    {
        return runWithout ({}, args);
    }

    Result runWithout (const std::vector<std::string>& unsetVariables, const std::vector<std::string>& args)
    {
        std::vector<char*> environment;

        for (auto** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string entry (*variable);
            // The match needs the name followed by "=", so removing "FOO" leaves "FOOBAR=1" in
            // place; kept entries point at environ's own strings.
            const auto removed = std::any_of (unsetVariables.begin(), unsetVariables.end(),
                                              [&entry] (const std::string& name) { return entry.compare (0, name.size() + 1, name + "=") == 0; });

            if (! removed)
                environment.push_back (*variable);
        }

        // posix_spawn needs a null-terminated envp, as it does for argv below.
        environment.push_back (nullptr);

        // The child writes into two files in a private directory: no pipes to
        // drain, so large outputs cannot dead-lock the test.
        TempDirectory capture;
        const auto outPath = capture.file ("stdout");
        const auto errPath = capture.file ("stderr");

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // With stdin on /dev/null, a child that reads input gets end-of-file instead of waiting.
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        const auto executable = hostPath();
        std::vector<std::string> words { executable };
        words.insert (words.end(), args.begin(), args.end());

        std::vector<char*> argv;

        // argv points into the buffers of words, so words must stay alive and unmodified until
        // posix_spawn returns.
        for (auto& word : words)
            argv.push_back (&word[0]);

        argv.push_back (nullptr);

        Result result;
        pid_t pid = 0;
        const int spawnError = posix_spawn (&pid, executable.c_str(), &actions, nullptr, argv.data(), environment.data());
        posix_spawn_file_actions_destroy (&actions);

        if (spawnError != 0)
        {
            ADD_FAILURE() << "cannot start " << executable << ": " << std::strerror (spawnError);
            // The returned result keeps exitCode -1 and empty outputs.
            return result;
        }

        int status = 0;

        while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }

        // A child ended by a signal reports -1.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        result.out = readFile (outPath);
        result.err = readFile (errPath);
        return result;
    }

    void expectFailure (const Result& result, int exitCode, const std::string& message)
    {
        EXPECT_EQ (result.exitCode, exitCode);
        EXPECT_NE (result.err.find (message), std::string::npos) << "stderr: " << result.err;
        // 11 is the length of "vst2-host: ", so this checks that stderr starts with that prefix.
        EXPECT_EQ (result.err.compare (0, 11, "vst2-host: "), 0) << "stderr: " << result.err;
        // Exactly one newline, together with the checks above, means a single prefixed line.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << "stderr: " << result.err;
    }

    std::string Report::operator[] (const std::string& key) const
    {
        const auto found = fields.find (key);
        return found != fields.end() ? found->second : "<missing " + key + ">";
    }

    int Report::getInt (const std::string& key) const
    {
        // std::atoi yields 0 for text that is not a number, including the "<missing KEY>"
        // placeholder.
        return std::atoi ((*this)[key].c_str());
    }

    Report parseReport (const std::string& text)
    {
        Report report;
        std::istringstream lines (text);
        std::string line;

        while (std::getline (lines, line))
        {
            if (line.compare (0, 6, "param ") == 0)
            {
                // param INDEX | NAME | LABEL | DISPLAY | VALUE
                std::vector<std::string> columns;
                // 6 skips the "param " prefix.
                size_t start = 6;

                // For "param 3 | Algorithm |  | 0 | 0.000000" this yields "3", "Algorithm", "",
                // "0" and "0.000000"; adjacent separators produce the empty label.
                for (auto bar = line.find (" | ", start); bar != std::string::npos; bar = line.find (" | ", start))
                {
                    columns.push_back (line.substr (start, bar - start));
                    start = bar + 3;
                }

                columns.push_back (line.substr (start));

                // A name or text that itself contains " | " gives more than five columns and the
                // line is rejected.
                if (columns.size() != 5)
                {
                    ADD_FAILURE() << "malformed parameter line: " << line;
                    continue;
                }

                report.parameters.push_back ({ std::atoi (columns[0].c_str()), columns[1], columns[2], columns[3],
                                               std::atof (columns[4].c_str()) });
                continue;
            }

            // The split is at the first ": ", so a value may contain further ": "; a repeated key
            // keeps its last value, and lines without ": " are dropped.
            const auto colon = line.find (": ");

            if (colon != std::string::npos)
                report.fields[line.substr (0, colon)] = line.substr (colon + 2);
        }

        return report;
    }

    Report info (const std::string& plugin, const std::vector<std::string>& extraArgs)
    {
        std::vector<std::string> args { "info", plugin };
        args.insert (args.end(), extraArgs.begin(), extraArgs.end());
        const auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << "vst2-host info " << plugin << " failed: " << result.err;
        return parseReport (result.out);
    }

    TempDirectory::TempDirectory()
        : path ([] {
              auto pattern = (std::filesystem::temp_directory_path() / "vst2-host-test-XXXXXX").string();

              // mkdtemp overwrites the trailing XXXXXX in place, so pattern then holds the path of
              // the created directory.
              if (mkdtemp (&pattern[0]) == nullptr)
                  throw std::runtime_error ("cannot create a temporary directory");

              return pattern;
          }())
    {
    }

    TempDirectory::~TempDirectory()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all (path, ignored);
    }

    bool fileExists (const std::string& path)
    {
        return std::filesystem::exists (path);
    }

    std::string readFile (const std::string& path)
    {
        std::ifstream stream (path, std::ios::binary);
        // The extra parentheses stop the declaration being parsed as a function; a file that
        // cannot be opened reads as an empty string.
        return std::string ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    }
}
