#pragma once
// The page's local-storage database, checked before the web view opens it. WebKit replaces a
// database it cannot read by an empty one without a word, and the page's first save then writes
// over the user's whole library. So a damaged database is moved aside, whole and unchanged, and
// the web view gets a new one holding the rows that still read (or none).
#include <optional>
#include <string>

namespace vantrel::shell {

struct KeptAside {
    std::string path;        // the damaged database where it now lies
    bool recovered = false;  // the new database holds rows read from it
};

// Checks every database under `storage_folder`/localstorage. A damaged one goes, with its
// journal files, into a new folder "damaged-storage-<date>_<time>" of `storage_folder`; what is
// said is the first one moved.
std::optional<KeptAside> keep_damaged_storage_aside(const std::string& storage_folder);

}  // namespace vantrel::shell
