// A private nginx on 127.0.0.1 serving one file, "/big.bin", of bytes from a simple generator, so that a
// spliced or shifted download cannot match it by accident. Base is ::testing::Test or a parameterised
// test; the fixture skips when nginx is not installed.
#pragma once

#include "common/NginxServer.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

inline QByteArray GeneratedBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    quint32 state = seed;
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[static_cast<int>(i)] = static_cast<char>(state >> 24);
    }
    return bytes;
}

template <class Base, qint64 Size, quint32 Seed> class NginxBigFile : public Base
{
  protected:
    void SetUp() override
    {
        if (NginxServer::Binary().isEmpty()) GTEST_SKIP() << "nginx is not installed";
        const QString root = QString::fromStdString(dir.file("www"));
        QDir().mkpath(root);
        source = GeneratedBytes(Size, Seed);
        QFile file(root + "/big.bin");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(source), source.size());
        file.close();
        const QString work = QString::fromStdString(dir.file("nginx"));
        QDir().mkpath(work);
        QString error;
        ASSERT_TRUE(nginx.Start(root, work, &error)) << error.toStdString();
    }

    TestEnv::TempDir dir;
    NginxServer nginx;
    QByteArray source;
};
