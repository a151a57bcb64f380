// The KELDASax scanner: one pass over the buffer. The characters that end a name, a value or a run of
// text are found sixteen bytes at a time (SSE2, which every x86-64 processor has; a plain loop over the
// same sixteen-byte blocks elsewhere). Every read is bounded by the end pointer: a block that would
// reach past the end is copied into a zero-filled one first, and no search ever looks for a zero byte,
// so the buffer needs no terminating zero.
#include "support/KELDASax.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// ---- sixteen-byte blocks ----------------------------------------------------------------------------

#if defined(__SSE2__)
using Block = __m128i;
inline Block Load(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
// Bit i is set where byte i of b equals c.
inline uint32_t Match(Block b, char c)
{
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(c))));
}
inline uint32_t Equal(Block a, Block b)
{
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}
// Bit i is set where byte i of b is one of the characters given.
template <char... Cs> inline uint32_t MatchAny(Block b)
{
    __m128i m = _mm_setzero_si128();
    ((m = _mm_or_si128(m, _mm_cmpeq_epi8(b, _mm_set1_epi8(Cs)))), ...);
    return static_cast<uint32_t>(_mm_movemask_epi8(m));
}
#else
struct Block {
    unsigned char b[16];
};
inline Block Load(const char *p)
{
    Block b;
    std::memcpy(b.b, p, 16);
    return b;
}
inline uint32_t Match(Block b, char c)
{
    uint32_t m = 0;
    for (int i = 0; i < 16; ++i)
        m |= static_cast<uint32_t>(b.b[i] == static_cast<unsigned char>(c)) << i;
    return m;
}
inline uint32_t Equal(Block a, Block b)
{
    uint32_t m = 0;
    for (int i = 0; i < 16; ++i)
        m |= static_cast<uint32_t>(a.b[i] == b.b[i]) << i;
    return m;
}
template <char... Cs> inline uint32_t MatchAny(Block b)
{
    return (Match(b, Cs) | ...);
}
#endif

inline unsigned FirstBit(uint32_t m)
{
    return static_cast<unsigned>(__builtin_ctz(m));
}

// The block at p, of which only the bytes before end are the document's: the rest reads as zero bytes.
inline Block LoadTail(const char *p, const char *end)
{
    alignas(16) char tail[16] = {};
    std::memcpy(tail, p, static_cast<size_t>(end - p));
    return Load(tail);
}

// The first byte in [p, end) for which mask(block) sets a bit, or end. mask must never match a zero byte.
template <class MaskOf> inline const char *Scan(const char *p, const char *end, MaskOf mask)
{
    for (; end - p >= 16; p += 16)
        if (const uint32_t m = mask(Load(p))) return p + FirstBit(m);
    if (p < end)
        if (const uint32_t m = mask(LoadTail(p, end))) return p + FirstBit(m);
    return end;
}

// The first c in [p, end), or nullptr: 32 bytes inline with one test (most values and texts are short),
// then memchr.
inline const char *FindByte(const char *p, const char *end, char c)
{
    if (end - p >= 32) {
        const uint32_t m = Match(Load(p), c) | Match(Load(p + 16), c) << 16;
        if (m) return p + FirstBit(m);
        p += 32;
        if (p == end) return nullptr;
        return static_cast<const char *>(std::memchr(p, c, static_cast<size_t>(end - p)));
    }
    for (; p < end; p += 16)
        if (const uint32_t m = Match(end - p >= 16 ? Load(p) : LoadTail(p, end), c))
            return p + FirstBit(m); // never in the zero bytes behind the end
    return nullptr;
}

// Characters that end an element name, and an attribute name.
inline uint32_t NameEnds(Block b)
{
    return MatchAny<' ', '>', '/', '\n', '\t', '\r', '<'>(b);
}
inline uint32_t AttributeNameEnds(Block b)
{
    return MatchAny<'=', ' ', '>', '/', '\n', '\t', '\r', '<', '"', '\''>(b);
}
// Characters that make character data need decoding.
inline uint32_t DecodeStops(Block b)
{
    return MatchAny<'&', '<', '\r'>(b);
}

// An element name from p: its end, and in *colon the offset of its first ':' plus one (0 without one).
inline const char *ScanName(const char *p, const char *end, size_t *colon)
{
    const char *const start = p;
    size_t first = 0;
    for (; p < end; p += 16) {
        const Block b = end - p >= 16 ? Load(p) : LoadTail(p, end);
        const uint32_t stop = NameEnds(b);
        const uint32_t colons = Match(b, ':') & ((stop & (0u - stop)) - 1); // those before the end
        const size_t here = colons ? static_cast<size_t>(p - start) + FirstBit(colons) + 1 : 0;
        first = first ? first : here;
        if (stop) {
            *colon = first;
            return p + FirstBit(stop);
        }
    }
    *colon = first;
    return end;
}

