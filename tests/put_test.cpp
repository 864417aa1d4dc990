// tavik --put against hostile outputs, inputs, folders and images: a process started in a
// folder of its own, as its users run it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "crafted_inputs.h"
#include "d88_builder.h"
#include "planned_bytes.h"
#include "put_files.h"
#include "test_support.h"

namespace d88test {
namespace {

// Every run is stopped after this long: a put that waits on a FIFO fails the test, never hangs.
const std::string kTimeout = "timeout 20 ";

const std::string kUsages =
    "Usage: tavik d88file...\n       tavik --put [--dry-run] -o OUT d88file...\n";

Bytes disk(int diskTag, int diskId) {
  return buildImage(setDisk(diskTag, diskId));
}

Bytes wholeSet() {
  std::vector<Bytes> disks;
  for (int id : {5, 0, 1, 2, 3, 4}) disks.push_back(disk(300 + id, id));
  return concat(disks);
}

// The whole file, in one read.
Bytes readAll(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return {};
  Bytes bytes(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

mode_t modeOf(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// A socket bound at path, left in place when the socket closes.
void makeSocket(const std::string& path) {
  const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(descriptor, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(descriptor);
}

class PutSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testingWindowsBuild()) GTEST_SKIP() << "POSIX nodes and signals";
    original_ = wholeSet();
    writeFile(input(), original_);
    ASSERT_EQ(tavik({input()}).status, 0);
    // One changed file, so that every put writes bytes of its own.
    Bytes mus001 = readFile(work_.file("MUS001"));
    for (std::uint8_t& byte : mus001) byte = static_cast<std::uint8_t>(~byte);
    writeFile(work_.file("MUS001"), mus001);
    const RunResult reference = put({"-o", out_.file("reference.d88"), input()});
    ASSERT_EQ(reference.status, 0) << reference.err;
    expected_ = readFile(out_.file("reference.d88"));
    fs::remove(out_.file("reference.d88"));
    ASSERT_NE(expected_, original_);
  }

  std::string input() const { return input_.file("set.d88"); }
  RunResult tavik(const std::vector<std::string>& args, Streams streams = Streams::kApart) {
    return runProgram(kTimeout + shellQuote(TAVIK_PATH), work_.path().string(), args, streams,
                      "LC_ALL=C.UTF-8");
  }
  RunResult put(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--put"};
    all.insert(all.end(), args.begin(), args.end());
    return tavik(all);
  }

  TempDir work_;
  TempDir input_;
  TempDir out_;
  Bytes original_;
  Bytes expected_;
};

// What OUT may be, and what becomes of each kind: a file, a link or a new name takes the copy;
// any other node, and bad command lines, leave everything as it was, unopened and unwaited.
// The plan's walk is the only walk from sector to sector: after R 16 a run goes on at R 1 of the
// next track, the other head or the next cylinder, and its last sector takes what is left.
TEST(PlanTest, ARunGoesOnAtTheFirstSectorOfTheNextTrack) {
  const FileCut driver = planFor(kProgramDiskId).files[0];
  const FileCut crossing = {"CROSS", 9, 4, 1, 15, 1, 600};
  struct Step {
    const FileCut* cut;
    int index;
    RunPosition at;
    int needed;
  };
  const Step steps[] = {
      {&driver, 0, {17, 8, 1, 9}, 256},   {&driver, 7, {17, 8, 1, 16}, 256},
      {&driver, 8, {18, 9, 0, 1}, 256},   {&driver, 22, {18, 9, 0, 15}, 256},
      {&crossing, 1, {9, 4, 1, 16}, 256}, {&crossing, 2, {10, 5, 0, 1}, 88},
  };
  EXPECT_EQ(plannedSectorCount(driver), 23);
  EXPECT_EQ(plannedSectorCount(crossing), 3);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.cut->name) + " " + std::to_string(step.index));
    const SectorInPlan sector = plannedSector(*step.cut, step.index);
    EXPECT_EQ(sector.at.track, step.at.track);
    EXPECT_EQ(sector.at.c, step.at.c);
    EXPECT_EQ(sector.at.h, step.at.h);
    EXPECT_EQ(sector.at.r, step.at.r);
    EXPECT_EQ(sector.needed, step.needed);
  }
}

