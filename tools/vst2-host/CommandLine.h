#pragma once

#include "BlockSchedule.h"
#include "TestSignal.h"

#include <string>
#include <vector>

/** One --set or --set-before-resume: a parameter given by index or exact name,
    and a normalised value from 0 to 1. */
struct ParameterSetting
{
    std::string parameter;
    float value = 0.0f;
};

/** The options and positional arguments that follow the sub-command.

    Options may stand anywhere among the positional arguments, as "--name value"
    or "--name=value"; "--" ends the options. Each sub-command says which options
    it accepts; any other option is a usage error.
*/
class CommandLine
{
public:
    enum Option : unsigned
    {
        // clang-format off
        rateOption            = 1u << 0,    // --rate R
        blockOption           = 1u << 1,    // --block B | random:SEED[:MAX]
        setOption             = 1u << 2,    // --set NAME_OR_INDEX=VALUE (repeatable)
        setBeforeResumeOption = 1u << 3,    // --set-before-resume NAME_OR_INDEX=VALUE (repeatable)
        thenGetOption         = 1u << 4,    // --then-get FILE
        offlineOption         = 1u << 5,    // --offline
        traceOption           = 1u << 6,    // --trace
        screenshotOption      = 1u << 7,    // --screenshot FILE
        secondsOption         = 1u << 8,    // --seconds S
        signalOption          = 1u << 9,    // --signal silence|sine:HZ|noise|clip
        chunkOption           = 1u << 10,   // --chunk FILE
        repeatOption          = 1u << 11    // --repeat N
                                  // clang-format on
    };

    /** Parses args (the words after the sub-command); throws a usage HostError. */
    static CommandLine parse (const std::string& commandName, const std::vector<std::string>& args, unsigned acceptedOptions);

    /** The usage lines of the options in the given set, one per line. */
    static std::string describeOptions (unsigned options);

    /** Whole-string conversions; false when text is empty, malformed or out of range. */
    static bool parseInteger (const std::string& text, long long& result);
    static bool parseNumber (const std::string& text, double& result);

    std::vector<std::string> positional;

    bool hasSampleRate = false;
    double sampleRate = 44100.0;
    BlockSchedule blocks;
    std::vector<ParameterSetting> settings;
    std::vector<ParameterSetting> settingsBeforeResume;
    std::string thenGetFile;
    bool offline = false;
    bool trace = false;
    std::string screenshotFile;
    double seconds = 2.0;
    TestSignal signal;
    std::string chunkFile;
    int repeat = 0;   // 0: not given
};
