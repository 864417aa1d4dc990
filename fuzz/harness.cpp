#include "harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "copy_check.h"
#include "d88_builder.h"
#include "d88_file.h"
#include "d88_sector_source.h"
#include "exit_status.h"
#include "flux_decoder.h"
#include "flux_input.h"
#include "flux_inputs.h"
#include "flux_sector_source.h"
#include "planned_bytes.h"
#include "repair.h"
#include "report.h"
#include "set_assembly.h"
#include "set_plan.h"
#include "tavik_main.h"

namespace {

// A folder of this process's own, made once, holding the input file and the tool's outputs.
// It is kept in a plain array: an exit handler removes the folder after static strings are gone.
const char* workFolder() {
  static char folder[4096] = {};
  if (folder[0] == '\0') {
    const char* base = std::getenv("TMPDIR");
    std::snprintf(folder, sizeof folder, "%s/tavik-fuzz-XXXXXX", base != nullptr ? base : "/tmp");
    if (mkdtemp(folder) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(workFolder(), ignored);
    });
  }
  return folder;
}

std::string writeInput(const std::uint8_t* data, std::size_t size, const char* name = "input.d88") {
  const std::string path = std::string(workFolder()) + "/" + name;
  if (!d88test::writeBytes(path, data, size)) std::abort();
  return path;
}

// Arguments for the reads, taken from the last bytes of the input (zeros for short inputs).
struct Arguments {
  explicit Arguments(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < sizeof bytes && i < size; ++i) bytes[i] = data[size - 1 - i];
  }
  int signedByte(int i) const { return static_cast<std::int8_t>(bytes[i]); }
  int le16(int i) const { return bytes[i] | bytes[i + 1] << 8; }
  std::uint8_t bytes[12] = {};
};

void check(bool condition) {
  if (!condition) std::abort();
}

// Reads into a buffer of exactly the bytes asked for, so that a write past it is caught.
void readAndCheck(D88File& file, int track, int c, int h, int r, int n, int maxBytes) {
  std::vector<std::uint8_t> dest(static_cast<std::size_t>(maxBytes > 0 ? maxBytes : 0));
  const int got = file.readSector(track, c, h, r, n, dest.data(), maxBytes);
  check(got >= 0 && got <= (maxBytes > 0 ? maxBytes : 0));
}

bool isUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t code = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0x80) {
      return false;
    }
    if (length > 1 && (lead > 0xF4 || i + length > text.size())) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// The same bytes as a stream through a pipe, held in memory only up to 512 bytes so that the