TEST_F(PutSafetyTest, OutputKinds) {
  const std::string victim = out_.file("victim");
  const Bytes victimBytes = {'k', 'e', 'e', 'p'};
  struct Case {
    const char* what;
    std::string out;
    std::function<void()> make;
    int status;
    std::string err;
    // What stands at OUT afterwards.
    std::function<void()> check;
  };
  const std::string file = out_.file("file.d88");
  const std::string link = out_.file("link.d88");
  const std::string node = out_.file("node.d88");
  const std::string longName = out_.file(std::string(250, 'n'));
  const std::string putLine = "Putting files back into game disk, image 1 of set.d88.\n";
  const auto isCopy = [&](const std::string& path) {
    EXPECT_EQ(modeOf(path) & S_IFMT, S_IFREG);
    EXPECT_EQ(readFile(path), expected_);
  };
  const bool root = geteuid() == 0;
  std::vector<Case> cases = {
      {"a regular file of mode 0600", file,
       [&] {
         writeFile(file, {1, 2, 3});
         chmod(file.c_str(), 0600);
       },
       0, putLine,
       [&] {
         isCopy(file);
         EXPECT_EQ(modeOf(file) & 07777, 0600u);
       }},
      {"a symbolic link, replaced, its target untouched", link,
       [&] {
         writeFile(victim, victimBytes);
         fs::create_symlink(victim, link);
       },
       0, putLine,
       [&] {
         isCopy(link);
         EXPECT_EQ(readFile(victim), victimBytes);
       }},
      {"absent", file, [] {}, 0, putLine, [&] { isCopy(file); }},
      {"a file of a 250-byte name", longName, [&] { writeFile(longName, {1}); }, 0, putLine,
       [&] { isCopy(longName); }},
      {"a FIFO", node, [&] { ASSERT_EQ(mkfifo(node.c_str(), 0600), 0); }, 1,
       "tavik: " + node +
           " is a FIFO: -o names a regular file, a symbolic link or a new name for the copy\n",
       [&] { EXPECT_TRUE(S_ISFIFO(modeOf(node))); }},
      {"a socket", node, [&] { makeSocket(node); }, 1,
       "tavik: " + node +
           " is a socket: -o names a regular file, a symbolic link or a new name for the copy\n",
       [&] { EXPECT_TRUE(S_ISSOCK(modeOf(node))); }},
      {"a folder where the copy's file would stand", out_.path().string(),
       [&] { fs::create_directory(out_.file("set.d88")); }, 1,
       "tavik: " + out_.file("set.d88") +
           " is a folder: -o names a regular file, a symbolic link or a new name for the copy\n",
       [&] { EXPECT_TRUE(fs::is_directory(out_.file("set.d88"))); }},
      {"- (standard output)", "-", [] {}, 1,
       "tavik: --put cannot write to - (standard output): give -o the path of the new D88 "
       "file\n" +
           kUsages,
       [&] { EXPECT_FALSE(fs::exists(work_.file("-"))); }},
      {"a set file's name in the current folder", "MUS101", [] {}, 1,
       "tavik: MUS101 in the current folder is the name of one of the set's files: give -o "
       "another path\n" +
           kUsages,
       [&] { EXPECT_EQ(readFile(work_.file("MUS101")).size(), 768u); }},
  };
  if (root) {
    cases.push_back({"a device node", node,
                     [&] { ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); }, 1,
                     "tavik: " + node +
                         " is a device: -o names a regular file, a symbolic link or a new name "
                         "for the copy\n",
                     [&] { EXPECT_TRUE(S_ISCHR(modeOf(node))); }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(out_.path())) fs::remove_all(entry.path());
    c.make();
    const RunResult result = put({"-o", c.out, input()});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    c.check();
    // Nothing beside OUT: no temporary file is left.
    for (const std::string& name : listFolder(out_.path())) {
      EXPECT_EQ(name.find(".tavik-"), std::string::npos) << name;
    }
    EXPECT_EQ(readFile(input()), original_);
  }
  // -o given twice is a bad command line, whichever comes last.
  const RunResult twice = put({"-o", out_.file("a.d88"), "-o", out_.file("b.d88"), input()});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.err, "tavik: -o is given twice: give one OUT\n" + kUsages);
  EXPECT_FALSE(fs::exists(out_.file("a.d88")) || fs::exists(out_.file("b.d88")));
  if (!root) std::printf("(the device row needs root: mknod)\n");
}

