// A reader slower than the network, against a real nginx on 127.0.0.1: what the network stack holds of a
// reply stays bounded (the server is made to wait instead of the body piling up in memory), and the body
// still arrives whole and in order, into a file and into memory.
#include "net/NginxBigFile.h"
#include "net/EngineRun.h"

#include "common/TestEnv.h"
#include "net/QHttpWithResume.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <memory>

namespace
{

constexpr qint64 kSourceSize = 24 * 1024 * 1024 + 777;

using NginxBackPressureTest = NginxBigFile<::testing::TestWithParam<bool>, kSourceSize, 0x9e3779b9u>;

TEST_P(NginxBackPressureTest, SlowReaderKeepsTheNetworkBufferBoundedAndGetsEveryByte)
{
    const bool toFile = GetParam();
    const QString target = QString::fromStdString(dir.file("big.bin"));
    auto buffer = std::make_shared<QBuffer>();
    QtDownloader::QHttpWithResume engine;
    QNetworkReply *reply = nullptr;
    qint64 mostBuffered = 0;
    int chunks = 0;
    QObject::connect(&engine, &QtDownloader::QHttpWithResume::ResumeDataReadProgress, [&](qint64, qint64) {
        ++chunks;
        if (reply) mostBuffered = std::max(mostBuffered, reply->bytesAvailable());
        QThread::usleep(500); // the output is slower than the link
    });
    const EngineOutcome outcome = RunEngine(
        engine,
        [&] {
            reply =
                toFile ? engine.ResumeGet(nginx.url("/big.bin"), target) : engine.Get(nginx.url("/big.bin"), buffer);
        },
        60000);
    reply = nullptr;

    ASSERT_TRUE(outcome.finished);
    ASSERT_FALSE(outcome.error);
    EXPECT_GE(chunks, static_cast<int>(kSourceSize / QtDownloader::kReadChunkSize));
    // The bound is not exact: besides the reply's own buffer the network thread may hold as much again
    // and hands it over when the body ends. Without a bound this reached the tens of MiB.
    EXPECT_LE(mostBuffered, 4 * QtDownloader::kReplyReadBufferSize);
    QByteArray received;
    if (toFile) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        received = file.readAll();
    } else {
        received = buffer->data();
    }
    EXPECT_EQ(received.size(), source.size());
    EXPECT_TRUE(received == source);
}

INSTANTIATE_TEST_SUITE_P(Cases, NginxBackPressureTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "File" : "Memory"; });

} // namespace
