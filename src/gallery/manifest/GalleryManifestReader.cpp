// The imsmanifest.xml reader. Element and attribute names are matched as literal qualified names.
//
// Structure rules (each broken rule stops the parse with E_FAIL):
// - `organization` only when no organization, activity or file is open; it needs an identifier.
// - `item` with `identifierref` is a file and needs an open activity and no open file; without it, an
//   activity that needs an open organization and no open file. Every item needs an identifier, and its
//   `metadata` must be closed when the item ends.
// - `lom:title`/`lom:keyword` need current metadata and no open string collection; `metadata` may not
//   end inside one.
// - `resources` may not start inside an organization, and every file must be resolved by a `resource`
//   when `resources` (or the document) ends.
//
// Requirements: this reader makes a requirement only of a `lom:orComposite` whose `lom:type` value is
// "browser", while CGalleryMetadata::Load, which reads the "metadata.xml" inside an item file, also takes
// "x-keldalabs-vellum". A manifest is always written by the gallery writer, which records every
// requirement as LOM's own "browser" type; an item file is also made by the host application, which names
// itself (its program key "x-keldalabs-vellum") as the type. Any other type in a manifest is not one of
// ours and is skipped rather than turned into a requirement that MeetsRequirements would check.
// Likewise `lom:format` is kept here only while a file is open, since only file records carry a format,
// while an item's "metadata.xml" always describes a file and is read for it whole.
#include "gallery/manifest/GalleryManifestReader.h"

#include "gallery/records/GalleryMemory.h"

#include "gallery/records/GalleryActivity.h"
#include "gallery/records/GalleryFile.h"
#include "gallery/records/GalleryKeyedStringCollection.h"
#include "gallery/records/GalleryLanguageStringCollection.h"
#include "gallery/records/GalleryMetadata.h"
#include "gallery/records/GalleryOrganization.h"
#include "support/Limits.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// The elements this reader acts on. Several names share one meaning: the `gallery:` names of older
// manifests and the `keldagallery:` names of later ones.
enum eElement {
    eElementOther,
    eElementItem,
    eElementTitle,
    eElementMetadata,
    eElementOrganization,
    eElementOrganizations,
    eElementResource,
    eElementResources,
    eElementLomString,
    eElementLomTitle,
    eElementLomKeyword,
    eElementLomGeneral,
    eElementLomIdentifier,
    eElementLomEntry,
    eElementLomFormat,
    eElementLomRequirement,
    eElementLomOrComposite,
    eElementLomType,
    eElementLomName,
    eElementLomValue,
    eElementLomMinimumVersion,
    eElementLomMaximumVersion,
    eElementLomVersion,
    eElementSortOverride,
    eElementOriginalId,
    eElementShowInLanguages,
    eElementHideInLanguages,
    eElementCreationDate,
    eElementStringVersions,
};

struct ElementName {
    std::string_view name;
    eElement element;
};

// Qualified names as they stand in the document, the most frequent first (the strings of every LOM
// block, then the records).
constexpr ElementName kElements[] = {
    {"lom:string", eElementLomString},
    {"lom:value", eElementLomValue},
    {"lom:source", eElementOther},
    {"lom:title", eElementLomTitle},
    {"lom:keyword", eElementLomKeyword},
    {"lom:entry", eElementLomEntry},
    {"lom:identifier", eElementLomIdentifier},
    {"lom:general", eElementLomGeneral},
    {"lom:format", eElementLomFormat},
    {"lom:version", eElementLomVersion},
    {"item", eElementItem},
    {"title", eElementTitle},
    {"metadata", eElementMetadata},
    {"resource", eElementResource},
    {"lom:requirement", eElementLomRequirement},
    {"lom:orComposite", eElementLomOrComposite},
    {"lom:type", eElementLomType},
    {"lom:name", eElementLomName},
    {"lom:minimumVersion", eElementLomMinimumVersion},
    {"lom:maximumVersion", eElementLomMaximumVersion},
    {"keldagallery:sortoverride", eElementSortOverride},
    {"gallery:sortkey", eElementSortOverride},
    {"keldagallery:originalid", eElementOriginalId},
    {"keldagallery:showinlanguages", eElementShowInLanguages},
    {"keldagallery:hideinlanguages", eElementHideInLanguages},
    {"keldagallery:creationdatetime", eElementCreationDate},
    {"keldagallery:creationdate", eElementCreationDate},
    {"gallery:creationdate", eElementCreationDate},
    {"keldagallery:stringversions", eElementStringVersions},
    {"organization", eElementOrganization},
    {"organizations", eElementOrganizations},
    {"resources", eElementResources},
};

