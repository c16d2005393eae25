// The GitHub constructs (tables, task lists, strike-through, autolinks) come
// out of our document as md4c's own HTML renderer sees them: every file in
// data/gfm is rendered by md4c's renderer and, from our blocks and spans, by
// a small renderer here; both are normalised and compared. Task-list boxes
// are dropped from md4c's output since the document does not keep them.
#include <gtest/gtest.h>

#include <md4c-html.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "md_document.h"

namespace {

namespace fs = std::filesystem;

// Runs the same Markdown through md4c's HTML renderer and through parse_document, turns our tree
// into HTML with a small recursive renderer, and compares the two. Blocks recurse into their
// children, while a block's own text and spans go through one inline pass that places tags by byte
// offset. White space and task boxes are evened out before the comparison. Further tests check
// link attributes, code languages and character references, the first two also against fixed
// values.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Null stands for a span that writes no tag, such as an image. render_inline skips those when it
// opens spans, so the closing pass never meets a null name.
const char* open_tag(MD_Span_Kind kind) {
    switch (kind) {
    case MD_Span_Kind::Emphasis: return "em";
    case MD_Span_Kind::Strong: return "strong";
    case MD_Span_Kind::Code: return "code";
    case MD_Span_Kind::Link: return "a";
    case MD_Span_Kind::Strikethrough: return "del";
    case MD_Span_Kind::Underline: return "u";
    default: return nullptr;
    }
}

// Spans are ranges opened in document order; at each offset the spans that
// end there close (innermost first), then those that start there open.
std::string render_inline(const MD_Block* b) {
    const std::string& text = b->text;
    std::vector<size_t> open;
    std::string out;
    // Goes one step past the last byte, so spans that end with the text are still closed.
    for (size_t pos = 0; pos <= text.size(); ++pos) {
        // Runs from the back because the span opened last is the innermost. Erasing there also
        // leaves the lower positions, still to be visited, where they are.
        for (size_t k = open.size(); k-- > 0;) {
            const MD_Span& s = b->spans[open[k]];
            if (s.end != static_cast<int64_t>(pos)) continue;
            out += std::string("</") + open_tag(s.kind) + ">";
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
        }
        // Spans that start at the same offset open in array order, so the outer one has to come
        // first in b->spans for the tags to nest.
        for (size_t i = 0; i < b->spans.size(); ++i) {
            const MD_Span& s = b->spans[i];
            if (s.start != static_cast<int64_t>(pos) || !open_tag(s.kind)) continue;
            out += std::string("<") + open_tag(s.kind);
            if (s.kind == MD_Span_Kind::Link) {
                out += " href=\"" + escape(s.href) + "\"";
                if (!s.title.empty()) out += " title=\"" + escape(s.title) + "\"";
            }
            out += ">";
            // The closing pass for this offset is already over, so an empty span put on the stack
            // would never be closed.
            if (s.end == s.start) out += std::string("</") + open_tag(s.kind) + ">";
            else open.push_back(i);
        }
        if (pos == text.size()) break;
        // A line feed in the text is a hard break; soft ones are already spaces. Going byte by
        // byte does not harm UTF-8, since escape changes only four ASCII characters.
        if (text[pos] == '\n') out += "<br>";
        else out += escape(text.substr(pos, 1));
    }
    return out;
}

// Declared early because rows, cells and children call each other in turn. The flag matters only
// to a row and its cells, so other callers leave it out.
std::string render(const MD_Block* b, bool header_row = false);

std::string render_children(const MD_Block* b) {
    std::string out;
    for (const MD_Block* c : b->children) out += render(c);
    return out;
}

std::string render_table(const MD_Block* t) {
    std::string out = "<table><thead>";
    int64_t row = 0;
    for (const MD_Block* r : t->children) {
        // The head ends when the row number reaches the header count: with one header row, the
        // body opens just before row 1.
        if (row == t->table_header_rows) out += "</thead><tbody>";
        out += render(r, row < t->table_header_rows);
        ++row;
    }
    // row is now the number of rows. If it is no larger than the header count, no body was opened
    // and the head is still the open part.
    out += row > t->table_header_rows ? "</tbody>" : "</thead>";
    return out + "</table>";
}

std::string render(const MD_Block* b, bool header_row) {
    using K = MD_Block_Kind;
    switch (b->kind) {
    case K::Document: return render_children(b);
    case K::Paragraph: return "<p>" + render_inline(b) + "</p>" + render_children(b);
    case K::Heading: {
        const std::string n = std::to_string(b->level);
        return "<h" + n + ">" + render_inline(b) + "</h" + n + ">";
    }
    case K::Code_Block:
        return "<pre><code" + (b->language.empty() ? "" : " class=\"language-" + escape(b->language) + "\"") + ">" +
               escape(b->text) + "</code></pre>";
    case K::Quote: return "<blockquote>" + render_children(b) + "</blockquote>";
    case K::List: {
        std::string tag = b->list_ordered ? "ol" : "ul";
        // A list that starts at 1 gets no attribute, since that is HTML's default and md4c leaves
        // it out too.
        std::string start = b->list_ordered && b->list_start != 1 ? " start=\"" + std::to_string(b->list_start) + "\"" : "";
        return "<" + tag + start + ">" + render_children(b) + "</" + tag + ">";
    }
    // A tight item carries its text itself, so it is written without a paragraph tag and ahead of
    // nested blocks.
    case K::List_Item: return "<li>" + render_inline(b) + render_children(b) + "</li>";
    case K::Table: return render_table(b);
    case K::Table_Row: {
        std::string out = "<tr>";
        for (const MD_Block* c : b->children) out += render(c, header_row);
        return out + "</tr>";
    }
    case K::Table_Cell: {
        const std::string tag = header_row ? "th" : "td";
        std::string align;
        if (b->cell_align != MD_Align::Default) {
            std::string name = md_align_name(b->cell_align);
            // The attribute's values are lower case in md4c's output, so the name is brought to
            // that form.
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(c)); });
            align = " align=\"" + name + "\"";
        }
        return "<" + tag + align + ">" + render_inline(b) + "</" + tag + ">";
    }
    case K::Horizontal_Rule: return "<hr>";
    // Kinds without a case, raw HTML among them, add nothing to the output.
    default: return "";
    }
}