// stream goes on in its temporary file: the walk must find the same images and sectors.
void compareStream(const std::uint8_t* data, std::size_t size, D88File& file) {
  static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  check(ignored);
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  std::thread writer([&] {
    for (std::size_t done = 0; done < size;) {
      const ssize_t wrote = write(ends[1], data + done, size - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    close(ends[1]);
  });
  D88File stream;
  stream.limitStreamMemory(512);
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  check(stream.open(path.c_str()));
  // The stream keeps its own descriptor: once it closes, the writer hears so and ends.
  close(ends[0]);
  check(stream.streamed() && stream.spoolError() == 0);
  check(stream.imageCount() == file.imageCount() && stream.indexEnd() == file.indexEnd());
  for (int i = 0; i < file.imageCount(); ++i) {
    check(stream.selectImage(i) == file.selectImage(i));
    for (int track = 0; track < kTrackCount; track += 7) {
      SectorHeader fromFile[16];
      SectorHeader fromStream[16];
      const int listed = file.listSectors(track, fromFile, 16);
      check(stream.listSectors(track, fromStream, 16) == listed);
      for (int k = 0; k < std::min(listed, 16); ++k) {
        const SectorHeader& a = fromFile[k];
        const SectorHeader& b = fromStream[k];
        check(a.c == b.c && a.h == b.h && a.r == b.r && a.n == b.n &&
              a.sectorCount == b.sectorCount && a.status == b.status && a.dataSize == b.dataSize &&
              a.dataOffset == b.dataOffset);
      }
    }
  }
  stream.reset();
  writer.join();
}

// At most limit + 1 bytes of the file at path; empty when it cannot be read.
std::vector<std::uint8_t> readWhole(const std::string& path, std::size_t limit) {
  std::vector<std::uint8_t> bytes(limit + 1);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return bytes;
}

}  // namespace

void fuzzD88File(const std::uint8_t* data, std::size_t size) {
  const std::string path = writeInput(data, size);
  const Arguments args(data, size);
  D88File file;
  check(!file.selectImage(0));
  if (!file.open(path.c_str())) std::abort();
  const int count = file.imageCount();
  check(count >= 0 && count <= kMaxImages);
  for (int i = -1; i <= count; ++i) {
    const bool selected = file.selectImage(i);
    check(selected || file.mediaType() == -1);
    check(file.mediaType() >= -1 && file.mediaType() <= 255);
    check(std::strlen(file.diskName()) <= static_cast<std::size_t>(kDiskNameLength));
    for (int track = 0; track < kTrackCount; ++track) {
      SectorHeader headers[64];
      const int capacity = args.bytes[0] % 2 == 0 ? 64 : args.bytes[1] / 4;
      const int listed = file.listSectors(track, headers, capacity);
      check(listed >= 0 && listed <= kMaxSectorsPerTrack);
      for (int k = 0; k < std::min(listed, capacity); ++k) {
        const SectorHeader& header = headers[k];
        readAndCheck(file, track, header.c, header.h, header.r, header.n, args.le16(2) % 1200);
      }
    }
    // A read from anywhere, with arguments out of range.
    readAndCheck(file, args.bytes[8] % 170, args.bytes[9] % 90, args.bytes[10] % 3,
                 args.signedByte(11), args.bytes[5] % 26 - 1, args.le16(2) * 4 % 20000);
    readAndCheck(file, 0, 0, 0, 1, 1, -1);
  }
  compareStream(data, size, file);
  check(file.open(nullptr));
  check(file.mediaType() == -1 && file.imageCount() == 0);
}

namespace {

// The repaired copies of the inputs, where their images can be laid, cut back to the files the
// assembly chose.
void checkRepair(const SetAssembly& assembly, const std::vector<std::string>& paths,
                 const std::vector<std::unique_ptr<D88File>>& inputs) {
  std::vector<D88File*> open;
  for (const auto& input : inputs) open.push_back(input.get());
  RepairPlan plan;
  if (planRepair(assembly, open, &plan) != Laying::kLaid) return;
  std::vector<std::unique_ptr<D88File>> copies;
  std::vector<D88File*> repaired;
  for (std::size_t input = 0; input < paths.size(); ++input) {
    std::vector<std::uint8_t> copy;
    Laying laying = Laying::kLaid;
    const RepairWrite written = writeRepaired(
        *inputs[input], static_cast<int>(input), plan,
        [&](std::int64_t offset, const std::uint8_t* bytes, std::size_t size) {
          check(offset >= static_cast<std::int64_t>(copy.size()));
          copy.resize(static_cast<std::size_t>(offset));
          copy.insert(copy.end(), bytes, bytes + size);
          return true;
        },
        &laying);
    if (written == RepairWrite::kCannotLay) return;
    check(written == RepairWrite::kWritten);
    const std::string path =
        writeInput(copy.data(), copy.size(), ("repaired" + std::to_string(input) + ".d88").c_str());
    copies.push_back(std::make_unique<D88File>());
    check(copies.back()->open(path.c_str()));
    repaired.push_back(copies.back().get());
  }
  check(cutsAsChosen(assembly, repaired));
}

// The files the assembly of the inputs chooses, as tavik must have written them into the current
// folder: each file of a disk found holds the bytes chosen, and no other file is there.
void checkAssembledFiles(const std::vector<std::string>& paths) {
  SetAssembly assembly;
  std::vector<std::unique_ptr<D88File>> files;
  std::uint8_t idSector[kIdSectorSize];
  // Places count the inputs as the tool does: a dump is one input of one image.
  int input = 0;
  bool anyDump = false;
  for (const DumpInput& given : groupDumpInputs(paths)) {
    if (given.flux) {
      anyDump = true;
      FluxImage dump;
      if (openDump(dump, given)) {
        FluxSectorSource source(dump);
        const int diskId = source.readDiskId(idSector);
        if (diskKindOf(diskId) != DiskKind::kNone) assembly.addImage(source, {input, 0}, diskId);
      }
      ++input;
      continue;
    }
    files.push_back(std::make_unique<D88File>());
    check(files.back()->open(given.paths.front().c_str()));
    for (int image = 0; image < files.back()->imageCount(); ++image) {
      const int diskId = readDiskId(*files.back(), image, idSector);
      if (diskKindOf(diskId) == DiskKind::kNone) continue;
      D88SectorSource source(*files.back());
      assembly.addImage(source, {input, image}, diskId);
    }
    ++input;
  }
  assembly.settleAll();
  if (!anyDump) checkRepair(assembly, paths, files);
  for (int index = 0; index < kSetFileCount; ++index) {
    const AssembledFile& file = assembly.file(index);
    std::FILE* written = std::fopen(file.cut.name, "rb");
    check((written != nullptr) == file.written());
    if (written == nullptr) continue;
    const std::size_t size = static_cast<std::size_t>(file.cut.size);
    const std::uint8_t* chosen = assembly.bytesOf(index);
    std::vector<std::uint8_t> bytes(size + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), written);
    std::fclose(written);
    check(got == size && std::equal(chosen, chosen + size, bytes.begin()));
  }
}

}  // namespace

