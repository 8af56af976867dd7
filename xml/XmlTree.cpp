// Node records of the XML document tree, the byte-exact reader and the writer.
#include "xml/XmlTree.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "platform/Utf8.h"

namespace
{

const std::string kEmpty;

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameStart(char c)
{
    return IsLetter(c) || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c);
}

// Bytes 1 to 32 count as blanks when a text is trimmed.
bool IsTrimByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// ---- Entities ------------------------------------------------------------------------------------

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80)
    {
        out += static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes a text may hold that XML 1.0 cannot (NUL, the control bytes other than TAB, LF and CR, and
// bytes that are not part of a well-formed UTF-8 sequence) are written as a reference to this
// private-use block plus the byte, and read back as the byte. Only the bytes the writer maps this way
// are mapped back; any other character of the block stays itself.
constexpr std::uint32_t kByteBlock = 0xE000;

bool IsUnwritableByte(std::uint32_t byte)
{
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || (byte >= 0x80 && byte <= 0xFF);
}

// Length of the well-formed UTF-8 sequence at text[at] that encodes an XML character (not U+FFFE or
// U+FFFF), or 0.
std::size_t XmlCharSequenceLength(std::string_view text, std::size_t at)
{
    const std::size_t length = platform::Utf8SequenceLength(text, at);
    // U+FFFE and U+FFFF are no XML characters.
    if (length == 3 && static_cast<unsigned char>(text[at]) == 0xEF &&
        static_cast<unsigned char>(text[at + 1]) == 0xBF && static_cast<unsigned char>(text[at + 2]) >= 0xBE)
        return 0;
    return length;
}

// Decodes the body of one reference (between '&' and ';'); false when it is not one we know.
bool DecodeReference(std::string_view body, std::string& out)
{
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [name, ch] : kNamed)
    {
        if (body == name)
        {
            out += ch;
            return true;
        }
    }
    if (body.size() < 2 || body[0] != '#')
    {
        return false;
    }
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty())
    {
        return false;
    }
    std::uint32_t value = 0;
    for (const char c : digits)
    {
        std::uint32_t d = 0;
        if (IsDigit(c))
        {
            d = static_cast<std::uint32_t>(c - '0');
        }
        else if (hex && platform::AsciiLower(c) >= 'a' && platform::AsciiLower(c) <= 'f')
        {
            d = static_cast<std::uint32_t>(platform::AsciiLower(c) - 'a' + 10);
        }
        else
        {
            return false;
        }
        value = value * (hex ? 16u : 10u) + d;
        if (value > 0x10FFFF)
        {
            return false; // also stops the value from growing: at most 8 digits get this far
        }
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
    {
        return false;
    }
    if (value >= kByteBlock && value <= kByteBlock + 0xFF && IsUnwritableByte(value - kByteBlock))
    {
        out += static_cast<char>(value - kByteBlock); // a byte XML cannot hold, as the writer wrote it
        return true;
    }
    AppendUtf8(out, value);
    return true;
}

// Longest reference body we look at ("#x0010FFFF" and the like); a longer one stays literal.
constexpr std::size_t kMaxReferenceBody = 10;

std::string DecodeEntities(std::string_view in)
{
    if (in.find('&') == std::string_view::npos)
    {
        return std::string(in);
    }
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size())
    {
        if (in[i] != '&')
        {
            out += in[i++];
            continue;
        }
        const std::string_view window = in.substr(i + 1, kMaxReferenceBody + 1);
        const std::size_t semi = window.find(';');
        if (semi != std::string_view::npos && DecodeReference(window.substr(0, semi), out))
        {
            i += semi + 2;
            continue;
        }
        out += '&'; // unknown or malformed: literal text
        ++i;
    }
    return out;
}

// An attribute value as XML text that every XML 1.0 reader takes and ours reads back byte for byte:
// markup characters as entities, TAB, LF and CR as character references (a reader would turn them
// into blanks otherwise), bytes XML cannot hold as references into kByteBlock.
void AppendEscaped(std::string& out, std::string_view value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        const auto u = static_cast<unsigned char>(c);
        switch (c)
        {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '\t':
            out += "&#9;";
            continue;
        case '\n':
            out += "&#10;";
            continue;
        case '\r':
            out += "&#13;";
            continue;
        default:
            break;
        }
        if (u >= 0x20 && u < 0x80)
        {
            out += c;
            continue;
        }
        const std::size_t sequence = u >= 0x80 ? XmlCharSequenceLength(value, i) : 0;
        if (sequence != 0)
        {
            out.append(value.substr(i, sequence));
            i += sequence - 1;
            continue;
        }
        out += "&#xE0";
        out += kHex[u >> 4];
        out += kHex[u & 0x0F];
        out += ';';
    }
}

