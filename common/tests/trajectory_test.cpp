// A trajectory written as extended XYZ: the frames' exact text, streamed
// in constant memory, and written whole or not at all, however the writing
// fails, with any file already at the path kept byte for byte.

#include "common/testsupport/core/allocationcounter.h"
#include "common/testsupport/core/filelimits.h"
#include "common/trajectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of its own for each test, removed afterwards.
class Folder
{
public:
    Folder()
    {
        std::string name = (fs::temp_directory_path() / "trajectory_test.XXXXXX").string();
        if (mkdtemp(name.data()) != nullptr)
            m_path = name;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    bool Valid() const { return !m_path.empty(); }
    std::string File(const std::string &name) const { return (m_path / name).string(); }
    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_path))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    fs::path m_path;
};

std::string ReadAll(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return file ? std::string(std::istreambuf_iterator<char>(file), {}) : std::string("(unreadable)");
}

void WriteFile(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

TrajectoryLayout Layout()
{
    TrajectoryLayout layout;
    layout.width = 545;
    layout.height = 512;
    layout.velocityX = "VX";
    layout.velocityY = "VY";
    layout.settings = {{"program", "watersim"}, {"particles", "2"}, {"note", "two words"}};
    return layout;
}

// Writes frames of count particles each, with whole-number positions.
void WriteFrames(TrajectoryWriter &writer, int frames, int count)
{
    for (int t = 0; t < frames; ++t) {
        writer.BeginFrame(t, count);
        for (int i = 0; i < count; ++i)
            writer.Particle(std::int32_t{100 + i % 700}, std::int32_t{200 + t % 300}, std::int32_t{-3},
                            std::int32_t{4});
        writer.EndFrame();
    }
}

const std::string Earlier = "2\nan earlier file\nX 1 2 0 3 4\nX 5 6 0 7 8\n";

TEST(TrajectoryText, IsExtendedXyzFrameByFrame)
{
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.File("run.xyz");
    TrajectoryWriter writer;
    ASSERT_EQ(writer.Open(path, Layout()), "");
    writer.BeginFrame(0, 2);
    writer.Particle(12.5f, 0.1f, 0.0f, -0.0f);
    writer.Particle(1e-7f, 511.99998f, 3.4028235e38f, -2.5f);
    writer.EndFrame();
    writer.BeginFrame(10, 1);
    writer.Particle(std::int32_t{839}, std::int32_t{0}, std::int32_t{-4}, std::int32_t{2147483647});
    writer.EndFrame();
    EXPECT_FALSE(fs::exists(path)) << "the name was taken before the trajectory was committed";
    EXPECT_EQ(writer.Frames(), 2);
    ASSERT_EQ(writer.Commit(), "");
    const std::string comment = "Properties=species:S:1:pos:R:3:VX:R:1:VY:R:1";
    const std::string settings = "pbc=\"F F F\" program=watersim particles=2 note=\"two words\"";
    // Floats in their shortest form that reads back as the same float.
    EXPECT_EQ(ReadAll(path), "2\nLattice=\"545 0 0 0 512 0 0 0 1\" " + comment + " Time=0 " + settings
                                 + "\nX 12.5 0.1 0 0 -0\nX 1e-07 511.99997 0 3.4028235e+38 -2.5\n"
                                   "1\nLattice=\"545 0 0 0 512 0 0 0 1\" "
                                 + comment + " Time=10 " + settings + "\nX 839 0 0 -4 2147483647\n");
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"run.xyz"});
}

struct LimitCase
{
    int frames;       // of 10000 particles, some 170 kB each
    bool earlierFile; // a file already at the path
    bool fits;        // within the limit
};

class TrajectoryUnderALimit : public testing::TestWithParam<LimitCase>
{};

