// Saving a file whole or not at all: a write that comes up short, from a
// file-size limit or a full file system, reports the failure and leaves any
// file already at the path exactly as it was.

#include "common/csvexport.h"
#include "common/testsupport/core/filelimits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

QByteArray Csv(qsizetype size)
{
    // Lines of a CSV, cut at size: a truncated copy differs from it in length.
    QByteArray data;
    for (int line = 0; data.size() < size; ++line)
        data += QByteArray::number(line) + ",0.125,3.5e+02\n";
    data.truncate(size);
    return data;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

constexpr qsizetype Limit = 4096;
const QByteArray Earlier = "pass,msd_px2\n0,0\n1,25\n2,50\n3,75\n4,9\n"; // 38 bytes

struct SaveCase
{
    qsizetype size;
    bool earlierFile;
};

std::string CaseName(const testing::TestParamInfo<SaveCase> &info)
{
    return std::to_string(info.param.size) + (info.param.earlierFile ? "_over_a_file" : "_new");
}

const SaveCase Cases[] = {{Limit, false}, {Limit, true},  {5000, false}, {5000, true},    {8397, false},
                          {8397, true},   {20000, false}, {20000, true}, {100000, false}, {100000, true}};

class SaveUnderALimit : public testing::TestWithParam<SaveCase>
{};

TEST_P(SaveUnderALimit, IsWholeOrReportedWithTheOldFileKept)
{
    const SaveCase c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    if (c.earlierFile) {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        ASSERT_EQ(earlier.write(Earlier), Earlier.size());
    }
    const QByteArray data = Csv(c.size);
    QString error;
    {
        FileSizeLimit limit(Limit);
        ASSERT_TRUE(limit.Set()) << "could not lower the file-size limit: " << std::strerror(errno);
        error = WriteFileAtomically(path, data);
    }
    if (c.size <= Limit) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(ReadAll(path), data);
    } else {
        EXPECT_EQ(error, QStringLiteral("файл больше, чем разрешено записывать"));
        if (c.earlierFile)
            EXPECT_EQ(ReadAll(path), Earlier) << "the file saved over was changed";
        else
            EXPECT_FALSE(QFile::exists(path)) << "a partial file was left under the name";
    }
    EXPECT_EQ(Entries(folder.path()),
              c.earlierFile || c.size <= Limit ? QStringList{QStringLiteral("run.csv")} : QStringList{})
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SaveUnderALimit, testing::ValuesIn(Cases), CaseName);

// The same on a file system that fills up: an 8 kB tmpfs holding the earlier
// file. Mounting needs root; the mount lives in a namespace of this process
// alone, so nothing outlives the test.
TEST(SaveOnAFullFileSystem, IsReportedWithTheOldFileKept)
{
    if (const std::string why = PrivateMounts(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray where = QFile::encodeName(folder.path());
    ASSERT_TRUE(MountTmpfs(where.toStdString(), "8k"))
        << "could not mount a tmpfs: " << std::strerror(errno);
    const QString path = folder.filePath(QStringLiteral("run.csv"));
    for (const qsizetype size : {5000, 8397, 20000, 100000}) {
        SCOPED_TRACE(size);
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        ASSERT_EQ(earlier.write(Earlier), Earlier.size());
        earlier.close();
        EXPECT_EQ(WriteFileAtomically(path, Csv(size)), QStringLiteral("на диске не хватает места"));
        EXPECT_EQ(ReadAll(path), Earlier);
        EXPECT_EQ(Entries(folder.path()), QStringList{QStringLiteral("run.csv")});
    }
    // What fits is saved whole over the earlier file.
    const QByteArray fits = Csv(3000);
    EXPECT_TRUE(WriteFileAtomically(path, fits).isEmpty());
    EXPECT_EQ(ReadAll(path), fits);
    umount2(where.constData(), MNT_DETACH);
}

} // namespace