namespace {

// A copy grows only where a track was laid anew, for a file over a sector missing or short in the
// image: cut again, it gives every file of the folder as the folder holds it (put back) or as the
// input gave it (refused), whose bytes are the folder's inverted.
void checkLaidCopy(const std::string& copyPath, char* tool) {
  const std::string again = std::string(workFolder()) + "/again";
  if (mkdir(again.c_str(), 0700) != 0 && errno != EEXIST) std::abort();
  if (chdir(again.c_str()) != 0) std::abort();
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) static_cast<void>(unlink(cut.name));
  }
  std::string copy = copyPath;
  char* cutArgv[] = {tool, &copy[0], nullptr};
  static_cast<void>(tavikMain(2, cutArgv));
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) {
      const auto limit = static_cast<std::size_t>(cut.size);
      const std::vector<std::uint8_t> local = readWhole(std::string("../") + cut.name, limit);
      if (local.empty()) continue;
      std::vector<std::uint8_t> before = local;
      for (std::uint8_t& byte : before) byte = static_cast<std::uint8_t>(~byte);
      const std::vector<std::uint8_t> cutAgain = readWhole(cut.name, limit);
      check(cutAgain == local || cutAgain == before);
    }
  }
  if (chdir(workFolder()) != 0) std::abort();
}

