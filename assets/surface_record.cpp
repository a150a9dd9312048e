// The binary surface record, little-endian, no padding: int version (1), int flags,
// int vertex count n, the flagged arrays in record order (n elements each, none when n
// is 0), int index count m, m 16-bit indices, then a shape record when flag 0x200 is set.
//
// Reading trusts nothing in the record: counts are checked against what the stream can
// still hold before anything is allocated, vertices need positions (the vertex count of
// a surface is that of its positions, so other arrays without them would fit no vertex),
// every index must name a vertex, and the surface joins its mesh only once the whole
// record has been read. A surface that loads is consistent and saves back to the same
// record.
#include <algorithm>
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "assets/surface.h"
#include "foundation/log.h"
#include "physics/shape.h"
#include "platform/stream.h"
#include "platform/stream_factory.h"
#include "platform/string_object.h"

namespace gh {

namespace {

// Why a record was refused.
struct RecordError {
  std::string reason;
};

// A stream the record is read from or written to: given, or opened here from a path
// (and then closed here, whatever happens).
class RecordStream {
public:
  RecordStream(Object* url, bool write) {
    if (auto* given = DownCast<TStream>(url)) {
      stream_ = given;
      return;
    }
    auto* text = DownCast<TString>(url);
    name_ = text ? text->text : std::string();
    stream_ = write ? WriteStream(name_) : ReadStream(name_);
    opened_ = static_cast<bool>(stream_);
  }
  // Closes a stream opened here: false when bytes written to it never reached the file.
  bool Finish() {
    if (!opened_) return true;
    opened_ = false;
    return stream_->Close() == 0;
  }
  ~RecordStream() {
    if (opened_) {
      try {
        stream_->Close();
      } catch (const EngineError&) {
      }
    }
  }
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  TStream* get() const { return stream_.get(); }
  const std::string& Name() const { return name_; }

private:
  Ref<TStream> stream_;
  std::string name_;
  bool opened_ = false;
};

int ReadCount(TStream& s, const char* what) {
  int n = s.ReadInt();
  if (n < 0) throw RecordError{std::string("negative ") + what};
  return n;
}

// Reads exactly count bytes into the bank. A stream that knows its size must still hold
// them; one that does not is read in steps, so a lying count costs no more memory than
// the data that is really there.
void ReadInto(TStream& s, TBank& bank, int64_t count) {
  const int64_t size = s.Size(), pos = s.Pos();
  if (size > 0 && pos >= 0 && count > size - pos) throw RecordError{"counts reach past the end of the data"};
  constexpr int64_t kStep = int64_t(1) << 22;
  int64_t done = 0;
  while (done < count) {
    const int64_t step = std::min(kStep, count - done);
    bank.Resize(done + step);
    s.ReadBytes(bank.Buf() + done, step);
    done += step;
  }
}

}  // namespace

Ref<TSurface> TSurface::Load(Object* url, TMesh* mesh) {
  RecordStream in(url, false);
  TStream* s = in.get();
  const std::string name = in.Name().empty() ? std::string("stream") : "\"" + in.Name() + "\"";
  if (!s) {
    AppLog("Failed to load surface " + name + ": it cannot be opened.", kLogWarning);
    return nullptr;
  }
  Ref<TSurface> surface = New<TSurface>();
  try {
    const int version = s->ReadInt();
    if (version != 1) throw RecordError{"version " + std::to_string(version) + " is not supported"};
    const int flags = s->ReadInt();
    const int n = ReadCount(*s, "vertex count");
    if (n > 0 && (flags & kRecordPositions) == 0) throw RecordError{"it has vertices but no positions"};
    if (n > 0) {
      for (const SurfaceAttribute& a : SurfaceAttributes()) {
        if ((flags & a.flag) == 0) continue;
        TVertexArray* array = surface->MakeArray(a.flag, 0);
        ReadInto(*s, *array->data, int64_t(n) * a.bytes);
      }
    }
    const int m = ReadCount(*s, "index count");
    if (m > 0) {
      surface->indicearray = CreateElementArray(surface->Mode, kGLUnsignedShort);
      ReadInto(*s, *surface->indicearray->data, int64_t(m) * 2);
      if (surface->indicearray->Largest() >= n) throw RecordError{"an index names no vertex"};
    }
    if (flags & kRecordCollision) {
      Ref<TShape> shape = TShape::Load(s);
      if (!shape || !shape->newtonCollision) throw RecordError{"its collision is damaged"};
      surface->AdoptCollision(shape.get());
    }
  } catch (const RecordError& e) {
    AppLog("Failed to load surface " + name + ": " + e.reason + ".", kLogWarning);
    return nullptr;
  } catch (const StreamReadError&) {
    AppLog("Failed to load surface " + name + ": the record is truncated.", kLogWarning);
    return nullptr;
  }
  surface->soundness_ = Soundness::kUnknown;
  if (mesh) mesh->AdoptSurface(surface.get());
  surface->Lock();
  surface->UpdateAABB();
  if (mesh) {
    mesh->UpdateLocalAABB();
    mesh->UpdateAABB();
  }
  return surface;
}

int TSurface::Save(Object* url) {
  // Refused before anything is written when the record could not hold the surface as it is.
  const int n = CountVertices();
  int flags = 0;
  for (const SurfaceAttribute& a : SurfaceAttributes()) {
    TVertexArray* array = ArrayFor(a.flag).get();
    if (!array) continue;
    if (array->ElementSize() != a.bytes) return 0;
    flags |= a.flag;
  }
  const int m = CountIndices();
  if (indicearray && indicearray->data->Size() > 0 && indicearray->IndexSize() == 0) return 0;
  if (m > 0 && indicearray->Largest() > 65535) return 0;

  RecordStream out(url, true);
  TStream* s = out.get();
  if (!s) return 0;
  try {
    s->WriteInt(1);
    s->WriteInt(flags);
    s->WriteInt(n);
    if (n > 0) {
      std::vector<unsigned char> zeros;
      for (const SurfaceAttribute& a : SurfaceAttributes()) {
        TVertexArray* array = ArrayFor(a.flag).get();
        if (!array) continue;
        // Exactly n elements: a longer bank is cut, a shorter one padded with zeros.
        const int64_t want = int64_t(n) * a.bytes;
        const int64_t have = std::min(want, array->data->Size());
        s->WriteBytes(array->data->Buf(), have);
        if (have < want) {
          zeros.assign(size_t(want - have), 0);
          s->WriteBytes(zeros.data(), want - have);
        }
      }
    }
    s->WriteInt(m);
    if (m > 0 && indicearray->IndexSize() == 2) {
      s->WriteBytes(indicearray->data->Buf(), int64_t(m) * 2);
    } else {
      for (int k = 0; k < m; ++k) s->WriteShort(static_cast<int>(Index(k)));
    }
  } catch (const StreamWriteError& e) {
    AppLog("Failed to save surface: " + e.Message() + ".", kLogWarning);
    return 0;
  }
  if (!out.Finish()) {
    AppLog("Failed to save surface: Error writing to stream.", kLogWarning);
    return 0;
  }
  UpdateAABB();
  return 1;
}

}  // namespace gh
