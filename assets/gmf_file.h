#pragma once
// The GMF model file as a tree of chunks. A chunk is int id, int child count, int data
// size, its data, then its children, each a chunk of the same layout; the file is one
// chunk (normally FILE). Reading is the first of two passes: it records where each
// chunk's data starts and skips the data; the builder (assets/gmf_mesh.h) seeks back to
// it. The whole file is read into memory first, so the passes never re-read a file or
// inflate an archive entry twice.
//
// Nothing in the file is trusted: a data size that is negative or passes the end of the
// file, a negative child count and nesting deeper than kMaxGMFDepth end the
// read. A missing chunk header shows the message box "Unexpected end of stream." once;
// every failure leaves a warning that says what was wrong, and the file gives Null.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/stream.h"

namespace gh {

// Chunks nested deeper than this end the read.
inline constexpr int kMaxGMFDepth = 1024;

class TGMFNode : public Object {
  GH_OBJECT(TGMFNode, Object)

public:
  int id = 0;
  int size = 0;                         // data size
  Ref<TStream> data;                    // the stream the chunk was read from, shared by a file's nodes
  int64_t pos = 0;                      // stream position of the first data byte
  std::vector<Ref<TGMFNode>> subnodes;  // children in file order

  // Reads one chunk header and, recursively, its children's headers, leaving the stream
  // after the chunk. Null at a missing header or a damaged one (gmfReadError is set and
  // gmfReadErrorText says why); once set, further reads give Null at once. The parent is
  // not used; indent and debug drive the diagnostic printout.
  static Ref<TGMFNode> Read(TStream* stream, TGMFNode* parent, const std::string& indent, int debug);
  // "FILE", "NODE", "MESH", "BONE", "VERTEXARRAY", "INDICEARRAY", "PROPERTIES",
  // "ANIMATIONKEYS", "AABB", "SURFACE"; "UNKNOWN <id>" for others (11 included).
  static std::string TagName(int id);
  // There is no GMF writer: does nothing and returns 0.
  virtual int Write(TStream* stream);
  // Prints the tag name and child count of the subtree, indented.
  virtual int Debug(const std::string& indent);
};

// Set by a missing or damaged chunk header, cleared by LoadGMFFile.
extern int gmfReadError;
extern std::string gmfReadErrorText;

// The chunk tree of a file, or Null when the file cannot be opened (quietly) or read
// (with a warning naming the file and the fault).
Ref<TGMFNode> LoadGMFFile(const std::string& path, int debug);

// How far a GMF file's chunks reach, from its first `size` bytes: the end of the file
// chunk and everything in it, or of the header where a read would stop; -1 while the
// bytes end first.
int64_t GMFExtent(const uint8_t* data, size_t size);

}  // namespace gh