// Several dumps of the disks, every file just cut changed and put back into copies of all of
// them: cutting the copies gives each file as the folder holds it (put back) or as the cut gave it
// before (refused), whatever the other dumps hold.
void checkPutOnDumps(const std::vector<std::string>& paths, char* tool) {
  std::vector<std::vector<std::uint8_t>> before;
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) {
      before.push_back(readWhole(cut.name, static_cast<std::size_t>(cut.size)));
      std::vector<std::uint8_t> changed = before.back();
      if (changed.empty()) continue;
      for (std::uint8_t& byte : changed) byte = static_cast<std::uint8_t>(~byte);
      if (!d88test::writeBytes(cut.name, changed.data(), changed.size())) std::abort();
    }
  }
  const std::string folder = std::string(workFolder()) + "/copies";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) std::abort();
  std::vector<std::string> copies;
  for (const std::string& path : paths) {
    copies.push_back(folder + "/" + std::filesystem::path(path).filename().string());
    static_cast<void>(unlink(copies.back().c_str()));
  }
  std::string out = folder;
  char put[] = "--put";
  char output[] = "-o";
  std::vector<std::string> inputs = paths;
  std::vector<char*> putArgv = {tool, put, output, &out[0]};
  for (std::string& input : inputs) putArgv.push_back(&input[0]);
  putArgv.push_back(nullptr);
  const int putStatus = tavikMain(static_cast<int>(putArgv.size()) - 1, putArgv.data());
  check(putStatus == kExitOk || putStatus == kExitIncomplete);
  std::vector<char*> cutArgv = {tool};
  for (std::string& copy : copies) {
    // A folder without the set's files writes no copy.
    if (access(copy.c_str(), F_OK) != 0) return;
    cutArgv.push_back(&copy[0]);
  }
  cutArgv.push_back(nullptr);
  const std::string again = std::string(workFolder()) + "/again";
  if (mkdir(again.c_str(), 0700) != 0 && errno != EEXIST) std::abort();
  if (chdir(again.c_str()) != 0) std::abort();
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) static_cast<void>(unlink(cut.name));
  }
  static_cast<void>(tavikMain(static_cast<int>(cutArgv.size()) - 1, cutArgv.data()));
  std::size_t index = 0;
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) {
      const std::vector<std::uint8_t>& old = before[index++];
      if (old.empty()) continue;
      const auto limit = static_cast<std::size_t>(cut.size);
      const std::vector<std::uint8_t> local = readWhole(std::string("../") + cut.name, limit);
      const std::vector<std::uint8_t> cutAgain = readWhole(cut.name, limit);
      check(cutAgain == local || cutAgain == old);
    }
  }
  if (chdir(workFolder()) != 0) std::abort();
}

}  // namespace

void fuzzExtract(const std::uint8_t* data, std::size_t size) {
  const std::string path = writeInput(data, size);
  // With the last byte's bit 1 set, a second dump of the same disks goes with it: the input cut
  // short, as a reading that stopped early leaves it, before or after the whole one.
  std::vector<std::string> paths = {path};
  const std::uint8_t choice = size > 0 ? data[size - 1] : 0;
  if ((choice & 2) != 0) {
    const std::size_t kept = size - size * static_cast<std::size_t>((choice >> 2) % 4 + 1) / 8;
    const std::string cut = writeInput(data, kept, "cut.d88");
    paths.insert((choice & 1) != 0 ? paths.begin() : paths.end(), cut);
  }
  // The tool writes into the current folder; the fuzzer's own files stay where it was started.
  std::error_code error;
  const std::filesystem::path started = std::filesystem::current_path(error);
  if (error || chdir(workFolder()) != 0) std::abort();
  // What an earlier input cut must not stand in for this one's files.
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) static_cast<void>(unlink(cut.name));
  }
  char tool[] = "tavik";
  std::vector<std::vector<char>> arguments;
  for (const std::string& input : paths) {
    arguments.emplace_back(input.begin(), input.end());
    arguments.back().push_back('\0');
  }
  std::vector<char*> argv = {tool};
  for (std::vector<char>& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = tavikMain(static_cast<int>(argv.size()) - 1, argv.data());
  check(status == kExitOk || status == kExitIncomplete);
  checkAssembledFiles(paths);
  // Nothing is put back into a dump straight from the drive: --put refuses it, and the way back
  // is checked on D88 files.
  const std::vector<DumpInput> given = groupDumpInputs(paths);
  if (std::any_of(given.begin(), given.end(), [](const DumpInput& input) { return input.flux; })) {
    if (chdir(started.c_str()) != 0) std::abort();
    return;
  }
  if (paths.size() > 1) {
    checkPutOnDumps(paths, tool);
    if (chdir(started.c_str()) != 0) std::abort();
    return;
  }
  // The way back: the files just cut, put back untouched, give back the input byte for byte;
  // with none cut, nothing is written.
  bool anyCut = false;
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) anyCut |= access(cut.name, F_OK) == 0;
  }
  std::string copyPath = path + ".put";
  static_cast<void>(unlink(copyPath.c_str()));
  char put[] = "--put";
  char output[] = "-o";
  char* putArgv[] = {tool, put, output, &copyPath[0], argv[1], nullptr};
  const int putStatus = tavikMain(5, putArgv);
  if (!anyCut) {
    check(putStatus == kExitIncomplete && access(copyPath.c_str(), F_OK) != 0);
    if (chdir(started.c_str()) != 0) std::abort();
    return;
  }
  check(putStatus == kExitOk);
  check(readWhole(copyPath, size) == std::vector<std::uint8_t>(data, data + size));
  // Every file changed: the copy differs from the input only in data bytes of planned sectors and
  // the marks and statuses of their headers.
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) {
      std::vector<std::uint8_t> bytes = readWhole(cut.name, static_cast<std::size_t>(cut.size));
      if (bytes.empty()) continue;
      for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(~byte);
      if (!d88test::writeBytes(cut.name, bytes.data(), bytes.size())) std::abort();
    }
  }
  const int changedStatus = tavikMain(5, putArgv);
  check(changedStatus == kExitOk || changedStatus == kExitIncomplete);
  std::error_code sizeError;
  const std::uintmax_t copySize = std::filesystem::file_size(copyPath, sizeError);
  check(!sizeError && copySize >= size);
  if (copySize == size) {
    const std::vector<std::uint8_t> copy = readWhole(copyPath, size);
    check(copy.size() == size);
    const std::vector<bool> writable = d88test::plannedDataBytes(path, size);
    for (std::size_t i = 0; i < size; ++i) check(copy[i] == data[i] || writable[i]);
  } else {
    checkLaidCopy(copyPath, tool);
  }
  if (chdir(started.c_str()) != 0) std::abort();
}