// The n bytes at a and at b are the same; b lies before a in the buffer and a + n < end.
inline bool SameName(const char *a, const char *b, size_t n, const char *end)
{
    for (; n >= 16; a += 16, b += 16, n -= 16)
        if (Equal(Load(a), Load(b)) != 0xFFFF) return false;
    if (n == 0) return true;
    if (end - a < 16) return std::memcmp(a, b, n) == 0;
    const uint32_t wanted = (1u << n) - 1;
    return (Equal(Load(a), Load(b)) & wanted) == wanted;
}

// Whether n bytes at p hold '&', '<' or CR. Reads only [p, p + n): short values are covered by two
// overlapping loads.
inline bool NeedsDecoding(const char *p, size_t n)
{
#if defined(__SSE2__)
    if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16)
            if (DecodeStops(Load(p + i))) return true;
        return DecodeStops(Load(p + n - 16)) != 0;
    }
    if (n >= 8) {
        uint64_t lo, hi;
        std::memcpy(&lo, p, 8);
        std::memcpy(&hi, p + n - 8, 8);
        return DecodeStops(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo))) != 0;
    }
    if (n >= 4) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        return DecodeStops(_mm_set_epi32(0, 0, static_cast<int>(hi), static_cast<int>(lo))) != 0;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        if (p[i] == '&' || p[i] == '<' || p[i] == '\r') return true;
    return false;
}

// ---- single characters ------------------------------------------------------------------------------

enum : uint8_t {
    kSpace = 1,   // space, tab, line feed, carriage return
    kNameEnd = 2, // ends an element name: white space, '/', '>', '<'
};

struct CharTable {
    uint8_t c[256] = {};
    constexpr CharTable()
    {
        for (unsigned char ch : {' ', '\t', '\n', '\r'})
            c[ch] = kSpace | kNameEnd;
        for (unsigned char ch : {'/', '>', '<'})
            c[ch] = kNameEnd;
    }
};
constexpr CharTable kTable;

inline bool Is(char ch, uint8_t cls)
{
    return kTable.c[static_cast<unsigned char>(ch)] & cls;
}

inline const char *SkipSpace(const char *p, const char *end)
{
    while (p < end && Is(*p, kSpace))
        ++p;
    return p;
}

inline bool StartsWith(const char *p, const char *end, std::string_view prefix)
{
    return static_cast<size_t>(end - p) >= prefix.size() && std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// The first occurrence of needle in [p, end), or nullptr.
inline const char *Find(const char *p, const char *end, std::string_view needle)
{
    const char first = needle[0];
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, first, static_cast<size_t>(end - p)));
        if (!p) return nullptr;
        if (StartsWith(p, end, needle)) return p;
        ++p;
    }
    return nullptr;
}

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kCDataOpen = "<![CDATA[";
constexpr std::string_view kCDataClose = "]]>";

// At a '<' that may open a comment or CDATA section: the position after its end, p itself when it
// opens neither, nullptr when it is unterminated.
inline const char *SkipCommentOrCData(const char *p, const char *end)
{
    if (p + 1 >= end || p[1] != '!') return p;
    if (StartsWith(p, end, kCommentOpen)) {
        const char *close = Find(p + kCommentOpen.size(), end, kCommentClose);
        return close ? close + kCommentClose.size() : nullptr;
    }
    if (StartsWith(p, end, kCDataOpen)) {
        const char *close = Find(p + kCDataOpen.size(), end, kCDataClose);
        return close ? close + kCDataClose.size() : nullptr;
    }
    return p;
}

class Parser
{
  public:
    Parser(const char *buffer, size_t length, KELDASaxContentHandler *handler,
           const KELDASax::ProgressHook &hook = KELDASax::ProgressHook())
        : m_begin(buffer), m_end(buffer + length), m_length(length), m_handler(handler), m_hook(hook)
    {
    }

    HRESULT Run();

  private:
    // An open element: its name and where its prefix ends (see SplitName), so that the end tag is
    // matched and split without scanning the name again.
    struct Open {
        const char *name;
        size_t length;
        size_t colon;
    };
    // The open elements, innermost at depth - 1. The scan keeps this in locals of Run (the handler
    // could reach the members, so they would be read again after every event); storage only owns it.
    struct Stack {
        Open *base;
        size_t depth;
        size_t capacity;
    };

