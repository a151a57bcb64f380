// The online entries of the library with a fake download hook (a table of addresses and bodies): the
// pseudo-records of the facade, failures that show the error page and keep what was there, the
// urlresources defaults, favicons and the web-site settings.
#include "../FacadeTestSupport.h"

#include "gallery/facade/GalleryHooks.h"
#include "gallery/online/GalleryOnlineMarketplace.h"
#include "gallery/online/GalleryOnlineResources.h"
#include "gallery/online/GalleryWebSite.h"
#include "gallery/online/GalleryWebSiteCollection.h"
#include "gallery/online/OnlineHosts.h"
#include "gallery/online/UrlResources.h"
#include "gallery/records/GalleryExtensionInfo.h"

#include <map>

namespace
{

class FakeServer
{
  public:
    FakeServer()
    {
        CGalleryHooks::SetDownloadHook([this](const CAtlString &url, const CAtlString &target, bool &) {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_requests.push_back(url);
            const auto found = m_files.find(url);
            if (found == m_files.end()) return E_FAIL;
            return TestEnv::WriteFile(Text::ToUtf8(target), found->second) ? S_OK : E_FAIL;
        });
    }
    ~FakeServer() { CGalleryHooks::SetDownloadHook(nullptr); }
    void Serve(const CAtlString &url, const std::string &body)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_files[url] = body;
    }
    void Remove(const CAtlString &url)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_files.erase(url);
    }
    std::vector<CAtlString> Requests()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests;
    }

  private:
    std::mutex m_mutex;
    std::map<CAtlString, std::string> m_files;
    std::vector<CAtlString> m_requests;
};

class OnlinePortalTest : public FacadeTest::LibraryFixture
{
  protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        CUrlResources::instance().reset();
    }
    void TearDown() override
    {
        CUrlResources::instance().reset();
        LibraryFixture::TearDown();
    }
    FakeServer server;
};

const char kPage[] = "<h1><!-- INSERT_SUBTITLE_HERE --></h1><!-- INSERT_MYRESOURCES_HERE -->";
const char kFeed[] = "<rss version=\"2.0\"><channel><ttl>5</ttl><item><title>A</title><link>http://a.test/</link>"
                     "</item></channel></rss>";

} // namespace

TEST_F(OnlinePortalTest, TheLibraryHoldsBothEntriesAndFetchesNothingAtStart)
{
    ASSERT_EQ(CGallery::Initialize(false), S_OK);
    CGalleryObject *resources = CGallery::GetOnlineResources();
    CGalleryObject *marketplace = CGallery::GetOnlineMarketplace();
    ASSERT_TRUE(resources && marketplace);
    EXPECT_EQ(resources->GetObjectType(), eGalleryObjectTypeOnlineResources);
    EXPECT_EQ(marketplace->GetObjectType(), eGalleryObjectTypeOnlineMarketplace);
    EXPECT_STREQ(resources->GetTitle(), L"Online Resources");
    EXPECT_STREQ(marketplace->GetTitle(), L"Marketplace");
    EXPECT_EQ(CGalleryOnlinePortal::FromObject(resources)->AsObject(), resources);
    EXPECT_EQ(CGalleryOnlinePortal::FromObject(CGallery::GetMyContentManifest()->AsObject()), nullptr);
    EXPECT_TRUE(server.Requests().empty());
    CGallery::Uninitialize();
    EXPECT_EQ(CGallery::GetOnlineResources(), nullptr);
}

TEST_F(OnlinePortalTest, AFailedDownloadShowsTheErrorPageAndKeepsThePreviousPage)
{
    ASSERT_EQ(CGallery::Initialize(false), S_OK);
    auto *portal =
        static_cast<CGalleryOnlineResources *>(CGalleryOnlinePortal::FromObject(CGallery::GetOnlineResources()));
    FacadeTest::RecordingObserver observer;
    CGallery::RegisterObserver(&observer);

    const CAtlString pageUrl = CGallery::GetKeldaOnlineResourcesURL();
    server.Serve(pageUrl, kPage);
    server.Serve(CGalleryOnlineResources::FeedUrlOfPage(pageUrl), kFeed);
    ASSERT_EQ(portal->Start(false), S_OK);
    portal->Join();
    ASSERT_EQ(portal->GetResult(), S_OK);
    const std::string pagePath = Text::ToUtf8(CGalleryOnlineResources::GetPagePath());
    const std::string good = TestEnv::ReadFile(pagePath);
    EXPECT_NE(good.find("<li><a href=\"http://a.test/\" target=\"_blank\">A</a></li>"), std::string::npos);
    EXPECT_EQ(portal->GetUrl(), CGallery::EncodeFileURI(CGalleryOnlineResources::GetPagePath().c_str()));
    EXPECT_EQ(portal->GetRefreshInterval(), 300);

    server.Remove(CGalleryOnlineResources::FeedUrlOfPage(pageUrl));
    EXPECT_EQ(portal->Initialize(), E_ABORT);
    EXPECT_EQ(portal->GetUrl(), CGalleryOnlinePortal::ErrorUrl());
    EXPECT_TRUE(TestEnv::Exists(Text::ToUtf8(CGalleryOnlinePortal::ErrorPagePath())));
    EXPECT_EQ(TestEnv::ReadFile(pagePath), good);
    EXPECT_EQ(portal->GetRefreshInterval(), 300);
    EXPECT_EQ(observer.Types(),
              (std::vector<uint32_t>{eGalleryNotificationOnlineResources, eGalleryNotificationOnlineResources}));
    CGallery::UnregisterObserver(&observer);
}