// Equal bytes, for the short names of this table (cheaper inline than a call).
inline bool SameBytes(const char *a, const char *b, size_t n)
{
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

// The table is searched among the names of the same length only: most elements are matched with one
// comparison, and the many elements this reader ignores (lom:lom, lom:technical, ...) with few.
class ElementIndex
{
  public:
    constexpr ElementIndex()
    {
        // The table's positions ordered by name length (stable), and where each length begins.
        size_t at = 0;
        for (size_t n = 0; n < kLongest; ++n) {
            m_first[n] = static_cast<uint8_t>(at);
            for (size_t i = 0; i < std::size(kElements); ++i)
                if (kElements[i].name.size() == n) m_order[at++] = static_cast<uint8_t>(i);
            m_count[n] = static_cast<uint8_t>(at - m_first[n]);
        }
    }
    eElement Of(std::string_view name) const
    {
        const size_t n = name.size();
        if (n >= kLongest) return eElementOther;
        for (size_t k = m_first[n], last = k + m_count[n]; k < last; ++k) {
            const ElementName &entry = kElements[m_order[k]];
            if (SameBytes(entry.name.data(), name.data(), n)) return entry.element;
        }
        return eElementOther;
    }

  private:
    static constexpr size_t kLongest = 32;
    uint8_t m_order[std::size(kElements)] = {};
    uint8_t m_first[kLongest] = {};
    uint8_t m_count[kLongest] = {};
};
constexpr ElementIndex kElementIndex;

eElement ElementOf(std::string_view name)
{
    return kElementIndex.Of(name);
}

// White space as CGallery::Trim removes it, among the ASCII characters.
inline bool IsAsciiTrimmed(unsigned char c)
{
    return c == ' ' || (c >= 0x08 && c <= 0x0D);
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Whether any byte of w equals b.
inline bool HasByte(uint64_t w, unsigned char b)
{
    const uint64_t x = w ^ (kOnes * b);
    return ((x - kOnes) & ~x & kHighs) != 0;
}

// One well-formed UTF-8 sequence of two to four bytes at p: its length, or 0 for anything else.
inline int Utf8Sequence(const unsigned char *p, const unsigned char *end, uint32_t &cp)
{
    const unsigned char c = p[0];
    const auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && cont(p[1])) {
        cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF && end - p >= 3 && cont(p[1]) && cont(p[2])) {
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F)) return 0; // overlong, surrogate
        cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4 && end - p >= 4 && cont(p[1]) && cont(p[2]) && cont(p[3])) {
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F)) return 0; // overlong, past U+10FFFF
        cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        return 4;
    }
    return 0;
}

// One of the five predefined entity references at p: its length, or 0 (character references and
// anything else go the general way).
inline int PredefinedEntity(const unsigned char *p, const unsigned char *end, uint32_t &cp)
{
    const auto is = [p, end](std::string_view reference) {
        return static_cast<size_t>(end - p) >= reference.size() &&
               std::memcmp(p, reference.data(), reference.size()) == 0;
    };
    if (is("&amp;")) return cp = '&', 5;
    if (is("&lt;")) return cp = '<', 4;
    if (is("&gt;")) return cp = '>', 4;
    if (is("&quot;")) return cp = '"', 6;
    if (is("&apos;")) return cp = '\'', 6;
    return 0;
}

bool IsTrimmed(wchar_t c)
{
    return c != 0 && std::wcschr(CGallery::WhitespaceChars, c) != nullptr;
}

} // namespace

