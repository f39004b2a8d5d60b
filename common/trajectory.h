#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One key=value of a trajectory frame's comment line: a setting of the run.
/// The key is a single word; the value is quoted where it holds a blank.
struct TrajectoryField
{
    std::string key;
    std::string value;
};

/// What every frame of a trajectory says beside its particles: the drawing
/// area, the names of the two velocity columns, and the run's settings.
struct TrajectoryLayout
{
    double width = 0;                      ///< the drawing area's width in pixels: the cell's first vector
    double height = 0;                     ///< its height in pixels: the cell's second vector
    std::string species = "X";             ///< every particle's species (ASE's symbol for a particle of no element)
    std::string velocityX;                 ///< the name of the x velocity column
    std::string velocityY;                 ///< the name of the y velocity column
    std::vector<TrajectoryField> settings; ///< written after Time= on every comment line
};

/// Writes particles' positions and velocities frame after frame as extended
/// XYZ, the text format ASE, OVITO and other analysis tools read: per frame a
/// line with the particle count, a comment line
///   Lattice="W 0 0 0 H 0 0 0 1" Properties=species:S:1:pos:R:3:VX:R:1:VY:R:1 Time=T pbc="F F F" key=value ...
/// and one line per particle: species, x, y, z = 0 and the two velocities.
/// Streamed through a buffer of a fixed size, so memory stays the same
/// however long the run; written whole or not at all, into a temporary file
/// in the target's folder that Commit() renames over the target once every
/// byte is on disk. Every write is checked: the first failure (a full disk,
/// a file-size limit) is kept in Error(), later frames are dropped, and
/// Commit() reports it and leaves whatever was at the target untouched.
/// Plain C++; one writer per thread.
/// The sentence for a trajectory that could not be written: "Не удалось записать траекторию в файл PATH: REASON."
std::string CannotWrite(const std::string &path, const std::string &reason);

class TrajectoryWriter
{
public:
    TrajectoryWriter() = default;
    /// Abandons a trajectory not committed.
    ~TrajectoryWriter();
    TrajectoryWriter(const TrajectoryWriter &) = delete;
    TrajectoryWriter &operator=(const TrajectoryWriter &) = delete;

    /// Starts a trajectory to be committed at path, described by layout
    /// (abandoning one already open): creates the temporary file beside
    /// path. Returns an empty string, or what went wrong, in Russian, for the
    /// user. From its first call on, the program ignores SIGXFSZ, so that a
    /// file-size limit fails a write instead of ending the program.
    std::string Open(const std::string &path, TrajectoryLayout layout);
    /// True between a successful Open() and Commit() or Abandon().
    bool IsOpen() const { return m_fd >= 0; }

    /// Begins the frame of count particles (count >= 0) at time, the pass or tick.
    void BeginFrame(std::int64_t time, int count);
    /// The next particle of the frame: position and velocity in the program's own numbers.
    void Particle(float x, float y, float vx, float vy);
    /// The same for whole-pixel positions and steps.
    void Particle(std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy);
    /// Ends the frame; a frame given more or fewer particles than it was begun with is an error.
    void EndFrame();

    /// The first failure since Open(), in Russian; empty while all is well.
    const std::string &Error() const { return m_error; }
    /// Frames ended since Open().
    std::int64_t Frames() const { return m_frames; }
    /// Bytes of the trajectory so far, buffered ones included.
    std::uint64_t Bytes() const { return m_written + m_buffer.size(); }

    /// Writes out the rest, puts it on disk and renames it over the path
    /// given to Open(). Returns an empty string, or what went wrong (then
    /// nothing is left behind and the path is as it was). The writer is
    /// closed either way.
    std::string Commit();
    /// Removes the temporary file, leaving the path as it was; closes the writer.
    void Abandon();

private:
    void append(std::string_view text);
    void appendNumber(float value);
    void appendNumber(std::int64_t value);
    void endLine();
    void flush();
    void fail(int error, std::string_view what);

    int m_fd = -1;
    std::string m_path;
    std::string m_temporary;
    std::string m_header; // the comment line's text after Time=
    std::string m_species;
    std::string m_buffer;
    std::string m_error;
    std::uint64_t m_written = 0;
    std::int64_t m_frames = 0;
    int m_expected = 0; // particles the open frame was begun with
    int m_given = 0;
    bool m_inFrame = false;
};
