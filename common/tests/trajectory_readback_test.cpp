// Trajectories read back by a real reader: ASE (Debian's python3-ase) reads
// each program's file with ase.io.read(FILE, index=':'), and the cell, the
// frame count, each frame's time and settings, and every particle's position
// and velocity must be what the core held when the frame was written.
// Skipped, saying so, where python3-ase is not installed.

#include "brownsim/tests/scatteredtable.h"
#include "brownsim/trajectoryframe.h"
#include "watersim/trajectoryframe.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

constexpr int SkipCode = 77; // the script's code for a reader that is not installed

std::string Shortest(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// What the script compares: the cell, the settings every frame carries, and
// each frame's time and particles (x, y, and the two velocities).
class Expected
{
public:
    Expected(int width, int height, std::string vx, std::string vy, std::string info)
    {
        m_json = "{\"cell\": [[" + std::to_string(width) + ", 0, 0], [0, " + std::to_string(height)
                 + ", 0], [0, 0, 1]], \"vx\": \"" + vx + "\", \"vy\": \"" + vy + "\", \"info\": " + info
                 + ", \"frames\": [";
    }
    void BeginFrame(std::int64_t time)
    {
        m_json += (m_frames++ ? "]}, " : "") + std::string("{\"time\": ") + std::to_string(time) + ", \"particles\": [";
        m_first = true;
    }
    void Particle(double x, double y, double vx, double vy)
    {
        for (const double value : {x, y, vx, vy}) {
            m_json += (m_first ? "" : ", ") + Shortest(value);
            m_first = false;
        }
    }
    std::string Json() const { return m_json + (m_frames ? "]}" : "") + "]}"; }

private:
    std::string m_json;
    int m_frames = 0;
    bool m_first = true;
};

// Debian's Python, where python3-ase installs, before whichever python3 comes first on the path.
std::string Python()
{
    for (const char *candidate : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(candidate) + " -c 'import ase.io' >/dev/null 2>&1").c_str()) == 0)
            return candidate;
    return {};
}

class TrajectoryReadBack : public testing::Test
{
protected:
    void SetUp() override
    {
        m_python = Python();
        if (m_python.empty())
            GTEST_SKIP() << "python3-ase is not installed (scripts/install-deps.sh installs it): the trajectory is "
                            "not read back";
        std::string name = (fs::temp_directory_path() / "trajectory_readback.XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        m_folder = name;
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ignored);
    }

    // Runs the script over the trajectory and the expected values; its
    // complaints are the failure's message.
    void ReadBack(const std::string &trajectory, const Expected &expected)
    {
        const std::string json = (m_folder / "expected.json").string();
        std::ofstream(json) << expected.Json();
        const std::string command =
            m_python + " " + TRAJECTORY_READ_BACK_SCRIPT + " '" + trajectory + "' '" + json + "' 2>&1";
        FILE *script = popen(command.c_str(), "r");
        ASSERT_NE(script, nullptr);
        std::string said;
        std::array<char, 4096> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), script))
            said += chunk.data();
        const int status = pclose(script);
        ASSERT_TRUE(WIFEXITED(status)) << said;
        if (WEXITSTATUS(status) == SkipCode)
            GTEST_SKIP() << said;
        EXPECT_EQ(WEXITSTATUS(status), 0) << said;
        std::cout << said;
    }

    std::string m_python;
    fs::path m_folder;
};

// 137 particles over 60 ticks, every 7th: the field heats, velocities grow
// to many digits, and the run ends between two frames.
TEST_F(TrajectoryReadBack, WatersimFramesAreTheFieldsTicks)
{
    const std::string path = (m_folder / "watersim.xyz").string();
    watersim::ParticleField field;
    watersim::UniformSource source;
    field.SeedParticles(137, source);
    TrajectoryWriter writer;
    ASSERT_EQ(watersim::OpenTrajectory(writer, path, field, 545, 512, 3), "");
    Expected expected(545, 512, "VX", "VY", R"({"program": "watersim", "particles": 137, "start": 3})");
    for (int tick = 0; tick <= 60; ++tick) {
        if (tick > 0)
            field.StepParticles(545, 512);
        if (tick % 7 != 0)
            continue;
        watersim::WriteFrame(writer, field, tick);
        expected.BeginFrame(tick);
        for (int i = 1; i <= field.N; ++i)
            expected.Particle(field.X[i], field.Y[i], field.VX[i], field.VY[i]);
    }
    ASSERT_EQ(writer.Frames(), 9);
    ASSERT_EQ(writer.Commit(), "");
    ReadBack(path, expected);
}

// 2000 particles of radius 4 over 30 passes, every 3rd, from a seed: the
// whole-pixel positions and steps, the settings and the seed in every frame.
TEST_F(TrajectoryReadBack, BrownsimFramesAreTheTablesPasses)
{
    const std::string path = (m_folder / "brownsim.xyz").string();
    auto table = brownsim::ScatteredTable({.radius = 4, .maxSpeed = 7, .count = 2000, .seed = 4000000007u});
    TrajectoryWriter writer;
    ASSERT_EQ(brownsim::OpenTrajectory(writer, path, *table, 840, 568, 4000000007u), "");
    Expected expected(840, 568, "StepX", "StepY",
                      R"({"program": "brownsim", "radius_px": 4, "max_speed_px_per_pass": 7, "particles": 2000,)"
                      R"( "seed": 4000000007})");
    for (int pass = 0; pass <= 30; pass += 3) {
        if (pass > 0)
            brownsim::RunPasses(*table, 3);
        brownsim::WriteFrame(writer, *table, pass);
        expected.BeginFrame(pass);
        for (int i = 1; i <= table->ParticleCount; ++i) {
            const brownsim::TParticle &p = table->Particles(i);
            expected.Particle(p.PosX, p.PosY, p.StepX, p.StepY);
        }
    }
    ASSERT_EQ(writer.Frames(), 11);
    ASSERT_EQ(writer.Commit(), "");
    ReadBack(path, expected);
}

} // namespace