// Under a 2 MB limit: one frame fits in the buffer's one write, 11 in
// several; 12 pass the limit by some 40 kB (the first writes fit, a later one
// comes up short), 40 by many writes.
TEST_P(TrajectoryUnderALimit, IsWholeOrReportedWithTheOldFileKept)
{
    const LimitCase c = GetParam();
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.File("run.xyz");
    if (c.earlierFile)
        WriteFile(path, Earlier);
    constexpr rlim_t Limit = 2'000'000;
    std::string error;
    std::uint64_t bytes = 0;
    {
        FileSizeLimit limit(Limit);
        ASSERT_TRUE(limit.Set()) << "could not lower the file-size limit: " << std::strerror(errno);
        TrajectoryWriter writer;
        ASSERT_EQ(writer.Open(path, Layout()), "");
        WriteFrames(writer, c.frames, 10000);
        bytes = writer.Bytes();
        error = writer.Commit();
    }
    if (c.fits) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(fs::file_size(path), bytes);
    } else {
        EXPECT_EQ(error, "файл больше, чем разрешено записывать");
        if (c.earlierFile)
            EXPECT_EQ(ReadAll(path), Earlier) << "the file saved over was changed";
        else
            EXPECT_FALSE(fs::exists(path)) << "a partial file was left under the name";
    }
    EXPECT_EQ(folder.Entries(), c.earlierFile || c.fits ? std::set<std::string>{"run.xyz"} : std::set<std::string>{})
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Frames, TrajectoryUnderALimit,
                         testing::Values(LimitCase{1, false, true}, LimitCase{1, true, true},
                                         LimitCase{11, false, true}, LimitCase{11, true, true},
                                         LimitCase{12, false, false}, LimitCase{12, true, false},
                                         LimitCase{40, false, false}, LimitCase{40, true, false}),
                         [](const testing::TestParamInfo<LimitCase> &param) {
                             return std::to_string(param.param.frames)
                                    + (param.param.earlierFile ? "_frames_over_a_file" : "_frames_new");
                         });

// The same on a file system that fills up: a 256 kB tmpfs holding the
// earlier file. Mounting needs root; the mount lives in a namespace of this
// process alone, so nothing outlives the test.
TEST(TrajectoryOnAFullFileSystem, IsReportedWithTheOldFileKept)
{
    if (const std::string why = PrivateMounts(); !why.empty())
        GTEST_SKIP() << why;
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string where = folder.File("");
    ASSERT_TRUE(MountTmpfs(where, "256k"))
        << "could not mount a tmpfs: " << std::strerror(errno);
    const std::string path = folder.File("run.xyz");
    WriteFile(path, Earlier);
    for (const int frames : {2, 10}) { // past the disk at the last write, and at a flush in mid-run
        SCOPED_TRACE(frames);
        TrajectoryWriter writer;
        ASSERT_EQ(writer.Open(path, Layout()), "");
        WriteFrames(writer, frames, 10000);
        EXPECT_EQ(writer.Commit(), "на диске не хватает места");
        EXPECT_EQ(ReadAll(path), Earlier);
        EXPECT_EQ(folder.Entries(), std::set<std::string>{"run.xyz"});
    }
    // What fits is saved whole over the earlier file.
    TrajectoryWriter writer;
    ASSERT_EQ(writer.Open(path, Layout()), "");
    WriteFrames(writer, 1, 1000);
    const std::uint64_t bytes = writer.Bytes();
    EXPECT_EQ(writer.Commit(), "");
    EXPECT_EQ(fs::file_size(path), bytes);
    umount2(where.c_str(), MNT_DETACH);
}