    HRESULT StartTag(const char *&p, Stack &stack);
    HRESULT EndTag(const char *&p, Stack &stack);
    const char *MatchEndTag(const char *p, const Open &open) const;
    HRESULT Markup(const char *&p, bool inElement); // "<!" at top level or in content
    HRESULT ProcessingInstruction(const char *&p);
    size_t Offset(const char *p) const { return static_cast<size_t>(p - m_begin); }
    Open *Grow(Stack &stack);

    // The namespace prefix and the local name of a qualified name whose first ':' is at colon - 1 (no
    // prefix when colon is 0). Without branches: whether a name has a prefix is not predictable.
    static void SplitName(const KELDASaxString &name, size_t colon, KELDASaxString *prefix, KELDASaxString *local)
    {
        *prefix = KELDASaxString(colon ? name.data() : nullptr, colon ? colon - 1 : 0);
        *local = KELDASaxString(name.data() + colon, name.length() - colon);
    }

    const char *const m_begin;
    const char *const m_end;
    const size_t m_length;
    KELDASaxContentHandler *const m_handler;
    const KELDASax::ProgressHook m_hook;
    KELDASaxAttributes m_attributes;
    std::vector<Open> m_storage;
    bool m_sawRoot = false;
};

HRESULT Parser::Run()
{
    HRESULT hr = m_handler->startDocument();
    if (hr != S_OK) return hr;
    m_storage.resize(64);
    Stack stack{m_storage.data(), 0, m_storage.size()};
    const char *const end = m_end;

    const char *p = m_begin;
    if (StartsWith(p, end, "\xEF\xBB\xBF")) p += 3; // UTF-8 byte-order mark
    // Without a hook the mark stays at the end, where the loop never calls it.
    const char *nextHook = m_hook.call && m_hook.every ? p + std::min(m_hook.every, static_cast<size_t>(end - p)) : end;

    for (;;) {
        if (p >= nextHook && p < end) {
            m_hook.call(m_hook.context, Offset(p));
            nextHook = p + std::min(m_hook.every, static_cast<size_t>(end - p));
        }
        if (stack.depth == 0) {
            // Between top-level constructs only white space may stand.
            p = SkipSpace(p, end);
            if (p == end) break;
            if (*p != '<') return E_FAIL;
        } else if (p == end) {
            return E_FAIL; // ends inside an element
        } else if (*p != '<') {
            // Text after a child element; tags mostly follow each other directly.
            p = FindByte(p, end, '<');
            if (!p) return E_FAIL;
        }
        if (p + 1 >= end) return E_FAIL;
        switch (p[1]) {
        case '/':
            hr = EndTag(p, stack);
            break;
        case '?':
            hr = ProcessingInstruction(p);
            break;
        case '!':
            hr = Markup(p, stack.depth > 0);
            break;
        default:
            hr = StartTag(p, stack);
            break;
        }
        if (hr != S_OK) return hr;
    }
    if (!m_sawRoot) return E_FAIL;
    return m_handler->endDocument();
}

Parser::Open *Parser::Grow(Stack &stack)
{
    m_storage.resize(2 * stack.capacity);
    stack.capacity = m_storage.size();
    return stack.base = m_storage.data();
}

