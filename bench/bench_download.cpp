// Download throughput: a 1 GiB file from a private nginx on 127.0.0.1, fetched into a file by the
// program's downloader (QtDownloader::QtDownloader, the path every gallery download takes) and by the
// curl command-line tool, in the same run: 7 rounds, each with three downloads in an order rotated from
// round to round:
//   - the downloader in this process (warm after its first round),
//   - the downloader in a fresh process of this program (`--fetch URL FILE`: cold network thread,
//     allocator and buffers, as a gallery download of a fresh run),
//   - curl, whose figure is its own transfer time (-w %{time_total}, without its process start).
// The downloader's figures are the time of Download(); the fresh process's start and QCoreApplication
// are left out like curl's. Every side writes the full file into the same folder, and before each
// timed download the dirty pages of the previous one are written out (sync), so no side pays for
// another's writeback. Each download must have the size and the MD5 of the source (1 GiB of
// pseudo-random bytes, each MiB stamped with its number) or no figure counts. Beside the rates, user and
// system CPU time and minor page faults of each download are printed (curl's from its process; the
// downloader's from this process, or the fresh one), and the peak memory of the in-process downloads.
// `--profile N` runs N downloads with the downloader alone (each after a sync), for a profiler.
#include "../tests/common/NginxServer.h"

#include "net/QtDownloader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr qint64 kFileSize = qint64(1) << 30;
constexpr int kRounds = 7;

double MiBps(double seconds)
{
    return static_cast<double>(kFileSize) / (1024.0 * 1024.0) / seconds;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

QByteArray Md5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != kFileSize) return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) return {};
    return hash.result().toHex();
}

std::string LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return "?";
    const QList<QByteArray> parts = file.readAll().split(' ');
    return parts.size() >= 3 ? (parts[0] + ' ' + parts[1] + ' ' + parts[2]).toStdString() : "?";
}

bool MakeSource(const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    std::mt19937_64 random(17);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); i += 8) {
        const quint64 x = random();
        std::memcpy(block.data() + i, &x, 8);
    }
    for (qint64 mib = 0; mib < kFileSize >> 20; ++mib) {
        std::memcpy(block.data(), &mib, sizeof mib);
        if (out.write(block) != block.size()) return false;
    }
    return out.flush();
}

// One timed download: seconds (-1 when it failed or delivered other bytes) and what it cost.
struct Sample {
    double seconds = -1;
    double userMs = 0;
    double systemMs = 0;
    long minorFaults = 0;
};

double Milliseconds(const timeval &from, const timeval &to)
{
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1000.0 +
           static_cast<double>(to.tv_usec - from.tv_usec) / 1000.0;
}

void Cost(const rusage &before, const rusage &after, Sample *sample)
{
    sample->userMs = Milliseconds(before.ru_utime, after.ru_utime);
    sample->systemMs = Milliseconds(before.ru_stime, after.ru_stime);
    sample->minorFaults = after.ru_minflt - before.ru_minflt;
}

// Resets the peak resident size that PeakKiB reports.
void ResetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) file.write("5");
}

long PeakKiB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// One download with the program's downloader in this process.
Sample Downloader(const QUrl &url, const QString &target)
{
    Sample sample;
    QtDownloader::QtDownloader downloader;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer clock;
    clock.start();
    const HRESULT hr = downloader.Download(url, target, nullptr);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    getrusage(RUSAGE_SELF, &after);
    Cost(before, after, &sample);
    sample.seconds = FAILED(hr) ? -1 : seconds;
    return sample;
}

// Runs a child process to its end; its standard output, and its cost from the children's usage.
bool RunChild(const QString &program, const QStringList &arguments, QByteArray *output, Sample *sample)
{
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    QProcess process;
    process.start(program, arguments);
    const bool done =
        process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    getrusage(RUSAGE_CHILDREN, &after);
    Cost(before, after, sample);
    *output = process.readAllStandardOutput();
    return done;
}