TEST(TrajectoryStream, TakesNoMoreMemoryAsItGrows)
{
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.File("long.xyz");
    TrajectoryWriter writer;
    ASSERT_EQ(writer.Open(path, Layout()), "");
    WriteFrames(writer, 2, 10000); // the buffer at its full size
    const long before = AllocationCount();
    WriteFrames(writer, 100, 10000);
    EXPECT_EQ(AllocationCount(), before) << "frames allocated as they were written";
    const std::uint64_t bytes = writer.Bytes();
    EXPECT_GT(bytes, 15'000'000u);
    ASSERT_EQ(writer.Commit(), "");
    EXPECT_EQ(fs::file_size(path), bytes);
    // Every frame is on disk: the count lines of the last frame are where they should be.
    const std::string text = ReadAll(path);
    std::size_t lines = 0;
    for (const char ch : text)
        lines += ch == '\n';
    EXPECT_EQ(lines, 102u * 10002u);
}

struct ErrorCase
{
    const char *what;
    const char *path; // under the test's folder; "." for the folder itself
    const char *error;
};

class TrajectoryErrors : public testing::TestWithParam<ErrorCase>
{};

// A path that cannot be written is refused at once, with nothing left behind.
TEST_P(TrajectoryErrors, AreReportedAtOpen)
{
    const ErrorCase c = GetParam();
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    TrajectoryWriter writer;
    EXPECT_EQ(writer.Open(c.path[0] ? folder.File(c.path) : std::string(), Layout()), c.error);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.Commit(), c.error);
    EXPECT_TRUE(folder.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, TrajectoryErrors,
                         testing::Values(ErrorCase{"NoName", "", "не задано имя файла"},
                                         ErrorCase{"NoSuchFolder", "missing/run.xyz", "такой папки нет"}),
                         [](const testing::TestParamInfo<ErrorCase> &param) { return param.param.what; });

// Where the name is taken by a folder, the failure comes at the rename, and
// the folder and everything else stay as they were.
TEST(TrajectoryErrors, AFolderUnderTheNameKeepsIt)
{
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.File("run.xyz");
    fs::create_directory(path);
    TrajectoryWriter writer;
    ASSERT_EQ(writer.Open(path, Layout()), "");
    WriteFrames(writer, 3, 10);
    EXPECT_EQ(writer.Commit(), "под этим именем папка");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"run.xyz"});
}

// A frame given the wrong number of particles is an error, not a file no
// reader can parse; so is one left unfinished.
TEST(TrajectoryErrors, AFrameOfTheWrongCountIsNotCommitted)
{
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.File("run.xyz");
    WriteFile(path, Earlier);
    for (const int given : {2, 4}) {
        TrajectoryWriter writer;
        ASSERT_EQ(writer.Open(path, Layout()), "");
        WriteFrames(writer, 1, 3);
        writer.BeginFrame(1, 3);
        for (int i = 0; i < given; ++i)
            writer.Particle(1.0f, 2.0f, 3.0f, 4.0f);
        writer.EndFrame();
        EXPECT_EQ(writer.Commit(), "в кадре траектории " + std::to_string(given) + " частиц вместо 3");
    }
    TrajectoryWriter unfinished;
    ASSERT_EQ(unfinished.Open(path, Layout()), "");
    unfinished.BeginFrame(0, 1);
    EXPECT_EQ(unfinished.Commit(), "последний кадр траектории не закончен");
    EXPECT_EQ(ReadAll(path), Earlier);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"run.xyz"});
}

// A trajectory abandoned, or never committed before its writer goes, leaves
// the earlier file and nothing else.
TEST(TrajectoryErrors, AnAbandonedTrajectoryLeavesNothing)
{
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string path = folder.File("run.xyz");
    WriteFile(path, Earlier);
    {
        TrajectoryWriter writer;
        ASSERT_EQ(writer.Open(path, Layout()), "");
        WriteFrames(writer, 20, 10000);
        EXPECT_EQ(folder.Entries().size(), 2u); // the temporary beside it
    }
    TrajectoryWriter writer;
    ASSERT_EQ(writer.Open(path, Layout()), "");
    WriteFrames(writer, 1, 1);
    writer.Abandon();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(ReadAll(path), Earlier);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"run.xyz"});
}

} // namespace
