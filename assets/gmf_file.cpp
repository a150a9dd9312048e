/*
 * Reads the chunk headers of a GMF file into a tree of TGMFNode, over the whole file held by a
 * TFileBytesStream whose reads GMFExtent cuts off where the chunks end. Read recurses into each
 * chunk's children, recording where its data starts and seeking past it. Any failure goes through
 * Refuse, which sets the shared gmfReadError and keeps only the first reason. LoadGMFFile clears
 * that state before each load and must come first. DepthGuard keeps readDepth equal to the number
 * of Read calls in progress.
 */
#include "assets/gmf_file.h"

#include <cstring>

#include "assets/file_bytes.h"
#include "foundation/log.h"
#include "platform/message_box.h"

namespace gh {

int gmfReadError = 0;
std::string gmfReadErrorText;

namespace {

// Three 4-byte ints: id, child count and data size.
constexpr int64_t kHeaderBytes = 12;

int readDepth = 0;

Ref<TGMFNode> Refuse(const std::string& why, bool missingHeader) {
  // The message box shows once per load, and only for a missing header.
  if (gmfReadError == 0 && missingHeader) Notify("Unexpected end of stream.");
  gmfReadError = 1;
  // Later failures keep the first reason.
  if (gmfReadErrorText.empty()) gmfReadErrorText = why;
  return nullptr;
}

struct DepthGuard {
  DepthGuard() { ++readDepth; }
  ~DepthGuard() { --readDepth; }
};

}  // namespace

std::string TGMFNode::TagName(int id) {
  static const char* const names[] = {"FILE",        "NODE",       "MESH",          "BONE", "VERTEXARRAY",
                                      "INDICEARRAY", "PROPERTIES", "ANIMATIONKEYS", "AABB", "SURFACE"};
  // Ids 1 to 10 index names at id - 1, so 5 gives "VERTEXARRAY".
  if (id >= 1 && id <= 10) return names[id - 1];
  return "UNKNOWN " + std::to_string(id);
}

int TGMFNode::Write(TStream*) { return 0; }

int TGMFNode::Debug(const std::string& indent) {
  Print(indent + TagName(id));
  Print(indent + std::to_string(subnodes.size()));
  for (const Ref<TGMFNode>& child : subnodes)
    if (child) child->Debug(indent + "\t");
  return 0;
}

Ref<TGMFNode> TGMFNode::Read(TStream* stream, TGMFNode*, const std::string& indent, int debug) {
  if (!stream) RuntimeError("Read: the stream is Null");
  if (gmfReadError != 0) return nullptr;
  const int64_t start = stream->Pos();
  const int64_t end = stream->Size();
  // An end of 0 or less is an unknown size, so only Eof and the catch below notice a short header.
  if (stream->Eof() != 0 || (end > 0 && end - start < kHeaderBytes))
    return Refuse("a chunk header is missing at byte " + std::to_string(start), true);
  if (readDepth >= kMaxGMFDepth)
    return Refuse("chunks are nested deeper than " + std::to_string(kMaxGMFDepth) + " levels", false);
  DepthGuard depth;

  Ref<TGMFNode> node = New<TGMFNode>();
  int children = 0;
  try {
    node->id = stream->ReadInt();
    children = stream->ReadInt();
    node->size = stream->ReadInt();
  } catch (const StreamReadError&) {
    return Refuse("a chunk header is missing at byte " + std::to_string(start), true);
  }
  const std::string where = "chunk " + TagName(node->id) + " at byte " + std::to_string(start);
  if (debug != 0) {
    Print(indent + TagName(node->id) + ", " + std::to_string(node->size) + ", " + std::to_string(children));
    Print(indent + "{");
  }
  node->data = stream;
  node->pos = stream->Pos();
  if (node->size < 0) return Refuse(where + " has a negative data size", false);
  // Measured from pos, so a huge size cannot wrap past the end.
  if (end > 0 && node->size > end - node->pos) return Refuse(where + " has data passing the end of the file", false);
  // The children follow the data, so the stream skips it now.
  stream->Seek(node->pos + node->size);
  if (children < 0) return Refuse(where + " has a negative child count", false);
  // A count beyond what the file holds ends at the first missing header.
  for (int i = 0; i < children; ++i) {
    Ref<TGMFNode> child = Read(stream, node.get(), indent + "\t", debug);
    if (!child) return nullptr;
    node->subnodes.push_back(child);
  }
  if (debug != 0) Print(indent + "}");
  return node;
}

int64_t GMFExtent(const uint8_t* data, size_t size) {
  // The chunks still to come at each level that is open, the file chunk's first.
  std::vector<int32_t> open{1};
  int64_t pos = 0;
  while (!open.empty()) {
    if (open.back() == 0) {
      open.pop_back();
      continue;
    }
    // Stops where Read would refuse, so the bytes read reach the failing header.
    if (int(open.size()) > kMaxGMFDepth) return pos;
    // -1 asks for more bytes; the caller asks again after they double.
    if (pos + kHeaderBytes > int64_t(size)) return -1;
    int32_t header[3];  // id, child count, data size
    std::memcpy(header, data + pos, sizeof header);
    --open.back();
    pos += kHeaderBytes;
    // Ends the count after the header, where Read refuses it. A FILE chunk with no children and 20
    // data bytes gives 12 + 20 = 32.
    if (header[1] < 0 || header[2] < 0) return pos;
    pos += header[2];
    if (header[1] > 0) open.push_back(header[1]);
  }
  return pos;
}

Ref<TGMFNode> LoadGMFFile(const std::string& path, int debug) {
  gmfReadError = 0;
  gmfReadErrorText.clear();
  std::string error;
  Ref<TFileBytesStream> stream = TFileBytesStream::Open(path, error, &GMFExtent);
  if (!stream) {
    if (!error.empty()) AppLog("Failed to read GMF file \"" + path + "\": " + error + ".", kLogWarning);
    return nullptr;
  }
  Ref<TGMFNode> root = TGMFNode::Read(stream.get(), nullptr, "", debug);
  if (gmfReadError != 0 || !root) {
    stream->Close();  // the bytes go now, not when the chunks read so far are collected
    AppLog("Failed to read GMF file \"" + path + "\": " + gmfReadErrorText + ".", kLogWarning);
    return nullptr;
  }
  return root;
}

}  // namespace gh
