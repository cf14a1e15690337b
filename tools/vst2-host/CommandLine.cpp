/*
 * Parses the words after the sub-command into a CommandLine, driven by one table that pairs each
 * option flag with its spelling, value name and help line. parse() walks the words once and looks
 * each "--" word up in the table. It checks the option against the caller's accepted set, takes
 * its value from "=value" or from the next word, then validates and stores it by option.
 * describeOptions() prints help lines from the same table. The integer and number helpers also
 * serve BlockSchedule's --block parsing, and every error is thrown as a usage HostError.
 */
#include "CommandLine.h"

#include "HostError.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
    // One row of optionTable: valueName decides both whether the option takes a value and how the
    // missing-value message and the help line name it.
    struct OptionInfo
    {
        CommandLine::Option option;
        const char* name;
        const char* valueName;   // nullptr for a switch
        const char* help;
    };

    // Upper limits for --seconds and --repeat, checked in parse().
    constexpr double maximumSeconds = 3600.0;
    constexpr long long maximumRepeat = 100000;

    // clang-format off
    const OptionInfo optionTable[] =
    {
        { CommandLine::rateOption,            "--rate",              "R",                    "sample rate in Hz" },
        { CommandLine::blockOption,           "--block",             "B|random:SEED[:MAX]",  "block size, fixed or pseudo-random from 1 to MAX (default 4096)" },
        { CommandLine::setOption,             "--set",               "NAME_OR_INDEX=VALUE",  "setParameter after the resume (normalised 0..1, or nan, inf, -inf; repeatable)" },
        { CommandLine::setBeforeResumeOption, "--set-before-resume", "NAME_OR_INDEX=VALUE",  "setParameter before the resume (normalised 0..1, or nan, inf, -inf; repeatable)" },
        { CommandLine::thenGetOption,         "--then-get",          "FILE",                 "afterwards write the plug-in's chunk to FILE" },
        { CommandLine::offlineOption,         "--offline",           nullptr,                "report the offline process level (4) to the plug-in" },
        { CommandLine::traceOption,           "--trace",             nullptr,                "log every call the plug-in makes to the host on stderr" },
        { CommandLine::screenshotOption,      "--screenshot",        "FILE",                 "write a PNG picture of the editor's window to FILE" },
        { CommandLine::secondsOption,         "--seconds",           "S",                    "keep the editor open this long before the picture (default 2)" },
        { CommandLine::signalOption,          "--signal",            "silence|sine:HZ|noise|clip", "what plays through the plug-in meanwhile (default silence)" },
        { CommandLine::chunkOption,           "--chunk",             "FILE",                 "load FILE with effSetChunk before the resume" },
        { CommandLine::repeatOption,          "--repeat",            "N",                    "open and close the editor N times, each open for --seconds (the picture, if any, of the last)" }
        // clang-format on
    };

    // Rejects only an empty name: the file itself is not opened or checked here.
    std::string parseFileName (const std::string& optionName, const std::string& value)
    {
        if (value.empty())
            throw HostError::usage (optionName + ": the file name is empty");

        return value;
    }

    ParameterSetting parseSetting (const std::string& optionName, const std::string& text)
    {
        // rfind takes the last '=', so a name may itself contain '=': "a=b=0.5" sets parameter
        // "a=b" to 0.5. An '=' in first place would leave the name empty, which is refused.
        const auto equals = text.rfind ('=');

        if (equals == std::string::npos || equals == 0)
            throw HostError::usage (optionName + ": bad value '" + text + "': expected NAME_OR_INDEX=VALUE");

        // The three values that are not numbers in range are spelt out, so that a plug-in can be
        // tried with them as a careless or hostile host would send them.
        const auto valueText = text.substr (equals + 1);
        double value = 0.0;

        if (valueText == "nan")
            value = std::numeric_limits<double>::quiet_NaN();
        else if (valueText == "inf" || valueText == "-inf")
            value = valueText[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        else if (! CommandLine::parseNumber (valueText, value) || value < 0.0 || value > 1.0)
            throw HostError::usage (optionName + ": bad value '" + text + "': the value must be a number from 0 to 1, or nan, inf or -inf");

        // The value is narrowed to float only here, after the range check was made on the double.
        return { text.substr (0, equals), (float) value };
    }
}

bool CommandLine::parseInteger (const std::string& text, long long& result)
{
    // Only digits and signs may appear, which also keeps out leading spaces and "0x" prefixes.
    if (text.empty() || text.find_first_not_of ("0123456789+-") != std::string::npos)
        return false;

    // errno is cleared first because strtoll only sets it, to ERANGE on overflow; a leftover value
    // from an earlier call would fail good input.
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtoll (text.c_str(), &end, 10);

    // end must reach the last character, so "12+" (stops at '+') and "--5" (parses nothing) are
    // refused even though their characters passed the filter.
    if (errno != 0 || end != text.c_str() + text.size())
        return false;

    result = value;
    return true;
}