const wchar_t *KELDASaxOpenXmlHandler::Decode(const KELDASaxString &raw, bool trim, std::vector<wchar_t> &buffer)
{
    const auto *p = reinterpret_cast<const unsigned char *>(raw.data());
    const unsigned char *end = p + raw.length();
    if (trim) {
        while (p < end && IsAsciiTrimmed(*p))
            ++p;
        while (end > p && IsAsciiTrimmed(end[-1]))
            --end;
    }
    const auto length = static_cast<size_t>(end - p);
    if (buffer.size() < length + 1) buffer.resize(std::max(length + 1, buffer.size() * 2));
    // Values with nothing to decode (no reference, markup or carriage return) and well-formed UTF-8 are
    // converted straight from the document, eight ASCII bytes at a time where they allow. Anything else
    // takes the reader's full decoding.
    wchar_t *out = buffer.data();
    bool wide = false;
    for (const unsigned char *q = p; q < end;) {
#if defined(__SSE2__)
        if (end - q >= 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128i stops =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('&')), _mm_cmpeq_epi8(b, _mm_set1_epi8('<'))),
                             _mm_cmpeq_epi8(b, _mm_set1_epi8('\r')));
            const auto special = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(b, stops)));
            if (!(special & 1)) {
                // The sixteen bytes become sixteen 32-bit characters; those before the first byte that
                // is not plain ASCII count, the rest are written over by what follows.
                static_assert(sizeof(wchar_t) == 4, "wide text is 32-bit");
                const __m128i zero = _mm_setzero_si128();
                const __m128i low = _mm_unpacklo_epi8(b, zero), high = _mm_unpackhi_epi8(b, zero);
                auto *to = reinterpret_cast<__m128i *>(out);
                _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
                _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
                _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
                _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
                const unsigned plain = special ? static_cast<unsigned>(__builtin_ctz(special)) : 16;
                if (plain) {
                    out += plain;
                    q += plain;
                    continue;
                }
            }
        }
#endif
        if (end - q >= 8) {
            uint64_t w;
            std::memcpy(&w, q, 8);
            if (!(w & kHighs) && !HasByte(w, '&') && !HasByte(w, '<') && !HasByte(w, '\r')) {
                for (int k = 0; k < 8; ++k)
                    out[k] = static_cast<wchar_t>(q[k]);
                out += 8;
                q += 8;
                continue;
            }
        }
        const unsigned char c = *q;
        uint32_t cp = c;
        int n = 1;
        if (c >= 0x80) {
            n = Utf8Sequence(q, end, cp);
            wide = true;
        } else if (c == '&') {
            n = PredefinedEntity(q, end, cp);
        } else if (c == '<' || c == '\r') {
            n = 0;
        }
        if (!n) {
            CAtlString value = raw.value();
            if (trim) (void)CGallery::Trim(value);
            if (buffer.size() < value.size() + 1) buffer.resize(value.size() + 1);
            std::copy(value.begin(), value.end(), buffer.begin());
            buffer[value.size()] = 0;
            return buffer.data();
        }
        *out++ = static_cast<wchar_t>(cp);
        q += n;
    }
    *out = 0;
    // Non-ASCII white space at either end (a no-break space, say) is trimmed the general way.
    if (trim && wide) {
        wchar_t *first = buffer.data();
        while (first < out && IsTrimmed(*first))
            ++first;
        while (out > first && IsTrimmed(out[-1]))
            --out;
        std::copy(first, out, buffer.data());
        buffer[static_cast<size_t>(out - first)] = 0;
    }
    return buffer.data();
}

void CGalleryPendingFiles::Add(std::string_view reference, CGalleryFile *file)
{
    if ((m_used + 1) * 2 > m_slots.size()) Grow();
    const uint32_t hash = HashOf(reference);
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].file)
        i = (i + 1) & mask;
    Slot &slot = m_slots[i];
    slot.hash = hash;
    slot.offset = static_cast<uint32_t>(m_keys.size());
    slot.file = file;
    const auto length = static_cast<uint32_t>(reference.size());
    m_keys.append(reinterpret_cast<const char *>(&length), sizeof length);
    m_keys.append(reference);
    ++m_used;
    ++m_waiting;
}

void CGalleryPendingFiles::Grow()
{
    // Only the waiting entries move; their keys are packed anew. Sized so that they fill at most a
    // quarter, which leaves room for as many additions again before the next growth.
    std::vector<Slot> old;
    old.swap(m_slots);
    const std::string keys = std::move(m_keys);
    m_keys.clear();
    size_t capacity = 16;
    while (capacity < (m_waiting + 1) * 4)
        capacity *= 2;
    m_slots.assign(capacity, Slot());
    m_used = m_waiting = 0;
    for (const Slot &slot : old)
        if (slot.file && slot.file != Resolved()) {
            uint32_t length = 0;
            std::memcpy(&length, keys.data() + slot.offset, sizeof length);
            Add(std::string_view(keys).substr(slot.offset + sizeof length, length), slot.file);
        }
}

KELDASaxOpenXmlHandler::KELDASaxOpenXmlHandler(CGalleryManifest *manifest, IGalleryManifestOpenObserver *observer)
    : m_manifest(manifest), m_observer(observer)
{
    // Null when out of memory: the first element that needs it then fails the parse.
    (void)CGalleryLanguageStringCollection::CreateInstance(&m_scratch);
}