// What an input may be: only a regular file within the walk's bound; anything else is refused
// before a byte is read or written, and OUT is left as it was.
TEST_F(PutSafetyTest, InputKinds) {
  const std::string out = out_.file("new.d88");
  const Bytes old = {'o', 'l', 'd'};
  const std::string fifo = input_.file("fifo.d88");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string socketPath = input_.file("socket.d88");
  makeSocket(socketPath);
  // A sparse file one byte past the walk's 2 GiB: it takes no room on the disk.
  const std::string huge = input_.file("huge.d88");
  { std::ofstream make(huge, std::ios::binary); }
  fs::resize_file(huge, static_cast<std::uintmax_t>(kMaxWalkedBytes) + 1);
  const std::string tavikPath = shellQuote(TAVIK_PATH);
  const std::string putTo = " --put -o " + shellQuote(out) + " ";
  struct Case {
    const char* what;
    std::string command;
    std::string err;
  };
  const std::string notRegular =
      ", not a regular file: --put takes only D88 files that are regular files\n";
  const std::string standard = " (standard input): give the D88 files by name\n";
  const Case cases[] = {
      {"a FIFO", tavikPath + putTo + shellQuote(fifo),
       "tavik: " + fifo + " is a FIFO" + notRegular},
      {"a socket", tavikPath + putTo + shellQuote(socketPath),
       "tavik: " + socketPath + " is a socket" + notRegular},
      {"a device", tavikPath + putTo + "/dev/null", "tavik: /dev/null is a device" + notRegular},
      {"a folder", tavikPath + putTo + shellQuote(input_.path().string()),
       "tavik: " + input_.path().string() + " is a folder" + notRegular},
      {"/dev/stdin on a pipe",
       "cat " + shellQuote(input()) + " | " + tavikPath + putTo + "/dev/stdin",
       "tavik: --put cannot take /dev/stdin" + standard},
      {"/proc/self/fd/0 on a pipe",
       "cat " + shellQuote(input()) + " | " + tavikPath + putTo + "/proc/self/fd/0",
       "tavik: --put cannot take /proc/self/fd/0" + standard},
      // The standard input is refused by its name, whatever it is.
      {"/dev/stdin from a regular file", tavikPath + putTo + "/dev/stdin <" + shellQuote(input()),
       "tavik: --put cannot take /dev/stdin" + standard},
      {"/dev/fd/0 from a regular file", tavikPath + putTo + "//dev/./fd/0 <" + shellQuote(input()),
       "tavik: --put cannot take //dev/./fd/0" + standard},
      {"a process substitution",
       "bash -c " + shellQuote(tavikPath + putTo + "<(cat " + shellQuote(input()) + ")"),
       "is a FIFO" + notRegular},
      {"past the walk's bound", tavikPath + putTo + shellQuote(huge),
       "tavik: " + huge +
           " holds 2147483649 bytes, more than the 2147483648 bytes that a D88 "
           "file can hold\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(out, old);
    const RunResult result =
        runProgram(kTimeout + "sh -c " + shellQuote(c.command), work_.path().string(), {},
                   Streams::kApart, "LC_ALL=C.UTF-8");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(readFile(out), old);
    EXPECT_EQ(listFolder(out_.path()), std::vector<std::string>{"new.d88"});
  }
}

// A sparse input is copied as sparse: the copy takes about the room the input's data takes.
TEST_F(PutSafetyTest, ASparseInputIsCopiedSparse) {
  const std::string sparse = input_.file("sparse.d88");
  fs::copy_file(input(), sparse);
  constexpr std::uintmax_t kApparent = std::uintmax_t{1} << 30;
  fs::resize_file(sparse, kApparent);
  const std::string out = out_.file("new.d88");
  const RunResult result = put({"-o", out, sparse});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fs::file_size(out), kApparent);
  struct stat status;
  ASSERT_EQ(stat(out.c_str(), &status), 0);
  // 512-byte blocks: the set's few MB and the file system's own, far from the 1 GiB of zeros.
  EXPECT_LT(static_cast<std::uintmax_t>(status.st_blocks) * 512, kApparent / 16);
  std::ifstream copy(out, std::ios::binary);
  Bytes head(expected_.size());
  copy.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head, expected_);
}

