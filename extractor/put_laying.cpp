#include <algorithm>
#include <cstdio>
#include <map>

#include "copy_check.h"
#include "image_laying.h"
#include "laying.h"
#include "put_parts.h"

namespace {

// The index among headers of the one whose data holds offset, or -1.
int holding(const std::vector<SectorHeader>& headers, std::int64_t offset) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (headers[i].dataOffset >= 0 && headers[i].dataOffset <= offset &&
        offset < headers[i].dataOffset + headers[i].dataSize) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// True when the laid bytes of a target image, read again on their own from a temporary file,
// give every file put back into it, each sector it wrote whole and unflagged.
bool cutsBack(int id, const std::vector<FilePut>& puts, const std::vector<std::uint8_t>& bytes) {
  std::FILE* temporary = std::tmpfile();
  if (temporary == nullptr) return false;
  D88File check;
  if (std::fwrite(bytes.data(), 1, bytes.size(), temporary) != bytes.size() ||
      std::fflush(temporary) != 0) {
    std::fclose(temporary);
    return false;
  }
  if (!check.adopt(temporary) || check.imageCount() != 1) return false;
  std::vector<ExpectedFile> expected;
  const int first = firstFileOfDisk(id);
  for (std::size_t f = 0; f < puts.size(); ++f) {
    if (puts[f].verdict != Verdict::kPut) continue;
    ExpectedFile file;
    file.index = first + static_cast<int>(f);
    file.bytes = puts[f].bytes.data();
    file.written = true;
    file.wholeSectors = &puts[f].sectorsWritten;
    expected.push_back(file);
  }
  return imageCutsAs(check, 0, id, expected);
}

// The laying of one target image for the files put back into it: the sectors they need laid,
// their other writes in the laid tracks made there, and the rest patched into the laid bytes.
class PutLaying {
 public:
  PutLaying(D88File& file, std::vector<FilePut>& puts)
      : file_(file), puts_(puts), laying_(file), inLaid_(puts.size()) {}

  // The sectors missing or short that the files need, laid in their tracks.
  bool layNeeded() {
    for (const FilePut& put : puts_) {
      if (put.verdict != Verdict::kPut || put.laid.empty()) continue;
      for (const auto& [sector, data] : put.laid) {
        std::vector<LaidSector>* sectors = trackOf(sector->at.track);
        if (sectors == nullptr) return false;
        std::vector<SectorHeader>& found = headers_[sector->at.track];
        const int index = sector->found ? holding(found, sector->header.dataOffset) : -1;
        if (index >= 0) {
          setSector((*sectors)[static_cast<std::size_t>(index)], data, 0, 0);
        } else {
          addSector(*sectors, sector->at, put.cut.n, data, 0, 0);
          found.push_back({});
          found.back().dataOffset = -1;
        }
      }
    }
    return true;
  }

  // The other writes of files put back: into the laid sectors where their track is laid.
  bool writeIntoLaid() {
    for (std::size_t f = 0; f < puts_.size(); ++f) {
      FilePut& put = puts_[f];
      if (put.verdict != Verdict::kPut) continue;
      inLaid_[f].assign(put.writes.size(), false);
      for (std::size_t i = 0; i < put.writes.size(); ++i) {
        const int track = put.writes[i].sector->at.track;
        if (!laying_.holds(track)) continue;
        if (!writeIntoTrack(put.writes[i], track)) return false;
        inLaid_[f][i] = true;
      }
    }
    return true;
  }

  // The image laid into *bytes, with the files' writes outside the laid tracks patched in where
  // their bytes moved to; how it grew and moved into *laid.
  bool layImageInto(ImagePlace target, LaidImage* laid, std::vector<std::uint8_t>* bytes) {
    laid->repair.target = target;
    std::vector<int> laidTracks;
    for (const auto& entry : laying_.tracks()) laidTracks.push_back(entry.first);
    laid->repair.tracks = laying_.take();
    if (layImage(file_, target.image, laid->repair.tracks, bytes) != Laying::kLaid) return false;
    const std::int64_t start = file_.imageOffset(target.image);
    laid->grown = static_cast<std::int64_t>(bytes->size()) - file_.diskSize();
    for (int track = 0; track < kTrackCount; ++track) {
      if (!file_.hasTrack(track) ||
          std::find(laidTracks.begin(), laidTracks.end(), track) != laidTracks.end()) {
        continue;
      }
      laid->moved[track] =
          ImageHeader::TrackTable::get(bytes->data(), track) - (file_.trackOffset(track) - start);
    }
    forEachOutside([&](const FileWrite& write) {
      const Patch& patch = write.patch;
      const std::int64_t at = patch.offset - start + laid->moved[write.sector->at.track];
      std::copy(patch.bytes.begin(), patch.bytes.end(), bytes->begin() + at);
    });
    return true;
  }