KELDASaxOpenXmlHandler::~KELDASaxOpenXmlHandler()
{
    CGalleryLanguageStringCollection::DeleteInstance(&m_scratch);
}

CGalleryMetadata *KELDASaxOpenXmlHandler::InnermostMetadata() const
{
    if (m_file) return m_file->GetMetadata();
    if (m_activity) return m_activity->GetMetadata();
    if (m_organization) return m_organization->GetMetadata();
    return m_manifest->GetMetadata();
}

CAtlString *KELDASaxOpenXmlHandler::PendingTitleOf(const CGalleryMetadata *metadata)
{
    if (m_file && m_file->GetMetadata() == metadata) return &m_fileTitle;
    if (m_activity && m_activity->GetMetadata() == metadata && !m_activityTitles.empty())
        return &m_activityTitles.back();
    if (m_organization && m_organization->GetMetadata() == metadata) return &m_organizationTitle;
    return nullptr;
}

HRESULT KELDASaxOpenXmlHandler::StartOrganization(const KELDASaxAttributes &attributes)
{
    if (m_organization || m_activity || m_file) return E_FAIL;
    CGalleryOrganization *organization = nullptr;
    HRESULT hr = CGalleryOrganization::CreateInstance(&organization);
    if (FAILED(hr)) return hr;
    organization->SetManifest(m_manifest);
    organization->SetReadOnly(attributes.GetValue("keldagallery:readonly") == "true");
    hr = organization->GetMetadata()->SetIdentifier(Decode(attributes.GetValue("identifier"), false, m_value));
    if (SUCCEEDED(hr)) hr = m_manifest->GetOrganizations()->Add(organization);
    if (FAILED(hr)) {
        CGalleryOrganization::DeleteInstance(&organization);
        return hr;
    }
    m_organization = organization;
    m_metadata = organization->GetMetadata();
    m_organizationTitle.clear();
    return S_OK;
}

HRESULT KELDASaxOpenXmlHandler::StartFile(const KELDASaxAttributes &attributes, const KELDASaxString &reference)
{
    if (!m_activity || m_file) return E_FAIL;
    CGalleryFile *file = nullptr;
    HRESULT hr = CGalleryFile::CreateInstance(&file);
    if (FAILED(hr)) return hr;
    file->SetParent(m_activity);
    hr = file->SetHref(Decode(reference, false, m_value));
    if (SUCCEEDED(hr))
        hr = file->GetMetadata()->SetIdentifier(Decode(attributes.GetValue("identifier"), false, m_value));
    if (SUCCEEDED(hr)) hr = m_activity->GetFiles()->Add(file);
    if (FAILED(hr)) {
        CGalleryFile::DeleteInstance(&file);
        return hr;
    }
    m_file = file;
    m_metadata = file->GetMetadata();
    m_fileTitle.clear();
    m_unresolved.Add(reference.view(), file);
    return S_OK;
}

HRESULT KELDASaxOpenXmlHandler::StartActivity(const KELDASaxAttributes &attributes)
{
    if (m_file || !m_organization) return E_FAIL;
    // Every recursive walk of the model stops at this depth: a deeper document is refused here.
    if (m_activityStack.size() >= Limits::kMaxActivityDepth) return E_FAIL;
    CGalleryActivity *activity = nullptr;
    HRESULT hr = CGalleryActivity::CreateInstance(&activity);
    if (FAILED(hr)) return hr;
    activity->SetParent(m_activity);
    activity->SetOrganization(m_organization);
    hr = activity->GetMetadata()->SetIdentifier(Decode(attributes.GetValue("identifier"), false, m_value));
    CGalleryActivityCollection *siblings = m_activity ? m_activity->GetActivities() : m_organization->GetActivities();
    if (SUCCEEDED(hr)) hr = siblings->Add(activity);
    if (FAILED(hr)) {
        CGalleryActivity::DeleteInstance(&activity);
        return hr;
    }
    m_activityStack.push_back(m_activity);
    m_activityTitles.emplace_back();
    m_activity = activity;
    m_metadata = activity->GetMetadata();
    return S_OK;
}