// The set's files in the folder are read only as regular files: a link, a FIFO or a folder of a
// set file's name is refused by name, and what a link leads to never reaches the copy.
TEST_F(PutSafetyTest, TheFolderKindsOfASetFile) {
  const std::string secret = input_.file("secret");
  writeFile(secret, Bytes(768, 0x5E));
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string kind;
  };
  const Case cases[] = {
      {"a symbolic link", [&](const std::string& path) { fs::create_symlink(secret, path); },
       "a symbolic link"},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "a FIFO"},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }, "a folder"},
  };
  const std::string out = out_.file("new.d88");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work_.file("MUS001"));
    c.make(work_.file("MUS001"));
    const RunResult result = put({"-o", out, input()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "Putting files back into game disk, image 1 of set.d88.\nMUS001 is " + c.kind +
                  ", not a regular file: it is not put back, and what it leads to is "
                  "not read.\n"
                  "Its copy is written all the same, with the sectors of the files refused "
                  "as the image holds them.\n");
    EXPECT_EQ(readFile(out), original_);
  }
  // With none of the set's files, nothing is written, and the folder is named.
  for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry.path());
  fs::remove(out);
  for (const char* dry : {"", "--dry-run"}) {
    std::vector<std::string> args = {"-o", out, input()};
    if (*dry != '\0') args.insert(args.begin(), dry);
    const RunResult none = put(args);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, std::string("The folder ") + fs::canonical(work_.path()).string() +
                            " holds none of the set's files: nothing " +
                            (*dry != '\0' ? "would be put back, or written.\n"
                                          : "is put back, and nothing written.\n"));
    EXPECT_FALSE(fs::exists(out));
  }
}

// Stopped at any moment, by any signal, a put leaves nothing beside OUT: OUT as it was, or the
// whole copy.
TEST_F(PutSafetyTest, AStoppedPutLeavesNoFileBesideOut) {
  // The set, then 96 MB of data that the copy must write, so that the put takes a while.
  Bytes large = original_;
  large.resize(96u << 20, 0xA5);
  const std::string big = input_.file("big.d88");
  writeFile(big, large);
  const std::string out = out_.file("new.d88");
  const Bytes old = {'o', 'l', 'd'};
  int stoppedEarly = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    for (int delayMs : {0, 2, 10, 30, 80}) {
      SCOPED_TRACE(std::to_string(signal) + " after " + std::to_string(delayMs) + " ms");
      for (const bool existing : {false, true}) {
        fs::remove(out);
        if (existing) writeFile(out, old);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          if (chdir(work_.path().c_str()) != 0) _exit(120);
          const int null = ::open("/dev/null", O_WRONLY);
          dup2(null, STDERR_FILENO);
          execl(TAVIK_PATH, "tavik", "--put", "-o", out.c_str(), big.c_str(),
                static_cast<char*>(nullptr));
          _exit(121);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(pid, signal);
        int raw = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (waitpid(pid, &raw, WNOHANG) == 0) {
          if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            FAIL() << "the put did not end";
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::vector<std::string> left = listFolder(out_.path());
        if (fs::exists(out)) {
          EXPECT_EQ(left, std::vector<std::string>{"new.d88"});
          const std::uintmax_t size = fs::file_size(out);
          if (size == old.size()) {
            EXPECT_EQ(readAll(out), old);
            ++stoppedEarly;
          } else {
            EXPECT_EQ(size, large.size());
          }
        } else {
          EXPECT_TRUE(left.empty()) << left.size() << " files, the first " << left[0];
          EXPECT_FALSE(existing);
        }
      }
    }
  }
  EXPECT_GT(stoppedEarly, 0) << "no run was stopped before its copy took OUT's place";
}