// ---- Input ---------------------------------------------------------------------------------------

struct CallbackSource
{
    XmlReader reader;
    void* context;
    bool Get(char& c) { return reader != nullptr && reader(&c, context) != 0; }
};

struct MemorySource
{
    std::string_view data;
    std::size_t pos = 0;
    bool Get(char& c)
    {
        if (pos >= data.size())
        {
            return false;
        }
        c = data[pos++];
        return true;
    }
};

enum class TokenKind
{
    End,
    Blank,
    Newline,
    Name,
    Number,
    String,
    Symbol,
    Other
};

struct Token
{
    TokenKind kind = TokenKind::End;
    std::string text; // " " for blanks, "\n" for a newline; a string's bytes without the quotes
};

bool IsSymbol(std::string_view s)
{
    static constexpr std::string_view kSymbols[] = {"=", "<",  "</", "<!", "<!-", "<!--", "<?", ">",
                                                    "/", "/>", "-",  "--", "-->", "?",    "?>"};
    for (const auto sym : kSymbols)
    {
        if (s == sym)
        {
            return true;
        }
    }
    return false;
}

bool IsSymbolToken(const Token& t, std::string_view symbol)
{
    return t.kind == TokenKind::Symbol && t.text == symbol;
}

// Splits the filtered byte stream into tokens, with one token of look-ahead.
template <class Source> class Tokenizer
{
public:
    explicit Tokenizer(Source& source) : source_(source) {}

    const Token& Peek()
    {
        if (!hasPeek_)
        {
            Read(peek_);
            hasPeek_ = true;
        }
        return peek_;
    }

    Token Next()
    {
        Peek();
        hasPeek_ = false;
        return std::move(peek_);
    }

    bool PeekIs(TokenKind kind, std::string_view text = {})
    {
        const Token& t = Peek();
        return t.kind == kind && (text.empty() || t.text == text);
    }

    void SkipBlanks()
    {
        while (PeekIs(TokenKind::Blank) || PeekIs(TokenKind::Newline))
        {
            Next();
        }
    }

private:
    // A byte 0 or the end of the input ends it for good; bytes 1-9 and 11-31 are dropped.
    bool Fetch(char& c)
    {
        while (!ended_)
        {
            char b = 0;
            if (!source_.Get(b) || b == '\0')
            {
                ended_ = true;
                break;
            }
            const auto u = static_cast<unsigned char>(b);
            if (u < 32 && u != 10)
            {
                continue;
            }
            c = b;
            return true;
        }
        return false;
    }

    bool PeekByte(char& c)
    {
        if (!hasByte_)
        {
            hasByte_ = Fetch(byte_);
        }
        c = byte_;
        return hasByte_;
    }

    void Consume() { hasByte_ = false; }

    void Read(Token& t)
    {
        t.text.clear();
        char c = 0;
        if (!PeekByte(c))
        {
            t.kind = TokenKind::End;
            return;
        }
        if (c == ' ')
        {
            while (PeekByte(c) && c == ' ')
            {
                Consume();
            }
            t.kind = TokenKind::Blank;
            t.text = " ";
        }
        else if (c == '\n')
        {
            Consume();
            t.kind = TokenKind::Newline;
            t.text = "\n";
        }
        else if (IsNameStart(c))
        {
            while (PeekByte(c) && IsNameChar(c))
            {
                t.text += c;
                Consume();
            }
            t.kind = TokenKind::Name;
        }
        else if (IsDigit(c))
        {
            // A number token holds at most 15 digits; a longer run continues in the next token.
            while (t.text.size() < 15 && PeekByte(c) && IsDigit(c))
            {
                t.text += c;
                Consume();
            }
            t.kind = TokenKind::Number;
        }
        else if (c == '"')
        {
            Consume();
            while (PeekByte(c) && c != '"')
            {
                t.text += c;
                Consume();
            }
            if (PeekByte(c))
            {
                Consume(); // the closing quote
            }
            t.kind = TokenKind::String;
        }
        else
        {
            t.text = c;
            Consume();
            t.kind = TokenKind::Other;
            if (IsSymbol(t.text))
            {
                t.kind = TokenKind::Symbol;
                while (PeekByte(c) && IsSymbol(t.text + c))
                {
                    t.text += c;
                    Consume();
                }
            }
        }
    }

    Source& source_;
    Token peek_;
    bool hasPeek_ = false;
    char byte_ = 0;
    bool hasByte_ = false;
    bool ended_ = false;
};