// Searches from the start again after each removal. The string to remove must not be empty, as an
// empty one is always found and the loop would not end.
void erase_all(std::string* s, std::string_view what) {
    for (size_t at; (at = s->find(what)) != std::string::npos;) s->erase(at, what.size());
}

// Collapses white space and drops it next to tags; removes the task-list
// boxes and their item class.
std::string normalise(std::string html) {
    for (size_t at; (at = html.find("<input type=\"checkbox\"")) != std::string::npos;)
        html.erase(at, html.find('>', at) - at + 1);
    erase_all(&html, " class=\"task-list-item\"");
    std::string out;
    for (char c : html) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (space) {
            // A run of white space leaves one space, or none after a tag. A '>' in the text is
            // written as a reference, so one seen here ends a tag.
            if (!out.empty() && out.back() != ' ' && out.back() != '>') out += ' ';
            continue;
        }
        // Takes back a space already written before a tag, so "<p>a  b </p>" becomes "<p>a b</p>".
        // Both sides lose such spaces, so a difference in them is not noticed.
        if (c == '<' && !out.empty() && out.back() == ' ') out.pop_back();
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// md4c hands over its output in pieces through this callback; user is the string that gathers
// them.
void append(const MD_CHAR* text, MD_SIZE size, void* user) { static_cast<std::string*>(user)->append(text, size); }

TEST(MdGfmDiff, BlocksAndSpansAgreeWithTheReferenceRenderer) {
    const fs::path dir = fs::path(std::getenv("VX_SOURCE_DIR")) / "tests/markdown/data/gfm";
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".md") continue;
        ++files;
        // Binary mode keeps the line ends as stored, so both parsers get the exact bytes.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string reference;
        // With this flag md4c copies character references through unresolved; the tests further
        // down pass 0 to have them resolved.
        ASSERT_EQ(md_html(text.data(), static_cast<MD_SIZE>(text.size()), append, &reference, MD_PARSE_FLAGS,
                          MD_HTML_FLAG_VERBATIM_ENTITIES),
                  0);
        MD_Document* document = parse_document(text);
        ASSERT_NE(document, nullptr) << entry.path();
        const std::string ours = render(document->root);
        document_destroy(document);
        EXPECT_EQ(normalise(ours), normalise(reference)) << entry.path();
    }
    // Guards against a directory that holds hardly any .md files, where the loop would pass with
    // little or nothing compared.
    EXPECT_GE(files, 5);
}