// An input that changes while the put runs gets no copy, the others theirs: each copy is checked
// against its input as it stands just before the copy takes its place. The put is held there by
// its standard error, a pipe filled to the brim: its first line, said once the first copy is in
// place, waits until the second input has changed.
TEST_F(PutSafetyTest, AnInputChangedDuringThePutGetsNoCopy) {
  const std::string first = input_.file("first.d88");
  const std::string second = input_.file("second.d88");
  writeFile(first, disk(300, 0));
  const Bytes secondBytes = disk(301, 1);
  writeFile(second, secondBytes);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::vector<char> filler(4096, 'x');
  std::size_t filled = 0;
  for (std::size_t chunk = filler.size(); chunk > 0; chunk /= 2) {
    for (ssize_t wrote; (wrote = write(ends[1], filler.data(), chunk)) > 0;) {
      filled += static_cast<std::size_t>(wrote);
    }
  }
  ASSERT_EQ(fcntl(ends[1], F_SETFL, 0), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(work_.path().c_str()) != 0) _exit(120);
    dup2(ends[1], STDERR_FILENO);
    dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
    unsetenv("LANGUAGE");
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(TAVIK_PATH, "tavik", "--put", "-o", out_.path().c_str(), first.c_str(), second.c_str(),
          static_cast<char*>(nullptr));
    _exit(121);
  }
  close(ends[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(out_.file("first.d88")) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Bytes changed = secondBytes;
  changed.push_back(0);
  writeFile(second, changed);
  std::string said;
  bool stopped = false;
  const int status = readUntilExit(ends[0], pid, &said, &stopped);
  ASSERT_FALSE(stopped);
  ASSERT_GE(said.size(), filled);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(said.substr(filled), "Putting files back into game disk, image 0 of first.d88.\n" +
                                     second + " changed while it was read: its copy " +
                                     out_.file("second.d88") + " is not written.\n");
  EXPECT_EQ(listFolder(out_.path()), std::vector<std::string>{"first.d88"});
}

// Crafted images whose planned sectors reach other bytes of the file: each file is refused,
// naming its sector and what it meets, and the copy is the input unchanged.
TEST_F(PutSafetyTest, CraftedImagesAreRefused) {
  // A game disk cut short inside MUS001's last sector, where data disk 1 starts: the sector's
  // data runs into the next image's header.
  const Image game = setDisk(310, 0);
  const Bytes gameBytes = buildImage(game);
  const std::int64_t cutAt = dataOffsets(game).at({24, 10}) + 100;
  Bytes intoNext(gameBytes.begin(), gameBytes.begin() + cutAt);
  ImageHeader::DiskSize::put(intoNext.data(), cutAt);
  const Bytes data1 = disk(311, 1);
  intoNext.insert(intoNext.end(), data1.begin(), data1.end());

  // A game disk whose track 24 starts inside the disk id sector: MUS000's first sector would
  // write over the disk id, and its second stands in the sector after it.
  Image idTrack = setDisk(312, 0);
  Sector& idSector = idTrack.tracks[0][0];
  Sector& next = idTrack.tracks[0][1];
  const auto fakeHeader = [](Bytes& bytes, int r) {
    std::fill(bytes.begin(), bytes.begin() + kSectorHeaderSize, std::uint8_t{0});
    SectorHeader::C::put(bytes.data(), 12);
    SectorHeader::H::put(bytes.data(), 0);
    SectorHeader::R::put(bytes.data(), r);
    SectorHeader::N::put(bytes.data(), 1);
    SectorHeader::Count::put(bytes.data(), 2);
    SectorHeader::DataSize::put(bytes.data(), 256);
  };
  fakeHeader(idSector.data, 5);
  fakeHeader(next.data, 6);
  idTrack.trackEntries[24] = dataOffsets(idTrack).at({0, 1});
  const Bytes intoId = buildImage(idTrack);

  struct Case {
    const char* what;
    Bytes file;
    std::string name;
    std::string line;
  };
  const Case cases[] = {
      {"a sector that runs into the next image's header", intoNext, "MUS001",
       "Putting files back into game disk, image 0 of set.d88.\nMUS001 is not put back: its "
       "sector at track 24, C 12 H 0 R 10 N 1 would write into bytes outside the disk size of "
       "image 0.\n"},
      {"a track that starts inside the disk id sector", intoId, "MUS000",
       "Putting files back into game disk, image 0 of set.d88.\nMUS000 is not put back: its "
       "sector at track 24, C 12 H 0 R 5 N 1 would write into the data of the sector at track "
       "0, C 0 H 0 R 1 N 1 of image 0.\n"},
  };
  const std::string out = out_.file("new.d88");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry.path());
    writeFile(input(), c.file);
    ASSERT_NE(tavik({input()}).status, 1);
    Bytes changed = readFile(work_.file(c.name));
    ASSERT_FALSE(changed.empty());
    for (std::uint8_t& byte : changed) byte = static_cast<std::uint8_t>(~byte);
    writeFile(work_.file(c.name), changed);
    const RunResult result = put({"-o", out, input()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              c.line +
                  "Its copy is written all the same, with the sectors of the files refused "
                  "as the image holds them.\n");
    EXPECT_EQ(readFile(out), c.file);
  }
}