// ---- Parser --------------------------------------------------------------------------------------

enum class ItemKind
{
    None, // end of input, or malformed input that ends the parse
    Node, // a complete element or a text node
    Open, // an open start tag (text "Begin")
    End   // an end tag (text "End")
};

struct Item
{
    ItemKind kind = ItemKind::None;
    XmlNode* node = nullptr;
};

Item MakeItem(ItemKind kind, std::string name, const char* mark)
{
    XmlNode* node = XmlNewNode();
    node->name = std::move(name);
    node->text = mark;
    return {kind, node};
}

template <class Source> Item ParseStartTag(Tokenizer<Source>& tz)
{
    tz.SkipBlanks();
    if (!tz.PeekIs(TokenKind::Name))
    {
        return {};
    }
    Item item = MakeItem(ItemKind::Node, tz.Next().text, "");
    XmlNode* lastAttribute = nullptr;
    for (;;)
    {
        tz.SkipBlanks();
        if (!tz.PeekIs(TokenKind::Name))
        {
            break;
        }
        XmlNode* attribute = XmlNewNode();
        attribute->name = tz.Next().text;
        tz.SkipBlanks();
        if (tz.PeekIs(TokenKind::Symbol, "="))
        {
            tz.Next();
            tz.SkipBlanks();
        }
        if (tz.PeekIs(TokenKind::String))
        {
            attribute->text = DecodeEntities(tz.Next().text);
        }
        (lastAttribute != nullptr ? lastAttribute->attributes : item.node->attributes) = attribute;
        lastAttribute = attribute;
    }
    if (tz.PeekIs(TokenKind::Symbol, "/>"))
    {
        tz.Next();
        return item;
    }
    if (tz.PeekIs(TokenKind::Symbol, ">"))
    {
        tz.Next();
        item.kind = ItemKind::Open;
        item.node->text = "Begin";
        return item;
    }
    XmlFreeNode(item.node);
    return {};
}

template <class Source> Item ParseEndTag(Tokenizer<Source>& tz)
{
    tz.SkipBlanks();
    if (!tz.PeekIs(TokenKind::Name))
    {
        return {};
    }
    std::string name = tz.Next().text;
    tz.SkipBlanks();
    if (!tz.PeekIs(TokenKind::Symbol, ">"))
    {
        return {};
    }
    tz.Next();
    return MakeItem(ItemKind::End, std::move(name), "End");
}

// Text up to the next "<" or "</": line ends count as blanks, runs of blanks become one, the
// text is trimmed but keeps one trailing blank when it ended with one.
template <class Source> Item ParseText(Tokenizer<Source>& tz, Token first)
{
    std::string text;
    auto add = [&text](const Token& t)
    {
        if (t.kind == TokenKind::Blank || t.kind == TokenKind::Newline)
        {
            if (text.empty() || text.back() != ' ')
            {
                text += ' ';
            }
        }
        else
        {
            text += t.text;
        }
    };
    add(first);
    while (!tz.PeekIs(TokenKind::End) && !tz.PeekIs(TokenKind::Symbol, "<") &&
           !tz.PeekIs(TokenKind::Symbol, "</"))
    {
        add(tz.Next());
    }
    const bool endedWithBlank = !text.empty() && IsTrimByte(text.back());
    std::size_t begin = 0;
    while (begin < text.size() && IsTrimByte(text[begin]))
    {
        ++begin;
    }
    std::size_t end = text.size();
    while (end > begin && IsTrimByte(text[end - 1]))
    {
        --end;
    }
    std::string trimmed = text.substr(begin, end - begin);
    if (endedWithBlank)
    {
        trimmed += ' ';
    }
    Item item = MakeItem(ItemKind::Node, "", "");
    item.node->text = DecodeEntities(trimmed);
    return item;
}