inline HRESULT Parser::StartTag(const char *&p, Stack &stack)
{
    const char *const end = m_end;
    const char *nameStart = p + 1;
    size_t colon;
    const char *q = ScanName(nameStart, end, &colon);
    if (q == end || q == nameStart) return E_FAIL;
    const KELDASaxString name(nameStart, static_cast<size_t>(q - nameStart));

    if (stack.depth == 0) {
        if (m_sawRoot) return E_FAIL; // a second root element
        m_sawRoot = true;
    }
    if (stack.depth >= KELDASax::kMaxDepth) return E_FAIL;

    KELDASaxAttributes &attributes = m_attributes;
    attributes.Clear();
    bool empty = false;
    for (;;) {
        q = SkipSpace(q, end);
        if (q == end) return E_FAIL;
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 < end && q[1] == '>') {
                q += 2;
                empty = true;
                break;
            }
            return E_FAIL;
        }
        const char *attrStart = q;
        q = Scan(q, end, AttributeNameEnds);
        if (q == end || q == attrStart) return E_FAIL;
        const KELDASaxString attrName(attrStart, static_cast<size_t>(q - attrStart));
        if (*q != '=') {
            q = SkipSpace(q, end);
            if (q == end || *q != '=') return E_FAIL;
        }
        ++q;
        if (q < end && Is(*q, kSpace)) q = SkipSpace(q, end);
        if (q == end || (*q != '"' && *q != '\'')) return E_FAIL;
        const char quote = *q++;
        const char *close = FindByte(q, end, quote);
        if (!close) return E_FAIL; // unterminated attribute value
        attributes.Add(attrName, KELDASaxString(q, static_cast<size_t>(close - q)));
        q = close + 1;
    }

    // The leading text of the element; the scan stops at the next tag, where the main loop resumes.
    KELDASaxString text(q, 0);
    const char *next = q;
    if (!empty) {
        const char *t = SkipSpace(q, end);
        next = t;
        if (t < end && (*t != '<' || (t + 1 < end && t[1] == '!' && SkipCommentOrCData(t, end) != t))) {
            const char *r = t;
            for (;;) {
                r = FindByte(r, end, '<');
                if (!r) return E_FAIL;
                if (r + 1 < end && r[1] != '!') break;
                const char *after = SkipCommentOrCData(r, end);
                if (!after) return E_FAIL; // unterminated comment or CDATA section
                if (after == r) break;
                r = after;
            }
            text = KELDASaxString(t, static_cast<size_t>(r - t));
            next = r;
        }
    }

    KELDASaxString prefix, local;
    SplitName(name, colon, &prefix, &local);
    HRESULT hr = m_handler->startElement(name, prefix, local, attributes, text, Offset(q), m_length);
    if (hr != S_OK) return hr;
    if (empty) {
        hr = m_handler->endElement(name, prefix, local, Offset(q), m_length);
        if (hr != S_OK) return hr;
    } else if (next + 1 < end && next[1] == '/') {
        // Its end tag follows the text directly (most elements that hold text): closed here, without
        // the stack and another turn of the main loop.
        const char *after = MatchEndTag(next, {nameStart, name.length(), colon});
        if (!after) return E_FAIL;
        hr = m_handler->endElement(name, prefix, local, Offset(after), m_length);
        if (hr != S_OK) return hr;
        next = after;
    } else {
        Open *base = stack.depth < stack.capacity ? stack.base : Grow(stack);
        base[stack.depth++] = {nameStart, name.length(), colon};
    }
    p = next;
    return S_OK;
}

// At "</": the position after the end tag of open, or nullptr when the tag is no such end tag. The name
// must be that of the open element, followed by optional white space and '>'.
inline const char *Parser::MatchEndTag(const char *p, const Open &open) const
{
    const char *const end = m_end;
    const char *q = p + 2;
    if (static_cast<size_t>(end - q) <= open.length || !SameName(q, open.name, open.length, end)) return nullptr;
    q += open.length;
    if (*q != '>') {
        if (!Is(*q, kSpace)) return nullptr; // a longer name, or '/' or '<'
        q = SkipSpace(q, end);
        if (q == end || *q != '>') return nullptr;
    }
    return q + 1;
}

inline HRESULT Parser::EndTag(const char *&p, Stack &stack)
{
    if (stack.depth == 0) return E_FAIL;
    const Open open = stack.base[stack.depth - 1];
    const char *q = MatchEndTag(p, open);
    if (!q) return E_FAIL;
    --stack.depth;

    const KELDASaxString name(open.name, open.length);
    KELDASaxString prefix, local;
    SplitName(name, open.colon, &prefix, &local);
    HRESULT hr = m_handler->endElement(name, prefix, local, Offset(q), m_length);
    p = q;
    return hr;
}

HRESULT Parser::Markup(const char *&p, bool inElement)
{
    if (StartsWith(p, m_end, kCommentOpen) || (inElement && StartsWith(p, m_end, kCDataOpen))) {
        const char *after = SkipCommentOrCData(p, m_end);
        if (!after) return E_FAIL;
        p = after;
        return S_OK;
    }
    if (!inElement && !m_sawRoot && StartsWith(p, m_end, "<!DOCTYPE")) {
        // Up to the '>' outside the internal subset; quoted literals, comments and processing
        // instructions may hold any bracket or quotation mark.
        int depth = 0;
        const char *q = p + 9;
        while (q < m_end) {
            const char c = *q;
            if (c == '"' || c == '\'') {
                const char *close =
                    static_cast<const char *>(std::memchr(q + 1, c, static_cast<size_t>(m_end - q - 1)));
                if (!close) return E_FAIL;
                q = close + 1;
                continue;
            }
            if (c == '<' && StartsWith(q, m_end, kCommentOpen)) {
                const char *after = SkipCommentOrCData(q, m_end);
                if (!after) return E_FAIL;
                q = after;
                continue;
            }
            if (c == '<' && StartsWith(q, m_end, "<?")) {
                // A processing instruction may hold a lone quotation mark: it is no literal.
                const char *close = Find(q + 2, m_end, "?>");
                if (!close) return E_FAIL;
                q = close + 2;
                continue;
            }
            if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth > 0) --depth;
            } else if (c == '>' && depth == 0) {
                p = q + 1;
                return S_OK;
            }
            ++q;
        }
        return E_FAIL;
    }
    return E_FAIL;
}

