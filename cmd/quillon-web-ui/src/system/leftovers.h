#pragma once

namespace webui {

// Removes what an earlier run that died left behind: temporaries of
// whole-file replacement in the folders the web UI writes, and upload spill
// files in /tmp. Called once at start, before any request is served.
void remove_leftovers();

}  // namespace webui