// Tracks that are chains of 65,535 headers in zeros, none meeting another at the same place: the
// check of every write walks each once and keeps none of them, and the put goes through.
TEST_F(PutSafetyTest, ChainsInZerosAreWalkedOnce) {
  for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry.path());
  const Bytes crafted = unusedTracksInZeros();
  writeFile(input(), crafted);
  ASSERT_EQ(tavik({input()}).status, 0);
  Bytes changed = readFile(work_.file("MUS100"));
  ASSERT_FALSE(changed.empty());
  for (std::uint8_t& byte : changed) byte = static_cast<std::uint8_t>(~byte);
  writeFile(work_.file("MUS100"), changed);
  const std::string out = out_.file("new.d88");
  const RunResult dry = put({"--dry-run", "-o", out, input()});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.err, "Would put files back into data disk 1, image 0 of set.d88.\n");
  EXPECT_FALSE(fs::exists(out));
  const RunResult result = put({"-o", out, input()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readFile(out).size(), crafted.size());
  for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry.path());
  ASSERT_EQ(tavik({out}).status, 0);
  EXPECT_EQ(readFile(work_.file("MUS100")), changed);
}

// Random corruptions of the set, every file changed: the copy differs from the input only in data
// bytes of planned sectors and the marks and statuses of their headers, as the reader alone finds
// them, unless a track is laid anew.
TEST_F(PutSafetyTest, RandomCorruptionsChangeOnlyPlannedData) {
  for (int id = 0; id < kDiskCount; ++id) {
    for (const FileCut& cut : planFor(id)) {
      Bytes bytes = readFile(work_.file(cut.name));
      for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(byte ^ 0x3C);
      writeFile(work_.file(cut.name), bytes);
    }
  }
  std::mt19937 random(28);
  const std::string corrupt = input_.file("corrupt.d88");
  const std::string out = out_.file("new.d88");
  int refusedSome = 0;
  int laidSome = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Bytes bytes = original_;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < changes; ++k) {
      // Mostly the bytes that steer the walk: image headers' track tables and sector headers.
      const std::size_t image = random() % 6;
      const std::size_t imageSize = bytes.size() / 6;
      std::size_t at = image * imageSize;
      if (random() % 2 == 0) {
        at += ImageHeader::TrackTable::kOffset +
              random() % (kTrackCount * ImageHeader::TrackTable::kEntrySize);
      } else {
        at += kImageHeaderSize + (random() % (imageSize / 272)) * 272 + random() % 24;
      }
      bytes[std::min(at, bytes.size() - 1)] = static_cast<std::uint8_t>(random());
    }
    writeFile(corrupt, bytes);
    fs::remove(out);
    const RunResult result = put({"-o", out, corrupt});
    ASSERT_TRUE(result.status == 0 || result.status == 2) << result.err;
    refusedSome += result.status == 2;
    const Bytes copy = readAll(out);
    ASSERT_GE(copy.size(), bytes.size());
    if (copy.size() > bytes.size()) {
      // A track was laid anew for a sector missing or short: cut again, the copy gives each
      // file as the folder holds it (put back) or as the input gives it (refused).
      ++laidSome;
      TempDir fromInput;
      TempDir fromCopy;
      const std::string command = kTimeout + shellQuote(TAVIK_PATH);
      runProgram(command, fromInput.path().string(), {corrupt});
      runProgram(command, fromCopy.path().string(), {out});
      for (int id = 0; id < kDiskCount; ++id) {
        for (const FileCut& cut : planFor(id)) {
          const Bytes again = readAll(fromCopy.file(cut.name));
          EXPECT_TRUE(again == readFile(work_.file(cut.name)) ||
                      again == readAll(fromInput.file(cut.name)))
              << cut.name;
        }
      }
      continue;
    }
    const std::vector<bool> writable = plannedDataBytes(corrupt, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (copy[i] != bytes[i] && !writable[i]) FAIL() << "byte " << i << " changed";
    }
  }
  EXPECT_GT(refusedSome, 0);
  EXPECT_GT(laidSome, 0);
}

