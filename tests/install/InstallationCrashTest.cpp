// Interrupted runs lose nothing: a child process runs the engine on a copy of a prepared destination
// and dies (without any clean-up, like a kill) right after the N-th step that changes a file, or is
// killed with SIGKILL at some moment of the run; the same run started again afterwards must leave the
// destination equal to that of an uninterrupted run.
#include "EngineFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>

using namespace EngineTest;

namespace
{

const std::map<CAtlString, eGalleryInstallationAction> kActions = {
    {L"cat-tools", eGalleryInstallationActionUpdate},
    {L"cat-space", eGalleryInstallationActionInstall},
    {L"cat-atlas", eGalleryInstallationActionRemove},
};

// Opens the destination on the source and runs the actions above; the result of Run.
HRESULT RunScenario(const std::string &destination, const std::string &source)
{
    CGalleryInstallation *raw = nullptr;
    if (FAILED(CGalleryInstallation::CreateInstance(&raw))) return E_FAIL;
    InstallationPtr installation(raw);
    HRESULT hr = installation->Open(CKeldaDirectoryPath::FromUtf8(destination), Text::FromUtf8(source), true);
    if (FAILED(hr)) return hr;
    for (const auto &[identifier, action] : kActions)
        if (CGalleryInstallationItem *item = installation->GetByIdentifier(identifier.c_str())) item->SetAction(action);
    return installation->Run();
}

// What must survive: records, the manifest's records, every other file of the destination.
struct State {
    std::vector<std::string> records;
    std::vector<std::string> manifest;
    Snapshot files; // without the manifest and its gzip copy (compared through their records)
    bool operator==(const State &other) const
    {
        return records == other.records && manifest == other.manifest && files == other.files;
    }
};

State StateOf(const std::string &destination)
{
    State state{DescribeRecords(destination), DescribeManifest(destination + "/imsmanifest.xml"),
                TakeSnapshot(destination)};
    state.files.erase("imsmanifest.xml");
    state.files.erase("imsmanifest.xml.gz");
    state.files.erase("Uninstall/gallery_categories.xml");
    // A kill in the middle of a write or a copy leaves the writer's or the copier's hidden temporary
    // file beside the target (never read: the target itself is whole, old or new).
    const auto hiddenTemporary = [](const std::string &name) {
        for (const char *prefix : {".~trove-save.", ".~trove-copy."})
            if (name.find(std::string("/") + prefix) != std::string::npos || name.rfind(prefix, 0) == 0) return true;
        return false;
    };
    for (auto it = state.files.begin(); it != state.files.end();)
        it = hiddenTemporary(it->first) ? state.files.erase(it) : std::next(it);
    return state;
}

void CopyTree(const std::string &from, const std::string &to)
{
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

class InstallationCrashTest : public Fixture
{
  protected:
    void StartChild(QProcess &child, int crashAt, const std::string &destination)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TROVE_TEST_CRASH_AT"), QString::number(crashAt));
        environment.insert(QStringLiteral("TROVE_TEST_DESTINATION"), QString::fromStdString(destination));
        environment.insert(QStringLiteral("TROVE_TEST_SOURCE"), QString::fromStdString(SourcePath()));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=InstallationCrashChild.DISABLED_RunAndDie")});
    }

    // Whatever the kill left, running again gives the result of the uninterrupted run.
    void ExpectRecovers(const std::string &destination, const State &expected)
    {
        EXPECT_TRUE(SUCCEEDED(RunScenario(destination, SourcePath())));
        const State state = StateOf(destination);
        EXPECT_EQ(state.records, expected.records);
        EXPECT_EQ(state.manifest, expected.manifest);
        EXPECT_EQ(Names(state.files), Names(expected.files));
        EXPECT_TRUE(state == expected);
        EXPECT_EQ(Gunzip(destination + "/imsmanifest.xml.gz"), TestEnv::ReadFile(destination + "/imsmanifest.xml"));
    }

    double m_referenceMs = 0;
};

// The child's part: runs the scenario and dies after step TROVE_TEST_CRASH_AT (0: runs to the end,
// for a kill from outside; "running" on the output stream says that the run starts).
TEST(InstallationCrashChild, DISABLED_RunAndDie)
{
    const char *at = std::getenv("TROVE_TEST_CRASH_AT");
    ASSERT_NE(at, nullptr);
    const int crashAt = std::atoi(at);
    std::fputs("running\n", stdout);
    std::fflush(stdout);
    int steps = 0;
    CGalleryInstallationItem::SetTargetLanguageList({L"fr"});
    CGalleryInstallation::SetStepHook([&](const char *) {
        if (++steps == crashAt) std::_Exit(86);
    });
    RunScenario(std::getenv("TROVE_TEST_DESTINATION"), std::getenv("TROVE_TEST_SOURCE"));
    CGalleryInstallation::SetStepHook(nullptr);
}

TEST_F(InstallationCrashTest, EveryStepRecoversOnTheNextRun)
{
    // Prepared: tools 8 and atlas installed; the source then offers tools 9 and space with its pack.
    Publish(SmallSource(SourceVersions{L"1", L"1", L"8", L"1", L"1"}));
    ASSERT_EQ(OpenAndRun({{L"cat-tools", eGalleryInstallationActionInstall},
                          {L"cat-atlas", eGalleryInstallationActionInstall}}),
              S_OK);
    Publish(SmallSource());
    const std::string pristine = Root() + "/pristine";
    CopyTree(DestinationPath(), pristine);

    // The uninterrupted run, counting its steps.
    const std::string reference = Root() + "/reference";
    CopyTree(pristine, reference);
    int steps = 0;
    CGalleryInstallation::SetStepHook([&](const char *) { ++steps; });
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(RunScenario(reference, SourcePath()), S_OK);
    m_referenceMs = static_cast<double>(timer.elapsed());
    CGalleryInstallation::SetStepHook(nullptr);
    const State expected = StateOf(reference);
    ASSERT_EQ(expected.records,
              (std::vector<std::string>{"http://test.invalid/space 1 en:1 fr:1", "http://test.invalid/tools 9"}));
    ASSERT_GE(steps, 8);
    RecordProperty("steps", steps);

    for (int crashAt = 1; crashAt <= steps; ++crashAt) {
        SCOPED_TRACE("killed after step " + std::to_string(crashAt));
        const std::string destination = Root() + "/crash" + std::to_string(crashAt);
        CopyTree(pristine, destination);
        QProcess child;
        StartChild(child, crashAt, destination);
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitCode(), 86) << child.readAll().toStdString();
        ExpectRecovers(destination, expected);
    }

    // Killed from outside at moments spread over the run, also inside the library's own steps.
    const int runMs = static_cast<int>(m_referenceMs) + 1;
    for (int i = 0; i < 12; ++i) {
        const int delayMs = runMs * i / 10;
        SCOPED_TRACE("SIGKILL " + std::to_string(delayMs) + " ms into the run");
        const std::string destination = Root() + "/kill" + std::to_string(i);
        CopyTree(pristine, destination);
        QProcess child;
        StartChild(child, 0, destination);
        ASSERT_TRUE(child.waitForReadyRead(60000));
        QThread::msleep(static_cast<unsigned long>(delayMs));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(60000));
        ExpectRecovers(destination, expected);
    }
}

} // namespace
