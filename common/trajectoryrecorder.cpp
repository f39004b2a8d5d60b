/*
 * Ties the recording of a trajectory to a run's start, progress and end. Whether a recording
 * exists is asked of the writer itself; m_waiting separates one that has yet to meet its run from
 * one taking frames. RunStarted(), Advanced() and RunEnded() keep m_running and m_now current even
 * with no file open, so a recording can begin in the middle of a run. Failures in opening, writing
 * or committing all end in failed().
 */
#include "common/trajectoryrecorder.h"

#include <QFile>
#include <QFileDialog>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QComboBox>

TrajectoryRecorder::TrajectoryRecorder(const QString &unit, const QString &suggestedName, Opener open, Framer frame,
                                       QWidget *parent)
    : QWidget(parent),
      m_open(std::move(open)),
      m_frame(std::move(frame)),
      m_suggestedName(suggestedName)
{
    Button = new QPushButton(QStringLiteral("Сохранить траекторию…"), this);
    Every = new QComboBox(this);
    // The number goes into the item's data, where Interval() reads it, so the label's wording
    // doesn't matter to the count.
    for (const int k : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000})
        Every->addItem(
            k == 1 ? QStringLiteral("каждый %1").arg(unit) : QStringLiteral("каждый %1-й %2").arg(k).arg(unit), k);
    Every->setCurrentIndex(3); // every 10th
    Every->setToolTip(QStringLiteral("Как часто записывается кадр траектории"));
    // The interval under the button, so that the pair fits the narrowest panel,
    // always at the height of their texts.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Button, 0, Qt::AlignLeft);
    column->addWidget(Every, 0, Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(Button, &QPushButton::clicked, this, &TrajectoryRecorder::pressed);
}

int TrajectoryRecorder::Interval() const { return Every->currentData().toInt(); }

void TrajectoryRecorder::pressed()
{
    // Also true while waiting for a start: a press then ends the recording before its first frame.
    if (Recording()) {
        StopRecording();
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить траекторию"), m_suggestedName,
                                                      QStringLiteral("Extended XYZ (*.xyz)"));
    if (!path.isEmpty())
        StartRecording(path);
}

bool TrajectoryRecorder::StartRecording(const QString &path)
{
    m_writer.Abandon();
    const std::string error = m_open(m_writer, QFile::encodeName(path).toStdString());
    // Set before the error is looked at, because failed() names this path; RunStarted() opens it
    // again.
    m_path = path;
    if (!error.empty()) {
        m_writer.Abandon();
        failed(error);
        return false;
    }
    // In a running run the first frame is taken at once and the interval counts from it: begun at
    // 37 with K = 10, the next is due at 47.
    m_waiting = !m_running;
    if (m_running)
        frame(m_now);
    showState();
    // Asked again, since frame() gives the writer up when the first frame fails.
    return Recording();
}

bool TrajectoryRecorder::StopRecording()
{
    if (!Recording())
        return true;
    const bool done = commit();
    showState();
    return done;
}

void TrajectoryRecorder::RunStarted(std::int64_t time)
{
    // A recording belongs to one run: the run it recorded is over.
    if (Recording() && !m_waiting)
        StopRecording();
    m_running = true;
    m_now = time;
    if (Recording() && m_waiting) {
        // Opened again: the settings and the seed are the new run's, not
        // those of the time the button was pressed.
        m_waiting = false;
        m_writer.Abandon();
        const std::string error = m_open(m_writer, QFile::encodeName(m_path).toStdString());
        if (!error.empty()) {
            m_writer.Abandon();
            failed(error);
            showState();
            return;
        }
        frame(time);
    }
}

void TrajectoryRecorder::Advanced(std::int64_t time)
{
    m_running = true;
    m_now = time;
    // Measured from the last frame, not by multiples of K: after a frame at 20 with K = 10, calls
    // at 28 and 33 write only at 33, and the next is due at 43. A newly chosen interval applies
    // from the next call.
    if (Recording() && !m_waiting && time - m_last >= Interval())
        frame(time);
}

void TrajectoryRecorder::RunEnded()
{
    m_running = false;
    // A waiting recording stays open for the next start.
    if (Recording() && !m_waiting)
        StopRecording();
}

void TrajectoryRecorder::frame(std::int64_t time)
{
    m_frame(m_writer, time);
    m_last = time;
    if (!m_writer.Error().empty()) {
        // Copied before Abandon(), so that the message doesn't depend on what the writer keeps.
        const std::string error = m_writer.Error();
        m_writer.Abandon();
        failed(error);
        showState();
    }
}

bool TrajectoryRecorder::commit()
{
    m_waiting = false;
    const std::string error = m_writer.Commit();
    if (!error.empty()) {
        failed(error);
        return false;
    }
    // Directly connected slots run before StopRecording() updates the button's text.
    emit saved(m_path);
    return true;
}

void TrajectoryRecorder::failed(const std::string &error)
{
    // Not modal: the run goes on while the message is read.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Сохранить траекторию"),
                                QString::fromStdString(CannotWrite(QFile::encodeName(m_path).toStdString(), error)),
                                QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText); // the file's name is the user's, tags and all
    // open() returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("TrajectoryError"));
    box->open();
}

void TrajectoryRecorder::showState()
{
    Button->setText(Recording() ? QStringLiteral("Остановить запись") : QStringLiteral("Сохранить траекторию…"));
}