HRESULT KELDASaxOpenXmlHandler::startElement(const KELDASaxString &name, const KELDASaxString &, const KELDASaxString &,
                                             const KELDASaxAttributes &attributes, const KELDASaxString &text, size_t,
                                             size_t)
{
    const eElement element = ElementOf(name.view());
    // The reader matches every end tag with its start tag: the end looks its element up here.
    m_open.push_back(static_cast<uint8_t>(element));
    switch (element) {
    case eElementOther:
        return S_OK;
    case eElementItem: {
        const KELDASaxString reference = attributes.GetValue("identifierref");
        return reference ? StartFile(attributes, reference) : StartActivity(attributes);
    }
    case eElementTitle: {
        const wchar_t *title = Decode(text, true, m_value);
        if (m_file)
            m_fileTitle = title;
        else if (m_activity && !m_activityTitles.empty())
            m_activityTitles.back() = title;
        else if (m_organization)
            m_organizationTitle = title;
        return S_OK;
    }
    case eElementMetadata:
        m_metadata = InnermostMetadata();
        return S_OK;
    case eElementLomString: {
        if (!m_strings) return S_OK;
        const KELDASaxString language = attributes.GetValue("language");
        const wchar_t *code = language && !language.empty() ? Decode(language, false, m_language) : L"en";
        return m_strings->Add(*code ? code : L"en", Decode(text, true, m_value));
    }
    case eElementLomTitle:
    case eElementLomKeyword:
        if (m_strings || !m_metadata) return E_FAIL;
        m_strings = element == eElementLomTitle ? m_metadata->GetTitle() : m_metadata->GetKeywords();
        return S_OK;
    case eElementLomGeneral:
        m_inGeneral = true;
        return S_OK;
    case eElementLomIdentifier:
        if (m_inGeneral) m_inIdentifier = true;
        return S_OK;
    case eElementLomEntry:
        if (m_inGeneral && m_inIdentifier && m_metadata) return m_metadata->SetIdentifier(Decode(text, true, m_value));
        return S_OK;
    case eElementLomFormat:
        if (m_file) return m_file->GetMetadata()->SetFormat(Decode(text, true, m_value));
        return S_OK;
    case eElementLomRequirement:
        m_inRequirement = true;
        return S_OK;
    case eElementLomOrComposite:
        if (m_inRequirement) m_inOrComposite = true;
        return S_OK;
    case eElementLomType:
        m_inType = m_inOrComposite;
        return S_OK;
    case eElementLomName:
        m_inName = m_inOrComposite;
        return S_OK;
    case eElementLomValue:
        // See the top of the file for why only "browser" makes a requirement here.
        if (m_inType && std::wcscmp(Decode(text, true, m_value), L"browser") == 0) m_isBrowser = true;
        if (m_inName) m_requirementName = Decode(text, true, m_value);
        return S_OK;
    case eElementLomMinimumVersion:
    case eElementLomMaximumVersion: {
        if (!m_inOrComposite || !m_isBrowser || m_requirementName.empty() || !m_metadata) return S_OK;
        CGalleryKeyedStringCollection *target = element == eElementLomMinimumVersion
                                                    ? m_metadata->GetMinimumRequirements()
                                                    : m_metadata->GetMaximumRequirements();
        return target->Add(m_requirementName.c_str(), Decode(text, true, m_value));
    }
    case eElementSortOverride:
    case eElementLomVersion:
        if (!m_scratch) return E_OUTOFMEMORY;
        if (m_strings) return E_FAIL;
        m_scratch->RemoveAll();
        m_strings = m_scratch;
        return S_OK;
    case eElementOriginalId:
        if (m_metadata) return m_metadata->SetOriginalId(Decode(text, true, m_value));
        return S_OK;
    case eElementShowInLanguages:
    case eElementHideInLanguages: {
        if (!m_metadata) return S_OK;
        const wchar_t *codes = Decode(text, true, m_value);
        return element == eElementShowInLanguages ? m_metadata->SetShowInLanguages(codes)
                                                  : m_metadata->SetHideInLanguages(codes);
    }
    case eElementCreationDate:
        if (m_metadata) m_metadata->SetCreationDateTime(CGalleryMetadata::ParseDateTime(Decode(text, true, m_value)));
        return S_OK;
    case eElementStringVersions:
        if (m_strings) return E_FAIL;
        m_strings = m_manifest->GetStringVersions();
        return S_OK;
    case eElementOrganization:
        return StartOrganization(attributes);
    case eElementOrganizations:
        return S_OK;
    case eElementResource: {
        const KELDASaxString identifier = attributes.GetValue("identifier");
        if (!identifier) return S_OK;
        const wchar_t *href = nullptr;
        const HRESULT hr = m_unresolved.Resolve(identifier.view(), [&](CGalleryFile *file) {
            if (!href) href = Decode(attributes.GetValue("href"), false, m_value);
            return file->SetHref(href);
        });
        return FAILED(hr) ? hr : S_OK;
    }
    case eElementResources:
        return m_organization ? E_FAIL : S_OK;
    }
    return S_OK;
}