// The value of the first `name="..."` attribute in md4c's HTML, with the
// HTML escapes undone and, for a destination, the %XX escapes too.
std::string attribute_of(const std::string& html, const std::string& name, bool url) {
    // The space in front keeps the search from matching the tail of a longer attribute name.
    const std::string lead = " " + name + "=\"";
    size_t at = html.find(lead);
    // Sets a missing attribute apart from one with an empty value.
    if (at == std::string::npos) return "<none>";
    at += lead.size();
    const std::string raw = html.substr(at, html.find('"', at) - at);
    std::string text;
    // One pass from left to right, so what an escape yields is not read again: "&amp;quot;"
    // becomes "&quot;" and not a quotation mark.
    for (size_t i = 0; i < raw.size(); ++i) {
        static const std::pair<const char*, char> escapes[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&lt;", '<'},
                                                               {"&gt;", '>'}};
        bool done = false;
        for (const auto& [e, c] : escapes) {
            if (raw.compare(i, std::strlen(e), e) == 0) {
                text += c;
                // One less than the escape's length, as the loop itself adds the last step.
                i += std::strlen(e) - 1;
                done = true;
                break;
            }
        }
        if (!done) text += raw[i];
    }
    if (!url) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Decodes only a '%' with two hex digits after it; anything else is copied. "%C3%B6" gives
        // the two bytes of one UTF-8 letter.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Character references in link destinations, titles and code info strings
// are resolved to what they stand for, as md4c's renderer reads them.
TEST(MdGfmDiff, ReferencesInDestinationsTitlesAndInfoStringsAreResolved) {
    struct Case {
        const char* markdown;
        const char* href;   // of the first link or image; nullptr: none
        const char* title;  // of the same
        const char* language;  // of the first code block; nullptr: none
    };
    // The expected value is checked against both our document and md4c's HTML. In the case with
    // backslashes the '&' is escaped, so what follows is plain text and the reference must stay as
    // written.
    const Case cases[] = {
        {"[foo](/f&ouml;&ouml; \"f&ouml;&ouml;\")\n", "/f\xC3\xB6\xC3\xB6", "f\xC3\xB6\xC3\xB6", nullptr},
        {"[foo]\n\n[foo]: /f&ouml;&ouml; \"f&ouml;&ouml;\"\n", "/f\xC3\xB6\xC3\xB6", "f\xC3\xB6\xC3\xB6", nullptr},
        {"``` f&ouml;&ouml;\nfoo\n```\n", nullptr, nullptr, "f\xC3\xB6\xC3\xB6"},
        {"```py&#x74;hon\nx = 1\n```\n", nullptr, nullptr, "python"},
        {"[q](?x=1&amp;y=2)\n", "?x=1&y=2", "", nullptr},
        {"[d](/&#35;x \"&#x22;q&#X22; &#169;\")\n", "/#x", "\"q\" \xC2\xA9", nullptr},
        {"![p](p&#0;ic.png)\n", "p\xEF\xBF\xBDic.png", "", nullptr},
        {"[u](/x&nosuchname;y)\n", "/x&nosuchname;y", "", nullptr},
        {"[two](/&ngE;)\n", "/\xE2\x89\xA7\xCC\xB8", "", nullptr},
        {"[esc](/\\&amp; \"\\&quot;\")\n", "/&amp;", "&quot;", nullptr},
        {"[plain](/a/b \"t\")\n", "/a/b", "t", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        const std::string text = c.markdown;
        std::string html;
        ASSERT_EQ(md_html(text.data(), static_cast<MD_SIZE>(text.size()), append, &html, MD_PARSE_FLAGS, 0), 0);
        MD_Document* document = parse_document(text);
        ASSERT_NE(document, nullptr);
        const MD_Span* link = nullptr;
        const MD_Block* code = nullptr;
        // The flat list is in pre-order, so the first match is the first in the source. A link
        // definition needs no skipping, as it leaves no link of its own.
        for (const MD_Block* b : document->blocks) {
            for (const MD_Span& s : b->spans)
                if (!link && (s.kind == MD_Span_Kind::Link || s.kind == MD_Span_Kind::Image)) link = &s;
            if (!code && b->kind == MD_Block_Kind::Code_Block) code = b;
        }
        if (c.href) {
            ASSERT_NE(link, nullptr);
            // md4c writes an image's destination as src and a link's as href.
            const bool image = link->kind == MD_Span_Kind::Image;
            EXPECT_EQ(link->href, c.href);
            EXPECT_EQ(link->title, c.title);
            EXPECT_EQ(attribute_of(html, image ? "src" : "href", true), c.href) << html;
            EXPECT_EQ(attribute_of(html, "title", false), *c.title ? c.title : "<none>") << html;
        }
        if (c.language) {
            ASSERT_NE(code, nullptr);
            EXPECT_EQ(code->language, c.language);
            // The language shows up in md4c's HTML as a class with this prefix.
            EXPECT_EQ(attribute_of(html, "class", false), std::string("language-") + c.language) << html;
        }
        document_destroy(document);
    }
}

// Character references in body text come out as md4c's renderer writes
// them: named ones (HTML's whole table, some standing for two code
// points), decimal and hexadecimal ones, zero and values outside Unicode
// as U+FFFD; what is not a reference, or names nothing, stays as written.
TEST(MdGfmDiff, ReferencesInTextAreResolvedAsTheReferenceRendererDoes) {
    const char* references[] = {
        "&ouml;", "&#169;", "&#x263A;", "&vert;", "&#8239;", "&ngE;", "&AMP;", "&lt;", "&quot;", "&#X41;",
        "&#0000065;", "&#0;", "&#x110000;", "&#9999999;", "&nosuchname;", "&amp", "&#;", "&#x;", "& copy;",
        "&copy", "&#xZ1;",
    };
    // The table cell matters most for "&vert;": it stands for a pipe, but must not split the cell
    // as a typed pipe would.
    for (const char* reference : references) {
        SCOPED_TRACE(reference);
        // In a paragraph, a heading and a table cell alike.
        const std::string text = std::string("a ") + reference + " b\n\n# h" + reference + "\n\n|x|\n|-|\n|" +
                                 reference + "|\n";
        std::string html;
        ASSERT_EQ(md_html(text.data(), static_cast<MD_SIZE>(text.size()), append, &html, MD_PARSE_FLAGS, 0), 0);
        MD_Document* document = parse_document(text);
        ASSERT_NE(document, nullptr);
        // Resolved characters that mean markup, such as the '<' of "&lt;", are escaped again on
        // both sides, so they compare as text and not as tags.
        EXPECT_EQ(normalise(render(document->root)), normalise(html));
        document_destroy(document);
    }
}

}  // namespace