HRESULT Parser::ProcessingInstruction(const char *&p)
{
    const char *targetStart = p + 2;
    const char *close = Find(targetStart, m_end, "?>");
    if (!close) return E_FAIL;
    const char *q = targetStart;
    while (q < close && !Is(*q, kSpace))
        ++q;
    const KELDASaxString target(targetStart, static_cast<size_t>(q - targetStart));
    p = close + 2;
    if (target.empty()) return E_FAIL;
    if (target.length() == 3 && Text::EqualsNoCaseAscii(target.view(), "xml")) return S_OK; // the declaration
    q = SkipSpace(q, close);
    return m_handler->processingInstruction(target, KELDASaxString(q, static_cast<size_t>(close - q)));
}

// Appends the UTF-8 form of a code point; false for values that are not Unicode scalar values.
bool AppendUtf8(uint32_t cp, CAtlStringA &out)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return true;
}

// Decodes one reference starting at '&'; advances p past it. False for anything but the five
// predefined entities and a valid decimal or hexadecimal character reference.
bool DecodeReference(const char *&p, const char *end, CAtlStringA &out)
{
    static constexpr struct {
        std::string_view name;
        char ch;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto &e : kEntities) {
        if (StartsWith(p, end, e.name)) {
            out += e.ch;
            p += e.name.size();
            return true;
        }
    }
    if (!StartsWith(p, end, "&#")) return false;
    const bool hex = StartsWith(p, end, "&#x");
    const uint32_t base = hex ? 16 : 10;
    const char *q = p + (hex ? 3 : 2);
    uint32_t cp = 0;
    const char *digits = q;
    while (q < end) {
        const char c = *q;
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        if (cp > 0x10FFFF) return false; // stop before the value can wrap
        cp = cp * base + d;
        ++q;
    }
    if (q == digits || q == end || *q != ';') return false;
    if (!AppendUtf8(cp, out)) return false;
    p = q + 1;
    return true;
}

bool DecodeCharacterData(std::string_view raw, CAtlStringA &out)
{
    out.clear();
    out.reserve(raw.size());
    const char *p = raw.data();
    const char *end = p + raw.size();
    while (p < end) {
        // Copy the run up to the next markup character in one go.
        const char *run = p;
        p = Scan(p, end, DecodeStops);
        out.append(run, static_cast<size_t>(p - run));
        if (p == end) break;
        if (*p == '\r') {
            // Line ends read as one line feed, as every XML reader hands them over ("&#13;" stays).
            out += '\n';
            ++p;
            if (p < end && *p == '\n') ++p;
        } else if (*p == '&') {
            if (!DecodeReference(p, end, out)) {
                out.clear();
                return false;
            }
        } else if (StartsWith(p, end, kCommentOpen)) {
            const char *close = Find(p + kCommentOpen.size(), end, kCommentClose);
            p = close ? close + kCommentClose.size() : end;
        } else if (StartsWith(p, end, kCDataOpen)) {
            const char *body = p + kCDataOpen.size();
            const char *close = Find(body, end, kCDataClose);
            out.append(body, static_cast<size_t>((close ? close : end) - body));
            p = close ? close + kCDataClose.size() : end;
        } else {
            out += *p++;
        }
    }
    return true;
}

bool IsUtf16ByteOrderMark(const char *p)
{
    const auto a = static_cast<unsigned char>(p[0]), b = static_cast<unsigned char>(p[1]);
    return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}

