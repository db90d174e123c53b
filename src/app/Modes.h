#pragma once

#include "CommandLine.h"

namespace inkora {

// The front ends of the executable. Each returns the process's exit code.
int RunPrintCommand(const CCommandLine& commandLine);    // PrintCommand.cpp
int RunPreviewCommand(const CCommandLine& commandLine);  // PreviewCommand.cpp
int RunHeadlessService(const CCommandLine& commandLine); // HeadlessService.cpp
int RunJobsCommand(const CCommandLine& commandLine);     // JobsCommand.cpp: --jobs and the job actions
// WindowMode.cpp with the Qt window; NoWindow.cpp in a build without it.
int RunWindow(const CCommandLine& commandLine, int argc, char** argv);
bool HasWindow();

} // namespace inkora