bool CommandLine::parseNumber (const std::string& text, double& result)
{
    // The character filter also keeps out "nan" and "inf", which strtod would accept; parseSetting
    // handles those spellings itself.
    if (text.empty() || text.find_first_not_of ("0123456789+-.eE") != std::string::npos)
        return false;

    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);

    if (errno != 0 || end != text.c_str() + text.size() || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}

CommandLine CommandLine::parse (const std::string& commandName, const std::vector<std::string>& args, unsigned acceptedOptions)
{
    CommandLine result;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& word = args[i];

        // Anything after "--", and any word not starting with "--", is positional; a single-dash
        // word such as "-x" therefore becomes a positional argument rather than an error.
        if (optionsEnded || word.size() < 2 || word.compare (0, 2, "--") != 0)
        {
            result.positional.push_back (word);
            continue;
        }

        if (word == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Only the first '=' splits, so "--set=a=0.5" passes "a=0.5" on to parseSetting.
        const auto equals = word.find ('=');
        const auto name = word.substr (0, equals);
        const OptionInfo* info = nullptr;

        // Names are matched whole, so "--rat" is an unknown option, not an abbreviation of --rate.
        for (const auto& candidate : optionTable)
            if (name == candidate.name)
                info = &candidate;

        if (info == nullptr)
            throw HostError::usage ("unknown option '" + name + "'");

        if ((acceptedOptions & info->option) == 0)
            throw HostError::usage ("option " + name + " does not apply to '" + commandName + "'");

        std::string value;

        if (info->valueName != nullptr)
        {
            // An option that takes a value consumes the next word even when that word starts with
            // "--", so "--then-get --trace" names a file called "--trace".
            if (equals != std::string::npos)
                value = word.substr (equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                throw HostError::usage (name + ": missing value (" + info->valueName + ")");
        }
        else if (equals != std::string::npos)
        {
            throw HostError::usage (name + " takes no value");
        }

        // A repeated single-valued option overwrites the earlier value, while --set and
        // --set-before-resume append to their lists.
        switch (info->option)
        {
            case rateOption:
                // parseNumber writes straight into sampleRate; the 1000 to 1000000 range is
                // checked afterwards, and a failure throws.
                if (! parseNumber (value, result.sampleRate) || result.sampleRate < 1000.0 || result.sampleRate > 1.0e6)
                    throw HostError::usage ("--rate: bad value '" + value + "': expected a sample rate from 1000 to 1000000 Hz");

                result.hasSampleRate = true;
                break;

            // clang-format off
            case blockOption:           result.blocks = BlockSchedule::parse (value); break;
            case setOption:             result.settings.push_back (parseSetting (name, value)); break;
            case setBeforeResumeOption: result.settingsBeforeResume.push_back (parseSetting (name, value)); break;
            case thenGetOption:         result.thenGetFile = parseFileName (name, value); break;
            case screenshotOption:      result.screenshotFile = parseFileName (name, value); break;
            case chunkOption:           result.chunkFile = parseFileName (name, value); break;
            case signalOption:          result.signal = TestSignal::parse (value); break;
                // clang-format on

            case secondsOption:
                if (! parseNumber (value, result.seconds) || result.seconds < 0.0 || result.seconds > maximumSeconds)
                    throw HostError::usage ("--seconds: bad value '" + value + "': expected a number of seconds from 0 to "
                                            + std::to_string ((int) maximumSeconds));

                break;

            case repeatOption:
            {
                long long count = 0;

                if (! parseInteger (value, count) || count < 1 || count > maximumRepeat)
                    throw HostError::usage ("--repeat: bad value '" + value + "': expected a count from 1 to "
                                            + std::to_string (maximumRepeat));

                result.repeat = (int) count;
                break;
            }

            // clang-format off
            case offlineOption:         result.offline = true; break;
            case traceOption:           result.trace = true; break;
                // clang-format on
        }
    }

    return result;
}

std::string CommandLine::describeOptions (unsigned options)
{
    std::string text;

    for (const auto& info : optionTable)
    {
        if ((options & info.option) == 0)
            continue;

        std::string left = std::string ("    ") + info.name + (info.valueName != nullptr ? std::string (" ") + info.valueName : std::string());
        // Pads the left column to 48 characters, or to two spaces past a longer entry, so the help
        // texts line up.
        left.resize (std::max<size_t> (left.size() + 2, 48), ' ');
        text += left + info.help + "\n";
    }

    return text;
}
