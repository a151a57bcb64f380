// Proxies from the environment, read as curl reads them, and which proxy a download takes: the stored
// or command-line one first, then the environment's, host by host.
#include "net/ScriptedHttpServer.h"

#include "common/TestEnv.h"
#include "net/IDownloadObserver.h"
#include "net/ProxyHandler.h"
#include "net/QtDownloader.h"

#include <gtest/gtest.h>

#include <QNetworkProxy>

#include <cstdlib>
#include <map>
#include <string>

namespace
{

const char *const kVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                  "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Sets the proxy variables of one case (all others unset) and puts the old values back.
class ProxyEnvironment
{
  public:
    explicit ProxyEnvironment(const std::map<std::string, std::string> &values)
    {
        for (const char *name : kVariables) {
            if (const char *old = std::getenv(name)) m_saved[name] = old;
            unsetenv(name);
        }
        for (const auto &[name, value] : values)
            setenv(name.c_str(), value.c_str(), 1);
    }
    ~ProxyEnvironment()
    {
        for (const char *name : kVariables)
            unsetenv(name);
        for (const auto &[name, value] : m_saved)
            setenv(name.c_str(), value.c_str(), 1);
    }

  private:
    std::map<std::string, std::string> m_saved;
};

std::string Describe(const QNetworkProxy &proxy)
{
    switch (proxy.type()) {
    case QNetworkProxy::NoProxy:
        return "direct";
    case QNetworkProxy::HttpProxy:
        break;
    case QNetworkProxy::Socks5Proxy:
        return "socks5 " + proxy.hostName().toStdString() + ":" + std::to_string(proxy.port());
    default:
        return "other";
    }
    std::string text = "http " + proxy.hostName().toStdString() + ":" + std::to_string(proxy.port());
    if (!proxy.user().isEmpty()) text += " as " + proxy.user().toStdString() + "/" + proxy.password().toStdString();
    return text;
}

TEST(EnvironmentProxyTest, ReadAsCurlReadsThem)
{
    const struct {
        std::map<std::string, std::string> env;
        const char *url;
        std::string expected;
    } cases[] = {
        {{}, "http://gallery.example/a.zip", "direct"},
        {{{"http_proxy", "cache.local:3128"}}, "http://gallery.example/a.zip", "http cache.local:3128"},
        {{{"http_proxy", "http://cache.local"}}, "http://gallery.example/a.zip", "http cache.local:1080"},
        // Upper-case HTTP_PROXY is never read; https has its own variable in either case.
        {{{"HTTP_PROXY", "cache.local:3128"}}, "http://gallery.example/a.zip", "direct"},
        {{{"http_proxy", "cache.local:3128"}}, "https://gallery.example/a.zip", "direct"},
        {{{"HTTPS_PROXY", "secure.local:8443"}}, "https://gallery.example/a.zip", "http secure.local:8443"},
        {{{"https_proxy", "a.local:1"}, {"HTTPS_PROXY", "b.local:2"}}, "https://g.example/", "http a.local:1"},
        {{{"ALL_PROXY", "all.local:9"}}, "https://gallery.example/a.zip", "http all.local:9"},
        {{{"all_proxy", "socks5h://sock.local:1081"}}, "http://gallery.example/", "socks5 sock.local:1081"},
        {{{"http_proxy", "http://al%40ice:p%3Ass@cache.local:3128"}},
         "http://g.example/",
         "http cache.local:3128 as al@ice/p:ss"},
        // Schemes the network stack cannot speak name no proxy.
        {{{"http_proxy", "socks4://sock.local:1080"}}, "http://gallery.example/", "direct"},
        {{{"http_proxy", "cache.local:3128"}}, "ftp://gallery.example/", "direct"},
        // no_proxy: every host, a domain with the hosts below it, addresses and ranges.
        {{{"http_proxy", "c.local:1"}, {"no_proxy", "*"}}, "http://gallery.example/", "direct"},
        {{{"http_proxy", "c.local:1"}, {"no_proxy", "example.org, .gallery.example"}},
         "http://gallery.example/",
         "direct"},
        {{{"http_proxy", "c.local:1"}, {"no_proxy", "gallery.example"}}, "http://eu.Gallery.Example/", "direct"},
        {{{"http_proxy", "c.local:1"}, {"no_proxy", "gallery.example"}},
         "http://evilgallery.example/",
         "http c.local:1"},
        {{{"http_proxy", "c.local:1"}, {"NO_PROXY", "10.0.0.0/8 127.0.0.1"}}, "http://10.1.2.3/", "direct"},
        {{{"http_proxy", "c.local:1"}, {"no_proxy", "10.0.0.0/8"}}, "http://11.1.2.3/", "http c.local:1"},
        {{{"http_proxy", "c.local:1"}, {"no_proxy", "[::1]"}}, "http://[::1]:8080/", "direct"},
    };
    for (const auto &c : cases) {
        ProxyEnvironment env(c.env);
        std::string name = c.url;
        for (const auto &[key, value] : c.env)
            name += " " + key + "=" + value;
        EXPECT_EQ(Describe(EnvironmentProxy(QUrl(QString::fromLatin1(c.url)))), c.expected) << name;
    }
}

TEST(EnvironmentProxyTest, ConfiguredProxyTakesTheWholeOverrideText)
{
    EXPECT_EQ(Describe(ConfiguredProxy(L"", 3128, L"", L"")), "direct");
    EXPECT_EQ(Describe(ConfiguredProxy(L"cache.local", 3128, L"", L"")), "http cache.local:3128");
    EXPECT_EQ(Describe(ConfiguredProxy(L"cache.local", 0, L"u", L"p")), "http cache.local:8080 as u/p");
    EXPECT_EQ(Describe(ConfiguredProxy(L"cache.local:9000", 3128, L"", L"")), "http cache.local:9000");
}

class ProxySettings : public IProxyObserver
{
  public:
    void QuerySettings(CAtlString &outHost, int &outPort, CAtlString &, CAtlString &) override
    {
        outHost = host;
        outPort = port;
    }
    bool AuthorizationRequred(const CAtlString &, int, CAtlString &, CAtlString &) override { return false; }
    void AuthorizationCanceled() override {}
    void DataReadProgress(int, int) override {}
    CAtlString host;
    int port = 0;
};

class Observer : public IDownloadObserver
{
  public:
    void OnProgress(int, int, int, const CAtlString &) override {}
    bool IsCancelled() override { return false; }
    IProxyObserver *ProxyObserver() override { return &settings; }
    ProxySettings settings;
};

HttpResponse Package(const HttpRequest &)
{
    return HttpResponse::Make(200, "package bytes");
}

HRESULT Download(const QString &url, const std::string &file, Observer &observer)
{
    QtDownloader::QtDownloader downloader;
    downloader.Engine().SetTimeout(5000);
    return downloader.Download(QUrl(url), QString::fromStdString(file), &observer);
}

// Real downloads against two small proxies on 127.0.0.1 (scripted servers that answer proxy requests).
TEST(EnvironmentProxyTest, DownloadsTakeTheStoredProxyElseTheEnvironmentsHostByHost)
{
    ScriptedHttpServer environment(Package), stored(Package);
    TestEnv::TempDir dir;
    Observer observer;
    const std::string proxy = "127.0.0.1:" + std::to_string(environment.port());

    {
        ProxyEnvironment env({{"http_proxy", proxy}, {"https_proxy", proxy}, {"no_proxy", "direct.invalid"}});
        EXPECT_EQ(Download("http://gallery.invalid/pack.zip", dir.file("a"), observer), S_OK);
        ASSERT_EQ(environment.requests().size(), 1);
        EXPECT_EQ(environment.requests().last().target, "http://gallery.invalid/pack.zip");
        EXPECT_EQ(TestEnv::ReadFile(dir.file("a")), "package bytes");

        // https goes through the proxy as a tunnel (this proxy refuses it, so the download fails).
        environment.setHandler([](const HttpRequest &) { return HttpResponse::Make(403, "no tunnels"); });
        EXPECT_EQ(Download("https://gallery.invalid/pack.zip", dir.file("b"), observer), E_FAIL);
        ASSERT_EQ(environment.requests().size(), 2);
        EXPECT_EQ(environment.requests().last().method, "CONNECT");
        EXPECT_EQ(environment.requests().last().target, "gallery.invalid:443");
        environment.setHandler(Package);

        // A host in no_proxy goes direct: the proxy hears nothing.
        EXPECT_EQ(Download("http://direct.invalid/pack.zip", dir.file("c"), observer), E_FAIL);
        EXPECT_EQ(environment.requests().size(), 2);

        // The stored proxy wins over the environment.
        observer.settings.host = L"127.0.0.1";
        observer.settings.port = stored.port();
        EXPECT_EQ(Download("http://gallery.invalid/pack.zip", dir.file("d"), observer), S_OK);
        EXPECT_EQ(stored.requests().size(), 1);
        EXPECT_EQ(environment.requests().size(), 2);
    }
}

} // namespace