  // The writes made in the laid tracks dropped from the files' writes to the copy.
  void dropWritesInLaid() {
    for (std::size_t f = 0; f < puts_.size(); ++f) {
      FilePut& put = puts_[f];
      if (put.verdict != Verdict::kPut) continue;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < put.writes.size(); ++i) {
        if (inLaid_[f][i]) continue;
        if (kept != i) put.writes[kept] = std::move(put.writes[i]);
        ++kept;
      }
      put.writes.resize(kept);
    }
  }

 private:
  // The sectors of track, read once, with the headers the reader lists there: the two agree,
  // or the track is not laid.
  std::vector<LaidSector>* trackOf(int track) {
    const bool isNew = !laying_.holds(track);
    Laying why = Laying::kLaid;
    std::vector<LaidSector>* sectors = laying_.sectors(track, &why);
    if (sectors == nullptr || !isNew) return sectors;
    std::vector<SectorHeader>& found = headers_[track];
    found.resize(static_cast<std::size_t>(std::max(0, file_.listSectors(track, nullptr, 0))));
    found.resize(static_cast<std::size_t>(
        std::max(0, std::min(file_.listSectors(track, found.data(), static_cast<int>(found.size())),
                             static_cast<int>(found.size())))));
    // A count of 0 ends the track, as readTrack takes it.
    found.erase(std::find_if(found.begin(), found.end(),
                             [](const SectorHeader& header) { return header.sectorCount == 0; }),
                found.end());
    return sectors->size() == found.size() ? sectors : nullptr;
  }

  bool writeIntoTrack(const FileWrite& write, int track) {
    std::vector<SectorHeader>& found = headers_[track];
    const int index = holding(found, write.sector->header.dataOffset);
    if (index < 0) return false;
    const SectorHeader& header = found[static_cast<std::size_t>(index)];
    Laying why = Laying::kLaid;
    LaidSector& sector = (*laying_.sectors(track, &why))[static_cast<std::size_t>(index)];
    if (write.flags) {
      setSector(sector, sector.data, 0, 0);
      return true;
    }
    const Patch& patch = write.patch;
    const std::int64_t at = patch.offset - header.dataOffset;
    if (at + static_cast<std::int64_t>(patch.bytes.size()) >
        static_cast<std::int64_t>(sector.data.size())) {
      return false;
    }
    std::copy(patch.bytes.begin(), patch.bytes.end(), sector.data.begin() + at);
    return true;
  }

  template <typename Each>
  void forEachOutside(const Each& each) const {
    for (std::size_t f = 0; f < puts_.size(); ++f) {
      const FilePut& put = puts_[f];
      if (put.verdict != Verdict::kPut) continue;
      for (std::size_t i = 0; i < put.writes.size(); ++i) {
        if (!inLaid_[f][i]) each(put.writes[i]);
      }
    }
  }

  D88File& file_;
  std::vector<FilePut>& puts_;
  TrackLaying laying_;
  std::map<int, std::vector<SectorHeader>> headers_;
  // Of each file's writes, those made in the laid tracks.
  std::vector<std::vector<bool>> inLaid_;
};

// The files that need a track laid, refused with the line said of the sector that needs it.
void refuseLaid(std::vector<FilePut>& puts) {
  for (FilePut& put : puts) {
    if (put.verdict != Verdict::kPut || put.laid.empty()) continue;
    put.verdict = Verdict::kRefused;
    put.shortened = false;
    put.line = put.refusal;
    put.laidLines.clear();
  }
}

}  // namespace

void layTracks(D88File& file, int id, ImagePlace target, std::vector<FilePut>& puts,
               std::vector<LaidImage>& laidImages, std::int64_t* copySize) {
  bool any = false;
  for (const FilePut& put : puts) any |= put.verdict == Verdict::kPut && !put.laid.empty();
  if (!any) return;
  if (!file.selectImage(target.image)) return refuseLaid(puts);
  PutLaying laying(file, puts);
  LaidImage laid;
  std::vector<std::uint8_t> bytes;
  if (!laying.layNeeded() || !laying.writeIntoLaid() ||
      !laying.layImageInto(target, &laid, &bytes) || !cutsBack(id, puts, bytes)) {
    return refuseLaid(puts);
  }
  // A copy past what a D88 file can hold could not be read again, nor put into.
  if (*copySize + laid.grown > kMaxWalkedBytes) return refuseLaid(puts);
  laying.dropWritesInLaid();
  *copySize += laid.grown;
  laidImages.push_back(std::move(laid));
}
