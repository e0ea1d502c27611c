// Process start: quiet the standard streams, clean the web-view environment, build and
// register the shared state, guard against a second instance, then run the shell.
#pragma once

#include <string>
#include <vector>

namespace brivanta::app {

// Makes /dev/null the standard output and error, once per process.
void quiet_standard_streams();

// Fills the sources lookup's seams: the media-source playlist groups, and the promotion of
// older account add-on rows into the synchronised list (once per run; its outcome is
// ignored, the lookup goes on either way).
void register_sources_hooks();

// Runs the program; returns the process's exit status (101 for a failed start).
int run(const std::vector<std::string>& args);

}  // namespace brivanta::app
