#pragma once

#include "CommandLine.h"

namespace inkora {

// The front ends of the executables. Each returns the process's exit code.
int RunPrintCommand(const CCommandLine& commandLine);    // PrintCommand.cpp
int RunPreviewCommand(const CCommandLine& commandLine);  // PreviewCommand.cpp
int RunHeadlessService(const CCommandLine& commandLine); // HeadlessService.cpp
int RunJobsCommand(const CCommandLine& commandLine);     // JobsCommand.cpp: --jobs and the job actions
// inkora-window runs the window itself (WindowMode.cpp); inkora, which loads no Qt library, replaces its
// process with inkora-window beside it, or says that there is none (WindowLauncher.cpp).
int RunWindow(const CCommandLine& commandLine, int argc, char** argv);
bool HasWindow();

} // namespace inkora