// One download with the downloader in a fresh process of this program (`--fetch`).
Sample FreshDownloader(const QUrl &url, const QString &target)
{
    Sample sample;
    QByteArray output;
    if (!RunChild(QCoreApplication::applicationFilePath(), {QStringLiteral("--fetch"), url.toString(), target}, &output,
                  &sample))
        return sample;
    bool ok = false;
    const double seconds = QString::fromLatin1(output).trimmed().toDouble(&ok);
    sample.seconds = ok && seconds > 0 ? seconds : -1;
    return sample;
}

// One download with curl; its own transfer time (-w %{time_total}).
Sample Curl(const QString &curl, const QUrl &url, const QString &target)
{
    Sample sample;
    QByteArray output;
    if (!RunChild(curl,
                  {QStringLiteral("-s"), QStringLiteral("-o"), target, QStringLiteral("-w"),
                   QStringLiteral("%{time_total}"), url.toString()},
                  &output, &sample))
        return sample;
    bool ok = false;
    const double seconds = QString::fromLatin1(output).trimmed().toDouble(&ok);
    sample.seconds = ok && seconds > 0 ? seconds : -1;
    return sample;
}

void PrintSummary(const char *name, const std::vector<Sample> &samples)
{
    std::vector<double> rates, user, system, faults;
    for (const Sample &s : samples) {
        rates.push_back(MiBps(s.seconds));
        user.push_back(s.userMs);
        system.push_back(s.systemMs);
        faults.push_back(static_cast<double>(s.minorFaults));
    }
    std::printf("  %-22s %8.0f   %4.0f-%-4.0f   %9.0f %9.0f %10.0f\n", name, Median(rates),
                *std::min_element(rates.begin(), rates.end()), *std::max_element(rates.begin(), rates.end()),
                Median(user), Median(system), Median(faults));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (NginxServer::Binary().isEmpty()) {
        std::fprintf(stderr, "nginx is not installed\n");
        return 1;
    }
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::fprintf(stderr, "curl is not installed\n");
        return 1;
    }
    // --fetch URL FILE: one download in this fresh process; prints its seconds (0 on failure).
    if (argc == 4 && std::strcmp(argv[1], "--fetch") == 0) {
        const Sample sample = Downloader(QUrl(QString::fromLocal8Bit(argv[2])), QString::fromLocal8Bit(argv[3]));
        std::printf("%.6f\n", sample.seconds > 0 ? sample.seconds : 0.0);
        return sample.seconds > 0 ? 0 : 1;
    }
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString root = work.filePath(QStringLiteral("www"));
    QDir().mkpath(root);
    QDir().mkpath(work.filePath(QStringLiteral("nginx")));
    const QString source = root + QStringLiteral("/big.bin");
    if (!MakeSource(source)) {
        std::fprintf(stderr, "cannot make the source file\n");
        return 1;
    }
    NginxServer nginx;
    QString error;
    if (!nginx.Start(root, work.filePath(QStringLiteral("nginx")), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QUrl url = nginx.url(QStringLiteral("/big.bin"));
    const QString ours = work.filePath(QStringLiteral("downloader.bin"));
    const QString theirs = work.filePath(QStringLiteral("curl.bin"));

    // --profile N: N downloads with the downloader alone, no curl and no hashing, for a profiler.
    if (argc == 3 && std::strcmp(argv[1], "--profile") == 0) {
        std::printf("source ready\n");
        std::fflush(stdout);
        for (int i = 0; i < std::atoi(argv[2]); ++i) {
            ::sync();
            ResetPeak();
            const Sample sample = Downloader(url, ours);
            std::printf("%.0f MiB/s  user %.0f ms  system %.0f ms  minor faults %ld  peak %ld KiB\n",
                        sample.seconds > 0 ? MiBps(sample.seconds) : 0.0, sample.userMs, sample.systemMs,
                        sample.minorFaults, PeakKiB());
            QFile::remove(ours);
            QFile::remove(ours + QStringLiteral(".st"));
        }
        nginx.Stop();
        return 0;
    }

    const QByteArray sourceHash = Md5(source);
    enum Side { InProcess, FreshProcess, CurlTool };
    const char *const sideNames[] = {"in-process", "fresh", "curl"};
    std::vector<Sample> samples[3];
    std::vector<long> peaks;
    bool sameWork = true;
    std::printf("1 GiB over 127.0.0.1 into a file (source MD5 %s)\n", sourceHash.constData());
    std::printf("MiB/s; user and system ms, minor faults per download; peak KiB of the in-process one\n");
    std::printf("round  order                       in-process                     fresh process"
                "                  curl                           load\n");
    for (int round = 1; round <= kRounds; ++round) {
        Sample got[3];
        long peak = 0;
        std::string order;
        for (int step = 0; step < 3; ++step) {
            const int side = (round - 1 + step) % 3;
            order += std::string(step ? "," : "") + sideNames[side];
            const QString target = side == CurlTool ? theirs : ours;
            ::sync(); // the previous download's dirty pages are written out before this one starts
            if (side == InProcess) {
                ResetPeak();
                got[side] = Downloader(url, target);
                peak = PeakKiB();
            } else if (side == FreshProcess) {
                got[side] = FreshDownloader(url, target);
            } else {
                got[side] = Curl(curl, url, target);
            }
            if (Md5(target) != sourceHash) got[side].seconds = -1;
            QFile::remove(target);
            QFile::remove(target + QStringLiteral(".st"));
        }
        if (got[0].seconds < 0 || got[1].seconds < 0 || got[2].seconds < 0) {
            sameWork = false;
            std::printf("%5d  a download failed or its content differs from the source (%s %s, %s %s, %s %s)\n", round,
                        sideNames[0], got[0].seconds < 0 ? "bad" : "ok", sideNames[1],
                        got[1].seconds < 0 ? "bad" : "ok", sideNames[2], got[2].seconds < 0 ? "bad" : "ok");
            continue;
        }
        std::printf("%5d  %-26s", round, order.c_str());
        for (int side = 0; side < 3; ++side) {
            samples[side].push_back(got[side]);
            std::printf("  %5.0f (%4.0f/%4.0f/%6ld%s", MiBps(got[side].seconds), got[side].userMs, got[side].systemMs,
                        got[side].minorFaults, side == InProcess ? "" : ")");
            if (side == InProcess) std::printf(", %6ld KiB)", peak);
        }
        std::printf("   %s\n", LoadAverage().c_str());
        std::fflush(stdout);
        peaks.push_back(peak);
    }
    nginx.Stop();
    if (!sameWork || samples[0].empty()) {
        std::printf("not every download delivered the source's bytes: no ratio\n");
        return 1;
    }
    std::printf("\nall %zu downloads had the source's size and MD5\n", 3 * samples[0].size());
    std::printf("  medians                   MiB/s   range        user ms    sys ms  minor flt\n");
    PrintSummary("downloader in-process", samples[InProcess]);
    PrintSummary("downloader fresh", samples[FreshProcess]);
    PrintSummary("curl time_total", samples[CurlTool]);
    std::printf("  in-process: first round %.0f MiB/s, peak memory %ld-%ld KiB\n", MiBps(samples[InProcess][0].seconds),
                *std::min_element(peaks.begin(), peaks.end()), *std::max_element(peaks.begin(), peaks.end()));
    for (const Side side : {InProcess, FreshProcess}) {
        std::vector<double> mine, peer, pairs;
        for (size_t i = 0; i < samples[side].size(); ++i) {
            mine.push_back(MiBps(samples[side][i].seconds));
            peer.push_back(MiBps(samples[CurlTool][i].seconds));
            pairs.push_back(mine.back() / peer.back());
        }
        std::printf("  %s / curl: ratio of medians %.2f, median of the per-round ratios %.2f (range %.2f-%.2f);"
                    " target >= 0.95\n",
                    side == InProcess ? "in-process" : "fresh process", Median(mine) / Median(peer), Median(pairs),
                    *std::min_element(pairs.begin(), pairs.end()), *std::max_element(pairs.begin(), pairs.end()));
    }
    return 0;
}
