#pragma once
// Assets are addressed by bare file name: "abstract::tree.gmf" names tree.gmf wherever
// it lies in the registered folder trees, also inside a zip archive with the extension
// "pak". Registration records, per lower-cased file name, one lower-cased location:
// an absolute path, or "zip::<archive>//<entry>" for an entry of a pak. The later of
// two registrations of one name wins.
#include <string>

namespace gh {

// Walks the folder (depth first, listings in sorted order) and registers every file,
// and every entry with an extension of every pak archive found. Symbolic links to
// folders are not followed, no folder is walked twice; an entry that vanishes during
// the walk is skipped. A path holding a zero byte is refused (a script error).
int RegisterAbstractPath(const std::string& folder);
int ClearAbstractPaths();
// The canonical form of a path, by its protocol: "abstract" gives the registered
// location ("" when none); no protocol gives the lower-cased absolute path of an
// existing file or folder ("" when missing); "zip" gives "zip::", the archive's
// absolute path, "//" and the entry, all lower-cased ("" without "//"); "incbin" is
// unchanged; any other protocol gives the path lower-cased with "\" turned into "/".
// A path holding a zero byte is refused (a script error).
std::string AbstractPath(const std::string& path);

// Module start-up (once): the zip engine and zip streams, then the "abstract" protocol.
int InitAbstractFileSystemModule();

}  // namespace gh
