// The resumable engine against a real nginx on 127.0.0.1: an interrupted large download resumes with
// only the missing bytes and ends identical to the source; an unchanged complete file gets 304.
#include "net/EngineRun.h"
#include "net/NginxBigFile.h"

#include "common/TestEnv.h"
#include "net/QHttpWithResume.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace
{

constexpr qint64 kSourceSize = 48 * 1024 * 1024 + 12345; // not a multiple of any chunk size
constexpr qint64 kInterruptAfter = 8 * 1024 * 1024;

class NginxDownloadTest : public NginxBigFile<::testing::Test, kSourceSize, 0x12345678u>
{
  protected:
    QByteArray ReadTarget() const
    {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString target = QString::fromStdString(dir.file("big.bin"));
};

TEST_F(NginxDownloadTest, InterruptedDownloadResumesWithOnlyTheMissingBytes)
{
    const QUrl url = nginx.url("/big.bin");
    QtDownloader::QHttpWithResume engine;
    auto interrupt =
        QObject::connect(&engine, &QtDownloader::QHttpWithResume::ResumeDataReadProgress, [&](qint64 done, qint64) {
            if (done >= kInterruptAfter) engine.abort();
        });
    const EngineOutcome first = RunResume(engine, url, target);
    QObject::disconnect(interrupt);
    ASSERT_TRUE(first.finished);
    ASSERT_TRUE(first.error);
    const qint64 partSize = QFileInfo(target + ".part").size();
    ASSERT_GE(partSize, kInterruptAfter);
    ASSERT_LT(partSize, kSourceSize);
    ASSERT_TRUE(QFile::exists(target + ".st"));

    const EngineOutcome resumed = RunResume(engine, url, target, QtDownloader::Hash::Sha256);
    ASSERT_FALSE(resumed.error);
    EXPECT_EQ(resumed.status, 206);
    EXPECT_EQ(resumed.hash, QCryptographicHash::hash(source, QCryptographicHash::Sha256));
    EXPECT_TRUE(ReadTarget() == source);
    EXPECT_FALSE(QFile::exists(target + ".part"));

    const QStringList log = nginx.AccessLogLines();
    ASSERT_EQ(log.size(), 2) << log.join("\n").toStdString();
    const QStringList fields = log.last().split(' ');
    EXPECT_EQ(fields.value(0), "206");
    EXPECT_EQ(fields.value(1).toLongLong(), kSourceSize - partSize) << log.last().toStdString();
    EXPECT_EQ(fields.value(2), QString("\"bytes=%1-\"").arg(partSize));
    EXPECT_TRUE(fields.value(3).startsWith("\"\\x22"))
        << "If-Range carries the entity tag: " << log.last().toStdString();
}

TEST_F(NginxDownloadTest, UnchangedCompleteFileGetsNotModifiedAndIsKept)
{
    const QUrl url = nginx.url("/big.bin");
    QtDownloader::QHttpWithResume engine;
    ASSERT_FALSE(RunResume(engine, url, target).error);
    const QDateTime written = QFileInfo(target).lastModified();

    const EngineOutcome again = RunResume(engine, url, target);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(QFileInfo(target).lastModified(), written);
    EXPECT_TRUE(ReadTarget() == source);
    EXPECT_FALSE(QFile::exists(target + ".part"));

    const QStringList log = nginx.AccessLogLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log.last().startsWith("304 0 \"-\" \"-\" \"\\x22")) << log.last().toStdString();
}

} // namespace
