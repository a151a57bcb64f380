// KELDASaxOpenXmlHandler: builds a CGalleryManifest from the events of one pass of the streaming reader
// over imsmanifest.xml, enforcing the structural rules of the document (see the .cpp), and reports
// progress to an IGalleryManifestOpenObserver after every end tag.
#pragma once

#include "gallery/manifest/GalleryManifest.h"
#include "support/KELDASax.h"

#include <string>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

// Files waiting for their `resource`, by provisional href (the identifierref): a flat hash table with
// open addressing, its keys kept in one string. Several files may wait for the same name; a resolved
// file leaves a tombstone until the table grows.
class CGalleryPendingFiles
{
  public:
    void Add(std::string_view reference, CGalleryFile *file);
    // Calls resolve(file) for every file waiting for reference and removes them; stops at the first
    // failure and returns it. S_FALSE when none was waiting.
    template <class F> HRESULT Resolve(std::string_view reference, F resolve);
    bool Empty() const { return m_waiting == 0; }

  private:
    // Sixteen bytes a slot; the key's length is stored in front of it in m_keys.
    struct Slot {
        uint32_t hash = 0;
        uint32_t offset = 0;
        CGalleryFile *file = nullptr; // null: free; Resolved(): a tombstone
    };
    void Grow();
    std::string_view KeyOf(const Slot &slot) const
    {
        uint32_t length = 0;
        std::memcpy(&length, m_keys.data() + slot.offset, sizeof length);
        return std::string_view(m_keys).substr(slot.offset + sizeof length, length);
    }
    static uint32_t HashOf(std::string_view key) { return static_cast<uint32_t>(std::hash<std::string_view>()(key)); }
    static CGalleryFile *Resolved() { return reinterpret_cast<CGalleryFile *>(uintptr_t(1)); }

    std::vector<Slot> m_slots;
    std::string m_keys;
    size_t m_used = 0; // live entries and tombstones
    size_t m_waiting = 0;
};

template <class F> HRESULT CGalleryPendingFiles::Resolve(std::string_view reference, F resolve)
{
    if (!m_waiting) return S_FALSE;
    const uint32_t hash = HashOf(reference);
    const size_t mask = m_slots.size() - 1;
    HRESULT result = S_FALSE;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (!slot.file) return result;
        if (slot.file == Resolved() || slot.hash != hash || KeyOf(slot) != reference) continue;
        const HRESULT hr = resolve(slot.file);
        if (FAILED(hr)) return hr;
        slot.file = Resolved();
        --m_waiting;
        result = S_OK;
    }
}

class KELDASaxOpenXmlHandler : public KELDASaxContentHandler
{
  public:
    KELDASaxOpenXmlHandler(CGalleryManifest *manifest, IGalleryManifestOpenObserver *observer);
    ~KELDASaxOpenXmlHandler() override;
    KELDASaxOpenXmlHandler(const KELDASaxOpenXmlHandler &) = delete;
    KELDASaxOpenXmlHandler &operator=(const KELDASaxOpenXmlHandler &) = delete;

    [[nodiscard]] HRESULT startElement(const KELDASaxString &qualifiedName, const KELDASaxString &nameSpace,
                                       const KELDASaxString &localName, const KELDASaxAttributes &attributes,
                                       const KELDASaxString &text, size_t position, size_t length) override;
    [[nodiscard]] HRESULT endElement(const KELDASaxString &qualifiedName, const KELDASaxString &nameSpace,
                                     const KELDASaxString &localName, size_t position, size_t length) override;
    [[nodiscard]] HRESULT endDocument() override;

    // True when the parse was stopped by the observer (a cancel, not a broken document).
    bool WasCancelled() const { return m_cancelled; }

  private:
    [[nodiscard]] HRESULT StartOrganization(const KELDASaxAttributes &attributes);
    [[nodiscard]] HRESULT StartFile(const KELDASaxAttributes &attributes, const KELDASaxString &reference);
    [[nodiscard]] HRESULT StartActivity(const KELDASaxAttributes &attributes);
    [[nodiscard]] HRESULT EndItem();
    [[nodiscard]] HRESULT EndOrganization();
    // The metadata of the innermost open record (file, activity, organization, else the manifest).
    CGalleryMetadata *InnermostMetadata() const;
    // The pending title text of the record that owns the current metadata.
    CAtlString *PendingTitleOf(const CGalleryMetadata *metadata);
    // The character data of a value (trimmed when asked), decoded into buffer, which is reused: the
    // result is valid until the buffer's next use.
    static const wchar_t *Decode(const KELDASaxString &raw, bool trim, std::vector<wchar_t> &buffer);

    CGalleryManifest *m_manifest;
    IGalleryManifestOpenObserver *m_observer;
    CGalleryFile *m_file = nullptr;
    CGalleryActivity *m_activity = nullptr;
    std::vector<CGalleryActivity *> m_activityStack;
    CGalleryOrganization *m_organization = nullptr;
    CGalleryMetadata *m_metadata = nullptr;
    CGalleryLanguageStringCollection *m_strings = nullptr;
    // Scratch strings of keldagallery:sortoverride, gallery:sortkey and lom:version.
    CGalleryLanguageStringCollection *m_scratch = nullptr;
    // Pending `title` texts: of the open file, of each open activity (innermost last), of the organization.
    CAtlString m_fileTitle;
    std::vector<CAtlString> m_activityTitles;
    CAtlString m_organizationTitle;
    // Files waiting for their resource, by provisional href (the identifierref).
    CGalleryPendingFiles m_unresolved;
    bool m_inGeneral = false;
    bool m_inIdentifier = false;
    bool m_inRequirement = false;
    bool m_inOrComposite = false;
    bool m_inType = false;
    bool m_inName = false;
    bool m_isBrowser = false;
    CAtlString m_requirementName;
    bool m_cancelled = false;
    // The elements open in the document, innermost last.
    std::vector<uint8_t> m_open;
    // Reused for every decoded value and language code.
    std::vector<wchar_t> m_value;
    std::vector<wchar_t> m_language;
};