// One comment and then one declaration (or processing instruction) are skipped in front of an item,
// in that order only: a comment that follows the declaration is read as text.
template <class Source> Item ParseItem(Tokenizer<Source>& tz)
{
    tz.SkipBlanks();
    if (tz.PeekIs(TokenKind::Symbol, "<!--"))
    {
        tz.Next();
        while (!tz.PeekIs(TokenKind::End) && !IsSymbolToken(tz.Next(), "-->"))
        {
        }
    }
    tz.SkipBlanks();
    if (tz.PeekIs(TokenKind::Symbol, "<?"))
    {
        tz.Next();
        while (!tz.PeekIs(TokenKind::End) && !IsSymbolToken(tz.Next(), "?>"))
        {
        }
    }
    tz.SkipBlanks();
    if (tz.PeekIs(TokenKind::End))
    {
        return {};
    }
    Token t = tz.Next();
    if (IsSymbolToken(t, "<"))
    {
        return ParseStartTag(tz);
    }
    if (IsSymbolToken(t, "</"))
    {
        return ParseEndTag(tz);
    }
    return ParseText(tz, std::move(t));
}

// A run of linked nodes being collected; appending keeps document order.
struct Chain
{
    XmlNode* head = nullptr;
    XmlNode* tail = nullptr;

    void Append(XmlNode* node) // a single node whose `next` is null
    {
        (tail != nullptr ? tail->next : head) = node;
        tail = node;
    }

    void Append(const Chain& other)
    {
        if (other.head == nullptr)
        {
            return;
        }
        (tail != nullptr ? tail->next : head) = other.head;
        tail = other.tail;
    }
};

// Builds the tree from the items without recursion. Only open start tags are kept on the stack:
// every other item just joins the level it was found on. An end tag closes the nearest open
// element of its name (without regard to case); the open elements it passes stay unclosed
// ("Begin", no children) and what followed them becomes their following siblings. An end tag that
// closes nothing stops the parse: the document is then that end item followed by everything read
// before it. The end of the input keeps everything read so far.
template <class Source> XmlNode* BuildTree(Tokenizer<Source>& tz)
{
    struct Frame
    {
        XmlNode* open;
        Chain collected;
    };
    Chain document;
    std::vector<Frame> stack;
    auto level = [&]() -> Chain& { return stack.empty() ? document : stack.back().collected; };

    for (;;)
    {
        Item item = ParseItem(tz);
        switch (item.kind)
        {
        case ItemKind::None:
            while (!stack.empty())
            {
                Frame frame = stack.back();
                stack.pop_back();
                level().Append(frame.open);
                level().Append(frame.collected);
            }
            return document.head;

        case ItemKind::Node:
            level().Append(item.node);
            break;

        case ItemKind::Open:
            if (stack.size() >= kXmlMaxDepth)
            {
                XmlFreeNode(item.node);
                for (const Frame& frame : stack)
                {
                    XmlFreeNode(frame.open);
                    XmlFreeNode(frame.collected.head);
                }
                XmlFreeNode(document.head);
                return nullptr;
            }
            stack.push_back({item.node, {}});
            break;

        case ItemKind::End:
        {
            Chain followers;
            bool closed = false;
            while (!stack.empty() && !closed)
            {
                Frame frame = stack.back();
                stack.pop_back();
                if (XmlStrEqualNoCase(frame.open, item.node->name))
                {
                    frame.open->text.clear();
                    frame.collected.Append(followers);
                    frame.open->child = frame.collected.head;
                    level().Append(frame.open);
                    XmlFreeNode(item.node);
                    closed = true;
                }
                else
                {
                    Chain passed;
                    passed.Append(frame.open);
                    passed.Append(frame.collected);
                    passed.Append(followers);
                    followers = passed;
                }
            }
            if (!closed)
            {
                Chain result;
                result.Append(item.node);
                result.Append(document);
                result.Append(followers);
                return result.head;
            }
            break;
        }
        }
    }
}