// An input held open is checked before its copy is written: the same file, unchanged.
TEST(InputFileTest, TellsAChangedOrReplacedInput) {
  TempDir dir;
  const std::string path = dir.file("in.d88");
  writeFile(path, Bytes(1000, 1));
  InputFile input;
  int error = 0;
  ASSERT_EQ(input.open(path, 1000), InputFile::Opened::kOpen);
  EXPECT_TRUE(input.unchanged(&error));
  {
    std::ofstream grow(path, std::ios::binary | std::ios::app);
    grow.put(2);
  }
  EXPECT_FALSE(input.unchanged(&error));
  EXPECT_EQ(input.reopen(), InputFile::Opened::kFailed);

  ASSERT_EQ(input.open(path, 2000), InputFile::Opened::kOpen);
  fs::rename(path, dir.file("old.d88"));
  writeFile(path, Bytes(1001, 1));
  EXPECT_FALSE(input.unchanged(&error));
  EXPECT_EQ(input.open(path, 1000), InputFile::Opened::kTooLarge);
  EXPECT_EQ(input.identity().size, 1001);
}

// Where there are no unnamed files, the copy is a named temporary file beside OUT: it keeps an
// existing OUT's mode, takes OUT's place whole, and a caught signal removes it.
TEST(ReplacingFileTest, ANamedTemporaryFileGoesWithTheSignal) {
  TempDir dir;
  const std::string out = dir.file("out.d88");
  writeFile(out, {1});
  chmod(out.c_str(), 0640);
  const Bytes bytes(5000, 0x42);
  {
    ReplacingFile file(true);
    int error = 0;
    bool renameFailed = false;
    ASSERT_TRUE(file.open(out, &error)) << error;
    EXPECT_EQ(listFolder(dir.path()).size(), 2u) << "the temporary file stands beside OUT";
    ASSERT_TRUE(file.writeAt(0, bytes.data(), bytes.size(), &error));
    ASSERT_TRUE(file.commit(&error, &renameFailed)) << error;
  }
  EXPECT_EQ(readFile(out), bytes);
  EXPECT_EQ(modeOf(out) & 07777, 0640u);
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.d88"});
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ReplacingFile file(true);
      int error = 0;
      if (!file.open(out, &error) || !file.writeAt(0, bytes.data(), 100, &error)) _exit(120);
      raise(signal);
      _exit(121);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal) << raw;
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.d88"});
    EXPECT_EQ(readFile(out), bytes);
  }
}

