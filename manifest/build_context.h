#pragma once
// Assembles the application context from the packaged manifest and page files.
#include "shell/context.h"
#include "shell/page_file.h"

namespace vantrel::manifest {

// A text that does not parse (the version) is fatal for the calling thread:
// "called `Result::unwrap()` on an `Err` value: " and the parser's error.
shell::Context build_context(shell::PageFileTable page_files);

}  // namespace vantrel::manifest
