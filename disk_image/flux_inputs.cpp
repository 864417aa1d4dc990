/*
 * Sorts a run's paths into images and opens them. Each path is classified by its type on disk and
 * its content; stream files that follow one another share one entry, which openDump later opens as
 * a single dump.
 */
#include "flux_inputs.h"

#include "byte_source.h"
#include "image_kind.h"
#include "kryoflux_reader.h"
#include "paths.h"

namespace {

enum class PathKind { kOther, kDump, kStream };

PathKind kindOf(const std::string& path, int* track, int* head) {
  if (path == "-") return PathKind::kOther;
  const PathType type = pathType(path.c_str());
  if (type == PathType::kFolder) {
    return listKryoFluxFolder(path).empty() ? PathKind::kOther : PathKind::kDump;
  }
  if (type != PathType::kRegularFile) return PathKind::kOther;
  FileSource file;
  if (!file.open(path.c_str())) return PathKind::kOther;
  switch (detectImageKind(file)) {
    case ImageKind::kUnknown:
    case ImageKind::kD88:
      return PathKind::kOther;
    case ImageKind::kKryoFluxStream:
      // A stream whose name gives no track and head cannot join others, so it stands as an entry
      // of its own and ends a run of streams.
      return parseKryoFluxName(fileNameOf(path), track, head) ? PathKind::kStream : PathKind::kDump;
    default:
      return PathKind::kDump;
  }
}

}  // namespace

// Given a.d88, track00.0.raw, track00.1.raw, b.scp, track01.0.raw, this returns four entries:
// b.scp ends the run, so track01.0.raw starts a new one.
std::vector<DumpInput> groupDumpInputs(const std::vector<std::string>& paths) {
  std::vector<DumpInput> inputs;
  bool inStreams = false;
  for (const std::string& path : paths) {
    int track = 0;
    int head = 0;
    const PathKind kind = kindOf(path, &track, &head);
    if (kind == PathKind::kStream && inStreams) {
      inputs.back().paths.push_back(path);
      continue;
    }
    inStreams = kind == PathKind::kStream;
    inputs.push_back({{path}, kind != PathKind::kOther});
  }
  return inputs;
}

// One path, even a lone stream file, goes to openPath.
bool openDump(FluxImage& image, const DumpInput& input) {
  if (input.paths.size() == 1) return image.openPath(input.paths.front());
  std::vector<KryoFluxInput> streams;
  for (const std::string& path : input.paths) {
    KryoFluxInput stream;
    if (!parseKryoFluxName(fileNameOf(path), &stream.driveTrack, &stream.head)) {
      return false;
    }
    stream.path = path;
    streams.push_back(stream);
  }
  return image.openKryoFlux(std::move(streams));
}