// A copy whose place cannot be taken at commit (a folder with a file in it stands there by then)
// says that the rename failed, leaves what stands there as it is and leaves no file beside it:
// with a temporary name or none, over an old OUT or where none was.
TEST(ReplacingFileTest, ACommitWhoseRenameFailsSaysSo) {
  const Bytes bytes(5000, 0x42);
  for (const bool named : {false, true}) {
    for (const bool replaces : {false, true}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (replaces ? ", over OUT" : ""));
      TempDir dir;
      const std::string out = dir.file("out.d88");
      if (replaces) writeFile(out, {1});
      ReplacingFile file(named);
      int error = 0;
      bool renameFailed = false;
      ASSERT_TRUE(file.open(out, &error)) << error;
      ASSERT_TRUE(file.writeAt(0, bytes.data(), bytes.size(), &error));
      fs::remove(out);
      fs::create_directory(out);
      writeFile(out + "/kept", {2});
      EXPECT_FALSE(file.commit(&error, &renameFailed));
      EXPECT_TRUE(renameFailed);
      EXPECT_NE(error, 0);
      EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.d88"});
      EXPECT_EQ(readFile(out + "/kept"), Bytes{2});
    }
  }
}

// The copy goes into the folder that was opened, also when a link to another folder (the
// inputs') takes the folder's place before the copy is made or put in place.
TEST(ReplacingFileTest, AFolderSwappedForALinkTakesNothing) {
  if (testingWindowsBuild()) GTEST_SKIP() << "Windows writes by path";
  const Bytes bytes(5000, 0x42);
  for (const bool named : {false, true}) {
    for (const bool beforeMade : {false, true}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + (beforeMade ? ", before made" : ""));
      TempDir dir;
      fs::create_directory(dir.path() / "out");
      fs::create_directory(dir.path() / "inputs");
      writeFile(dir.file("inputs/x.d88"), {9});
      const auto swap = [&dir] {
        fs::rename(dir.path() / "out", dir.path() / "moved");
        fs::create_directory_symlink(dir.path() / "inputs", dir.path() / "out");
      };
      OutputFolder folder;
      int error = 0;
      ASSERT_TRUE(folder.open(dir.file("out"), &error)) << error;
      ReplacingFile file(named);
      bool renameFailed = false;
      if (beforeMade) swap();
      ASSERT_TRUE(file.open(folder, "x.d88", &error)) << error;
      ASSERT_TRUE(file.writeAt(0, bytes.data(), bytes.size(), &error));
      if (!beforeMade) swap();
      ASSERT_TRUE(file.commit(&error, &renameFailed)) << error;
      EXPECT_EQ(readFile(dir.file("moved/x.d88")), bytes);
      EXPECT_EQ(readFile(dir.file("inputs/x.d88")), Bytes{9});
      EXPECT_EQ(listFolder(dir.path() / "inputs"), std::vector<std::string>{"x.d88"});
    }
  }
}

// The temporary name beside OUT stays within the name limit, cut at a character's start.
TEST(TemporaryNameTest, StaysWithinTheNameLimit) {
  const std::string longName = std::string(240, 'a') + "\xE3\x81\x82\xE3\x81\x82.d88";
  const std::string name = temporaryName("dir/" + longName, 255, "XXXXXX");
  EXPECT_EQ(name.substr(0, 5), "dir/.");
  EXPECT_LE(name.size() - 4, 255u);
  EXPECT_EQ(name.substr(name.size() - 13), ".tavik-XXXXXX");
  const std::string kept = name.substr(5, name.size() - 5 - 13);
  EXPECT_EQ(longName.compare(0, kept.size(), kept), 0);
  EXPECT_NE(static_cast<unsigned char>(longName[kept.size()]) & 0xC0, 0x80u);
  EXPECT_EQ(temporaryName("x.d88", 255, "1"), ".x.d88.tavik-1");
}

}  // namespace
}  // namespace d88test
