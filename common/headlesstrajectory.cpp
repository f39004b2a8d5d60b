/*
 * Keeps a failed opening as a message, so that Commit() reports it at the end instead of
 * committing.
 */
#include "common/headlesstrajectory.h"

#include <algorithm>

void HeadlessTrajectory::Begin(const std::string &path, std::int32_t every, const Opener &open)
{
    m_path = path;
    // Due() takes a remainder by this, so 0 must not get here.
    m_every = std::max(every, 1);
    if (path.empty())
        return;
    if (const std::string error = open(m_writer, path); !error.empty())
        m_error = CannotWrite(path, error);
}

std::string HeadlessTrajectory::Commit()
{
    if (!m_error.empty())
        return m_error;
    if (!m_writer.IsOpen())
        return {};
    const std::string error = m_writer.Commit();
    return error.empty() ? error : CannotWrite(m_path, error);
}
