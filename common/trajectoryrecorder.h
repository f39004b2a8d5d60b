#pragma once

#include "common/trajectory.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QPushButton;
class QComboBox;

/// A measurements window's "Сохранить траекторию…": a button and the
/// interval K between frames. Pressed, it asks for a file and records the
/// run from then on, a frame every K passes or ticks, into that file, which
/// it commits when pressed again, when the run ends or a new one starts; a
/// press between runs waits for the next start. The file is written through
/// a TrajectoryWriter, so it is there whole or not at all; a failure is
/// reported in the window, and the run goes on.
class TrajectoryRecorder : public QWidget
{
    Q_OBJECT

public:
    /// Opens the writer for a path (an OpenTrajectory() of the program);
    /// returns an empty string or what went wrong.
    using Opener = std::function<std::string(TrajectoryWriter &, const std::string &)>;
    /// Writes the frame at a time (a WriteFrame() of the program).
    using Framer = std::function<void(TrajectoryWriter &, std::int64_t)>;

    /// A recorder whose interval counts unit ("проход", "тик"), proposing
    /// suggestedName in its dialog.
    TrajectoryRecorder(const QString &unit, const QString &suggestedName, Opener open, Framer frame,
                       QWidget *parent = nullptr);

    /// What the button does after its dialog: records into path, from now
    /// where a run is going on, else from the next start. False where the
    /// file cannot be started (said in a message box).
    bool StartRecording(const QString &path);
    /// Commits the file being recorded, if any; false where it failed (said in a message box).
    bool StopRecording();

    /// A run started, at time: a recording of another run is committed, one waiting begins.
    void RunStarted(std::int64_t time);
    /// The run reached time: a frame where it is K after the last one.
    void Advanced(std::int64_t time);
    /// The run ended: the recording is committed.
    void RunEnded();

    /// True while a file is open, recording or waiting for a start.
    bool Recording() const { return m_writer.IsOpen(); }
    /// The interval K chosen.
    int Interval() const;
    /// Frames written into the file being recorded.
    std::int64_t Frames() const { return m_writer.Frames(); }

    QPushButton *Button; ///< "Сохранить траекторию…", or "Остановить запись" while recording
    QComboBox *Every; ///< the interval K between frames, in passes or ticks (1 to 1000)

signals:
    /// A trajectory was committed at path.
    void saved(const QString &path);

private:
    void pressed();
    void frame(std::int64_t time);
    void failed(const std::string &error);
    void showState();
    bool commit();

    Opener m_open;
    Framer m_frame;
    QString m_suggestedName;
    QString m_path;
    TrajectoryWriter m_writer;
    bool m_running = false; // a run is going on, at m_now
    std::int64_t m_now = 0;
    bool m_waiting = false;  // open, the first frame at the next start
    std::int64_t m_last = 0; // time of the last frame
};