TEST_F(OnlinePortalTest, UrlResourcesKeepTheDefaultsWhenTheDocumentCannotBeHad)
{
    CUrlResources &urls = CUrlResources::instance();
    const CAtlString corporate = urls.getTeamExtensionsUrlCorporate();
    EXPECT_EQ(corporate, OnlineHosts::DefaultBase(OnlineHosts::eRole::WebServices) +
                             L"/NOSSL/products/onlineresources/vellum/corporate/index.htm");
    EXPECT_EQ(urls.getUrlResourcesUrl(), L"http://marketplace.keldalabs.invalid/onlinemarketplace.xml");
    EXPECT_EQ(urls.loadUrls(false), E_ABORT);
    EXPECT_FALSE(urls.isLoaded());

    // The override names the document; a wrong version is refused and changes nothing.
    ASSERT_EQ(WritePreferenceString(PreferenceScopeUser, CGallery::PreferencesPath,
                                    CUrlResources::MarketplaceOverridePreference, L"http://o.test/u.xml"),
              0);
    server.Serve(L"http://o.test/u.xml", "<urlresources version=\"9\"><onlinemarketplace>http://m.test/"
                                         "</onlinemarketplace></urlresources>");
    EXPECT_EQ(urls.loadUrls(false), E_INVALIDARG);
    EXPECT_EQ(server.Requests().back(), L"http://o.test/u.xml");
    EXPECT_EQ(urls.getTeamExtensionsUrlCorporate(), corporate);
    server.Serve(L"http://o.test/u.xml", "<urlresources version=\"0.1\"><onlinemarketplace>http://m.test/"
                                         "</onlinemarketplace></urlresources>");
    EXPECT_EQ(urls.loadUrls(false), S_OK);
    EXPECT_EQ(urls.loadUrls(false), S_FALSE);
    EXPECT_EQ(urls.getOnlineMarketplaceUrl(), L"http://m.test/");
    EXPECT_EQ(GetPreferenceString(PreferenceScopeUser, CAtlString(CGallery::PreferencesPath) + L"\\OnlineMarketplace",
                                  L"Url"),
              L"http://m.test/");

    // The marketplace entry shows that address; switched off it shows the error page.
    CGalleryOnlineMarketplace marketplace;
    EXPECT_EQ(marketplace.Start(true), S_OK);
    EXPECT_EQ(marketplace.GetUrl(), L"http://m.test/");
    ASSERT_EQ(WritePreferenceInt(PreferenceScopeUser, CAtlString(CGallery::PreferencesPath) + L"\\OnlineMarketplace",
                                 L"Enabled", 0),
              0);
    EXPECT_FALSE(marketplace.IsEnabled());
    EXPECT_EQ(marketplace.Start(true), E_ABORT);
    EXPECT_EQ(marketplace.GetUrl(), CGalleryOnlinePortal::ErrorUrl());
}

TEST_F(OnlinePortalTest, SearchTextLanguageAndVersionArePercentEncoded)
{
    CGallery::SetCurrentLanguage(L"fr&x", false);
    const CAtlString url = CUrlResources::instance().getKDEXSearchUrl(L"cats & dogs#1");
    EXPECT_EQ(url, L"http://exchange.keldalabs.invalid/search.html?q=cats%20%26%20dogs%231&lang=fr%26x");
    CGallery::SetCurrentLanguage(L"en", false);
}

TEST_F(OnlinePortalTest, PersonalTeamContentSelectsTheCorporatePages)
{
    EXPECT_FALSE(CUrlResources::UseCorporatePages());
    EXPECT_EQ(CGallery::GetKeldaOnlineResourcesURL(), CUrlResources::instance().getTeamExtensionsUrlEducation());
    CGalleryExtensionInfo personal(CGalleryExtensionInfo::PersonalTeamContentExtensionType, L"P1");
    personal.imsManifestXml = Text::FromUtf8(TestEnv::Home() + "/p/imsmanifest.xml");
    ASSERT_EQ(personal.SetPreferences(), S_OK);
    EXPECT_TRUE(CUrlResources::UseCorporatePages());
    EXPECT_EQ(CGallery::GetKeldaOnlineResourcesURL(), CUrlResources::instance().getTeamExtensionsUrlCorporate());
    EXPECT_EQ(CUrlResources::instance().getOnlineResourcesTitle(),
              CUrlResources::instance().getTeamExtensionsTitleCorporate());
}