HRESULT KELDASaxOpenXmlHandler::EndItem()
{
    if (m_metadata) return E_FAIL;
    if (m_file) {
        if (!m_activity) return E_FAIL;
        if (m_file->GetMetadata()->GetTitle()->IsEmpty()) {
            const HRESULT hr = m_file->GetMetadata()->GetTitle()->Add(CGallery::DefaultLanguage, m_fileTitle.c_str());
            if (FAILED(hr)) return hr;
        }
        if (CGallery::IsEmptyString(m_file->GetIdentifier())) return E_FAIL;
        m_file = nullptr;
        return S_OK;
    }
    if (!m_activity || m_activityStack.empty()) return E_FAIL;
    if (CGallery::IsEmptyString(m_activity->GetIdentifier())) return E_FAIL;
    m_activity = m_activityStack.back();
    m_activityStack.pop_back();
    m_activityTitles.pop_back();
    return S_OK;
}

HRESULT KELDASaxOpenXmlHandler::EndOrganization()
{
    if (m_metadata || !m_organization || m_activity) return E_FAIL;
    if (CGallery::IsEmptyString(m_organization->GetIdentifier())) return E_FAIL;
    m_organization = nullptr;
    return S_OK;
}

HRESULT KELDASaxOpenXmlHandler::endElement(const KELDASaxString &name, const KELDASaxString &, const KELDASaxString &,
                                           size_t position, size_t length)
{
    eElement element = eElementOther;
    if (!m_open.empty()) {
        element = static_cast<eElement>(m_open.back());
        m_open.pop_back();
    } else {
        element = ElementOf(name.view());
    }
    HRESULT hr = S_OK;
    switch (element) {
    case eElementItem:
        hr = EndItem();
        break;
    case eElementMetadata:
        if (!m_metadata || m_strings) hr = E_FAIL;
        m_metadata = nullptr;
        m_inIdentifier = false;
        break;
    case eElementLomTitle:
        if (m_strings && m_strings->IsEmpty() && m_metadata) {
            const CAtlString *pending = PendingTitleOf(m_metadata);
            hr = m_strings->Add(CGallery::DefaultLanguage, pending ? pending->c_str() : L"");
        }
        m_strings = nullptr;
        break;
    case eElementLomKeyword:
        if (!m_strings) hr = E_FAIL;
        m_strings = nullptr;
        break;
    case eElementStringVersions:
        m_strings = nullptr;
        break;
    case eElementSortOverride:
    case eElementLomVersion:
        if (m_strings == m_scratch) {
            if (m_metadata) {
                const wchar_t *value = m_scratch->GetString(CGallery::DefaultLanguage);
                hr = element == eElementLomVersion ? m_metadata->SetVersion(value) : m_metadata->SetSortOverride(value);
            }
            m_scratch->RemoveAll();
            m_strings = nullptr;
        }
        break;
    case eElementLomGeneral:
        m_inGeneral = false;
        m_inIdentifier = false;
        break;
    case eElementLomIdentifier:
        m_inIdentifier = false;
        break;
    case eElementLomRequirement:
        m_inRequirement = false;
        break;
    case eElementLomOrComposite:
        m_inOrComposite = m_inType = m_inName = m_isBrowser = false;
        m_requirementName.clear();
        break;
    case eElementLomType:
        m_inType = false;
        break;
    case eElementLomName:
        m_inName = false;
        break;
    case eElementOrganization:
        hr = EndOrganization();
        break;
    case eElementOrganizations:
        if (m_organization) hr = E_FAIL;
        break;
    case eElementResources:
        if (!m_unresolved.Empty()) hr = E_FAIL;
        break;
    default:
        break;
    }
    if (FAILED(hr)) return hr;
    if (m_observer && length) {
        // Whatever the observer allocates is not part of this manifest's model.
        const CGalleryArenaPause pause;
        const HRESULT progress = m_observer->NotifyOpenProgress(
            static_cast<float>(static_cast<double>(position) / static_cast<double>(length)));
        if (progress < 0) {
            m_cancelled = true;
            return progress;
        }
    }
    return S_OK;
}

HRESULT KELDASaxOpenXmlHandler::endDocument()
{
    // A file whose identifierref no resource resolved is a broken document even without `resources`.
    return m_unresolved.Empty() && !m_organization && !m_file && !m_activity ? S_OK : E_FAIL;
}
