// make_pak <archive.pak> <folder>: packs every file under the folder (names relative
// to it, deflated) into a pak archive.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/pak_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_pak <archive.pak> <folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  std::vector<gh::tools::PakEntry> entries;
  std::error_code ec;
  // An error from opening or stepping the iterator lands in ec and ends the loop, so a listing
  // that fails partway is reported below and no archive is written.
  for (auto it = fs::recursive_directory_iterator(argv[2], ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Names are relative to the folder with "/" separators, so folder/a/b.txt is stored as
    // "a/b.txt"; each entry keeps the default deflate method.
    entries.push_back({fs::relative(it->path(), argv[2]).generic_string(), bytes.str()});
  }
  if (ec) {
    std::fprintf(stderr, "make_pak: cannot list %s\n", argv[2]);
    return 1;
  }
  // Sorting by name makes entry order independent of directory iteration order.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  if (!gh::tools::WritePak(argv[1], entries)) {
    std::fprintf(stderr, "make_pak: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