TEST_F(OnlinePortalTest, FaviconsAreFetchedForHttpSitesOnly)
{
    const struct {
        const wchar_t *site;
        const wchar_t *icon;
    } cases[] = {
        {L"http://a.test/x/y?z", L"http://a.test/favicon.ico"},
        {L"HTTP://u:secret@b.test:8080/p", L"http://b.test:8080/favicon.ico"},
        {L"https://c.test/", L""},
        {L"ftp://d.test/", L""},
        {L"javascript:alert(1)", L""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CGalleryWebSite::FaviconUrl(c.site), c.icon) << c.site;

    server.Serve(L"http://a.test/favicon.ico", "ICON");
    CGalleryWebSite plain(L"S1", L"A", L"http://a.test/x", PreferenceScopeUser);
    CGalleryWebSite secure(L"S2", L"C", L"https://c.test/", PreferenceScopeUser);
    EXPECT_EQ(secure.DownloadFavicon(), S_FALSE);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(plain.HasFavicon());
    EXPECT_EQ(plain.DownloadFavicon(), S_OK);
    EXPECT_TRUE(plain.HasFavicon());
    EXPECT_EQ(TestEnv::ReadFile(Text::ToUtf8(plain.GetFavicon())), "ICON");
    EXPECT_TRUE(Text::EndsWith(plain.GetFavicon(), L"/S1_favicon.ico"));
    CGalleryWebSite missing(L"S3", L"M", L"http://gone.test/", PreferenceScopeUser);
    EXPECT_EQ(missing.DownloadFavicon(), E_ABORT);
    EXPECT_FALSE(missing.HasFavicon());
}

TEST_F(OnlinePortalTest, WebSitesAreStoredAndCollectedAtInitialisation)
{
    CGalleryWebSite first(L"", L"First", L"http://one.test/", PreferenceScopeUser);
    ASSERT_EQ(first.SaveSettings(true), S_OK);
    EXPECT_FALSE(first.GetIdentifier().empty());
    CGalleryWebSite second(L"W2", L"Second", L"http://two.test/", PreferenceScopeMachine);
    second.SetMetadataXml(L"/m/metadata.xml");
    ASSERT_EQ(second.SaveSettings(false), S_OK);
    CGalleryWebSite bad(L"a\\b", L"Bad", L"http://x.test/", PreferenceScopeUser);
    EXPECT_EQ(bad.SaveSettings(false), E_INVALIDARG);

    ASSERT_EQ(CGallery::Initialize(false), S_OK);
    std::map<CAtlString, CGalleryWebSite> sites;
    for (const CGalleryWebSite &site : CGalleryWebSiteCollection::instance())
        sites[site.GetIdentifier()] = site;
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[first.GetIdentifier()].GetTitle(), L"First");
    EXPECT_EQ(sites[L"W2"].GetUrl(), L"http://two.test/");
    EXPECT_EQ(sites[L"W2"].GetMetadataXml(), L"/m/metadata.xml");

    CGalleryWebSite reread;
    EXPECT_EQ(reread.LoadSettings(PreferenceScopeMachine, L"W2"), S_OK);
    EXPECT_EQ(reread.DeleteSettings(), S_OK);
    EXPECT_EQ(reread.LoadSettings(PreferenceScopeMachine, L"W2"), S_FALSE);
    CGallery::Uninitialize();
    EXPECT_EQ(CGalleryWebSiteCollection::instance().size(), 0u);
}

TEST_F(OnlinePortalTest, HostsComeFromThePreferencesAndTheTestBaseWinsOverThem)
{
    using OnlineHosts::eRole;
    CGallery::SetCurrentLanguage(L"en", false);
    EXPECT_EQ(OnlineHosts::Base(eRole::Exchange), OnlineHosts::DefaultBase(eRole::Exchange));
    ASSERT_EQ(WritePreferenceString(PreferenceScopeUser, CAtlString(CGallery::PreferencesPath) + L"\\OnlineHosts",
                                    L"Exchange", L"http://ex.test:81//"),
              0);
    EXPECT_EQ(OnlineHosts::Base(eRole::Exchange), L"http://ex.test:81");
    EXPECT_EQ(OnlineHosts::Base(eRole::Marketplace), OnlineHosts::DefaultBase(eRole::Marketplace));
    EXPECT_EQ(CUrlResources::instance().getKDEXSearchUrl(L"x"), L"http://ex.test:81/search.html?q=x&lang=en");
    setenv("TROVE_ONLINE_BASE", "http://127.0.0.1:9/", 1);
    EXPECT_EQ(OnlineHosts::Base(eRole::Exchange), L"http://127.0.0.1:9");
    EXPECT_EQ(CUrlResources::instance().getUrlResourcesUrl(), L"http://127.0.0.1:9/onlinemarketplace.xml");
    unsetenv("TROVE_ONLINE_BASE");
}
