#pragma once

#include "CommandLine.h"

#include <string>
#include <vector>

/** One sub-command of vst2-host. To add one (an editor or screenshot command,
    say), write its function and add a row to the table in HostCommands.cpp. */
struct HostCommand
{
    const char* name;
    const char* arguments;   // positional arguments, for the usage text
    const char* summary;
    size_t minArguments;
    size_t maxArguments;
    unsigned options;   // CommandLine::Option bits it accepts
    int (*run) (const CommandLine&);
};

const std::vector<HostCommand>& getHostCommands();

/** nullptr when there is no such sub-command. */
const HostCommand* findHostCommand (const std::string& name);

/** The full usage text. */
std::string getUsageText();