// UTF-16 (byte order from the mark, which is dropped) to UTF-8. A lone surrogate becomes U+FFFD; an odd
// length or U+0000, which no XML document may hold, fails.
bool TranscodeUtf16(const char *data, size_t length, std::string &out)
{
    if (length % 2 != 0) return false;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const bool little = p[0] == 0xFF;
    const size_t units = length / 2;
    auto unit = [p, little](size_t i) -> uint32_t {
        return little ? (p[2 * i] | (p[2 * i + 1] << 8)) : ((p[2 * i] << 8) | p[2 * i + 1]);
    };
    out.clear();
    out.reserve(length + length / 2);
    for (size_t i = 1; i < units; ++i) {
        uint32_t cp = unit(i);
        if (cp == 0) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (!AppendUtf8(cp, out)) return false;
    }
    return true;
}

// A document that came with a UTF-16 mark may not call itself something else in its declaration.
bool DeclaresUtf16OrNothing(std::string_view document)
{
    if (document.substr(0, 5) != "<?xml") return true;
    const size_t close = document.find("?>");
    const std::string_view declaration = document.substr(0, close);
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return true;
    size_t q = declaration.find_first_of("\"'", at);
    if (q == std::string_view::npos) return false;
    const size_t end = declaration.find(declaration[q], q + 1);
    if (end == std::string_view::npos) return false;
    const std::string_view name = declaration.substr(q + 1, end - q - 1);
    return Text::EqualsNoCaseAscii(name, "UTF-16") || Text::EqualsNoCaseAscii(name, "UTF-16LE") ||
           Text::EqualsNoCaseAscii(name, "UTF-16BE");
}

} // namespace

CAtlString KELDASaxString::value() const
{
    if (!NeedsDecoding(m_data, m_length)) return Text::FromUtf8(view());
    return Text::FromUtf8(valueA());
}

CAtlStringA KELDASaxString::valueA() const
{
    if (!NeedsDecoding(m_data, m_length)) return CAtlStringA(view());
    CAtlStringA out;
    DecodeCharacterData(view(), out);
    return out;
}

std::string_view KELDASaxString::decodeTo(CAtlStringA &buffer) const
{
    if (!NeedsDecoding(m_data, m_length)) return view();
    DecodeCharacterData(view(), buffer);
    return buffer;
}

int KELDASaxAttributes::IndexOf(std::string_view qualifiedName) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == qualifiedName) return static_cast<int>(i);
    return -1;
}

int KELDASaxAttributes::IndexOf(std::string_view prefix, std::string_view localName) const
{
    if (prefix.empty()) return IndexOf(localName);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const std::string_view n = m_entries[i].name.view();
        if (n.size() == prefix.size() + 1 + localName.size() && n.compare(0, prefix.size(), prefix) == 0 &&
            n[prefix.size()] == ':' && n.compare(prefix.size() + 1, localName.size(), localName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

KELDASaxContentHandler::~KELDASaxContentHandler() = default;
HRESULT KELDASaxContentHandler::startDocument()
{
    return S_OK;
}
HRESULT KELDASaxContentHandler::endDocument()
{
    return S_OK;
}
HRESULT KELDASaxContentHandler::startElement(const KELDASaxString &, const KELDASaxString &, const KELDASaxString &,
                                             const KELDASaxAttributes &, const KELDASaxString &, size_t, size_t)
{
    return S_OK;
}
HRESULT KELDASaxContentHandler::endElement(const KELDASaxString &, const KELDASaxString &, const KELDASaxString &,
                                           size_t, size_t)
{
    return S_OK;
}
HRESULT KELDASaxContentHandler::processingInstruction(const KELDASaxString &, const KELDASaxString &)
{
    return S_OK;
}

HRESULT KELDASax::ReadXml(const char *buffer, size_t length, KELDASaxContentHandler *handler)
{
    if (!handler || (!buffer && length > 0)) return E_INVALIDARG;
    if (!buffer) buffer = "";
    if (length >= 2 && IsUtf16ByteOrderMark(buffer)) {
        // Transcoded once; the views the handler sees point into the UTF-8 copy.
        std::string utf8;
        if (!TranscodeUtf16(buffer, length, utf8) || !DeclaresUtf16OrNothing(utf8)) return E_FAIL;
        Parser parser(utf8.data(), utf8.size(), handler);
        return parser.Run();
    }
    Parser parser(buffer, length, handler);
    return parser.Run();
}

HRESULT KELDASax::ReadXml(const char *buffer, size_t length, KELDASaxContentHandler *handler, const ProgressHook &hook)
{
    if (!handler || !buffer || (length >= 2 && IsUtf16ByteOrderMark(buffer))) return ReadXml(buffer, length, handler);
    Parser parser(buffer, length, handler, hook);
    return parser.Run();
}