template <class Source> XmlNode* ParseFrom(Source& source)
{
    Tokenizer<Source> tz(source);
    return BuildTree(tz);
}

// ---- Output --------------------------------------------------------------------------------------

void AppendToString(const char* text, std::size_t length, void* context)
{
    static_cast<std::string*>(context)->append(text, length);
}

} // namespace

// ---- Records -------------------------------------------------------------------------------------

XmlNode* XmlNewNode()
{
    return new XmlNode();
}

namespace
{
std::atomic<std::uint64_t> g_freeGeneration{0};
} // namespace

std::uint64_t XmlFreeGeneration()
{
    return g_freeGeneration.load(std::memory_order_acquire);
}

void XmlFreeNode(XmlNode* node)
{
    if (node != nullptr)
    {
        g_freeGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    // An explicit stack, so that neither depth nor length of the tree can exhaust the call stack.
    std::vector<XmlNode*> pending;
    if (node != nullptr)
    {
        pending.push_back(node);
    }
    while (!pending.empty())
    {
        XmlNode* n = pending.back();
        pending.pop_back();
        for (XmlNode* link : {n->attributes, n->next, n->child})
        {
            if (link != nullptr)
            {
                pending.push_back(link);
            }
        }
        delete n;
    }
}

void XmlSetString(std::string& field, std::string_view text)
{
    field.assign(text);
}

bool XmlEqualNoCase(std::string_view a, std::string_view b)
{
    return platform::EqualsNoCase(a, b);
}

bool XmlStrEqualNoCase(const XmlNode* record, std::string_view text)
{
    return record != nullptr && XmlEqualNoCase(record->name, text);
}

bool XmlCompareName(const XmlNode* node, std::string_view name)
{
    return XmlStrEqualNoCase(node, name);
}

const std::string& XmlGetName(const XmlNode* node)
{
    return node != nullptr ? node->name : kEmpty;
}

void XmlSetName(XmlNode* node, std::string_view name)
{
    if (node != nullptr)
    {
        XmlSetString(node->name, name);
    }
}

const std::string& XmlGetText(const XmlNode* node)
{
    return node != nullptr ? node->text : kEmpty;
}

XmlNode* XmlFindSibling(XmlNode* node, std::optional<std::string_view> name, XmlNodePredicate predicate)
{
    for (XmlNode* n = node; n != nullptr; n = n->next)
    {
        if ((!name || XmlStrEqualNoCase(n, *name)) && (predicate == nullptr || predicate(n)))
        {
            return n;
        }
    }
    return nullptr;
}

XmlAttribute* XmlFindAttribute(const XmlNode* node, std::string_view name)
{
    for (XmlAttribute* a = node != nullptr ? node->attributes : nullptr; a != nullptr; a = a->attributes)
    {
        if (XmlStrEqualNoCase(a, name))
        {
            return a;
        }
    }
    return nullptr;
}

const std::string& XmlGetAttribute(const XmlNode* node, std::string_view name)
{
    const XmlAttribute* a = XmlFindAttribute(node, name);
    return a != nullptr ? a->text : kEmpty;
}

void XmlSetAttribute(XmlNode* node, std::string_view name, std::string_view value)
{
    if (node == nullptr)
    {
        return;
    }
    XmlNode** link = &node->attributes;
    for (; *link != nullptr; link = &(*link)->attributes)
    {
        if (XmlStrEqualNoCase(*link, name))
        {
            XmlSetString((*link)->text, value);
            return;
        }
    }
    XmlAttribute* a = XmlNewNode();
    a->name.assign(name);
    a->text.assign(value);
    *link = a;
}

int XmlGetAttributeCount(const XmlNode* node)
{
    int count = 0;
    for (const XmlAttribute* a = node != nullptr ? node->attributes : nullptr; a != nullptr;
         a = a->attributes)
    {
        ++count;
    }
    return count;
}

bool XmlAttributeIs(const XmlNode* node, std::string_view name, std::string_view value)
{
    return XmlEqualNoCase(XmlGetAttribute(node, name), value);
}

void XmlSetText(XmlNode* node, std::string_view text)
{
    if (node != nullptr)
    {
        XmlSetString(node->text, text);
    }
}

bool XmlTextIs(const XmlNode* node, std::string_view text)
{
    return node != nullptr && XmlEqualNoCase(node->text, text);
}

void XmlSetSpareText(XmlNode* node, std::string_view text)
{
    if (node != nullptr)
    {
        node->spareText.emplace(text);
    }
}

const std::string& XmlGetSpareText(const XmlNode* node)
{
    return node != nullptr && node->spareText ? *node->spareText : kEmpty;
}

XmlNode* XmlFindBySpareText(XmlNode* node, std::string_view text)
{
    // Depth first: the node, then its children's subtree, then its following siblings.
    std::vector<XmlNode*> pending;
    if (node != nullptr)
    {
        pending.push_back(node);
    }
    while (!pending.empty())
    {
        XmlNode* n = pending.back();
        pending.pop_back();
        if (n->spareText && XmlEqualNoCase(*n->spareText, text))
        {
            return n;
        }
        if (n->next != nullptr)
        {
            pending.push_back(n->next);
        }
        if (n->child != nullptr)
        {
            pending.push_back(n->child);
        }
    }
    return nullptr;
}

// ---- Reading -------------------------------------------------------------------------------------

XmlNode* XmlParse(XmlReader reader, void* context)
{
    CallbackSource source{reader, context};
    return ParseFrom(source);
}

XmlNode* XmlParseString(std::string_view text)
{
    MemorySource source{text};
    return ParseFrom(source);
}

XmlNode* XmlLoadFile(const std::string& path)
{
    // Only a regular file: a named pipe would hold the caller, a device may never end.
    std::FILE* file = platform::OpenRegularFileForReading(path);
    if (file == nullptr)
    {
        return nullptr;
    }
    std::string data;
    char buffer[65536];
    for (;;)
    {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        data.append(buffer, n);
        if (n < sizeof buffer)
        {
            break;
        }
    }
    // A read error (a folder, a failing disk) gives no tree rather than half of one.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? nullptr : XmlParseString(data);
}

// ---- Writing -------------------------------------------------------------------------------------

void XmlWrite(char indentChar, int indentCount, const XmlNode* node, XmlSink sink, void* context,
              std::string_view header)
{
    if (sink == nullptr)
    {
        return;
    }
    std::string unit = "  ";
    if (indentChar != '\0' && indentCount >= 1)
    {
        unit.assign(static_cast<std::size_t>(indentCount), indentChar);
    }
    std::string line;
    auto indent = [&](std::size_t depth)
    {
        for (std::size_t i = 0; i < depth; ++i)
        {
            line += unit;
        }
    };
    auto emit = [&]()
    {
        sink(line.data(), line.size(), context);
        line.clear();
    };

    if (!header.empty())
    {
        line.assign(header);
        line += "\r\n";
        emit();
    }
    // Iterative walk: `open` holds the elements whose end tags are still to be written.
    std::vector<const XmlNode*> open;
    const XmlNode* current = node;
    for (;;)
    {
        while (current != nullptr)
        {
            if (current->name.empty())
            {
                current = current->next; // text nodes and unnamed nodes are never written
                continue;
            }
            indent(open.size());
            line += '<';
            line += current->name;
            for (const XmlAttribute* a = current->attributes; a != nullptr; a = a->attributes)
            {
                line += ' ';
                line += a->name;
                line += "=\"";
                AppendEscaped(line, a->text);
                line += '"';
            }
            if (current->child != nullptr)
            {
                line += ">\r\n";
                emit();
                open.push_back(current);
                current = current->child;
                continue;
            }
            line += "/>\r\n";
            emit();
            current = current->next;
        }
        if (open.empty())
        {
            break;
        }
        const XmlNode* parent = open.back();
        open.pop_back();
        indent(open.size());
        line += "</";
        line += parent->name;
        line += ">\r\n";
        emit();
        current = parent->next;
    }
}

std::string XmlWriteToString(char indentChar, int indentCount, const XmlNode* node, std::string_view header)
{
    std::string out;
    XmlWrite(indentChar, indentCount, node, AppendToString, &out, header);
    return out;
}

bool XmlSaveFile(char indentChar, int indentCount, const XmlNode* node, const std::string& path,
                 std::string_view header)
{
    if (path.empty())
    {
        return false;
    }
    return platform::ReplaceFileContents(path, XmlWriteToString(indentChar, indentCount, node, header));
}