namespace {

void checkReport(const std::vector<std::string>& paths, bool withMap) {
  Report report;
  check(buildReport(paths, {}, withMap ? MapKind::kCells : MapKind::kNone, &report));
  check(report.filesWhole >= 0 && report.filesWhole <= kSetFileCount);
  // The text map drawn from the marks alone is the one drawn from every cell.
  Report marked;
  if (withMap) check(buildReport(paths, {}, MapKind::kMarks, &marked));
  for (Language language : {Language::kEnglish, Language::kJapanese}) {
    const std::string text = textReport(report, withMap, language);
    check(isUtf8(text));
    if (withMap) check(textReport(marked, withMap, language) == text);
  }
  const std::string json = jsonReport(report, withMap);
  check(isUtf8(json));
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  check(!parsed.is_discarded());
  check(parsed["set"]["files_whole"] == report.filesWhole);
  check(parsed["images"].size() == report.images.size());
}

}  // namespace

void fuzzInfo(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> paths;
  if (size > 1 && data[size - 1] % 2 == 1) {
    paths.push_back(writeInput(data, size / 2, "first.d88"));
    paths.push_back(writeInput(data + size / 2, size - size / 2, "second.d88"));
  } else {
    paths.push_back(writeInput(data, size));
  }
  checkReport(paths, true);
}

void fuzzInfoWithoutMap(const std::uint8_t* data, std::size_t size) {
  checkReport({writeInput(data, size)}, false);
}

void fuzzFluxDecoder(const std::uint8_t* data, std::size_t size) {
  const FluxTrack flux = fluxfuzz::fluxFromInput(data, size);
  const DecodedTrack track = decodeTrack(flux);
  for (const DecodedSector& sector : track.sectors) {
    if (sector.data.size() > (std::size_t{128} << 7)) std::abort();
    if (sector.revolution < 0 || sector.revolution >= std::max(track.revolutions, 1)) std::abort();
    if (!sector.hasData && (!sector.data.empty() || sector.dataCrcGood)) std::abort();
  }
}
