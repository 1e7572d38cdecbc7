/*
 * Turns vCard text into a MemoryAddrBook. Unfold joins physical lines into logical ones, Parse
 * splits each into name, types and value, ParseVCards decodes the values of 2.1 cards, and Take
 * stores them in the open Card. Once all lines are read, each Card becomes a person or a list.
 * Unfold and ParseVCards each track the card's version, and both take it for 2.1 until a VERSION
 * line says otherwise, so the order of lines within a card matters.
 */
#include "platform/addrbook/vcard_addrbook.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>

#include "base/ascii.h"
#include "platform/paths/paths.h"

namespace kv::addrbook {

namespace {

// The parameters of a content line: what lies before its first colon
// outside quotes (the whole line when it has none).
std::string_view NameAndParameters(std::string_view line) {
    // A colon inside quotes belongs to a parameter value. Parse looks for the end of the
    // parameters by the same rule, and the two must stay in step.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

// vCard 2.1's quoted-printable values: ENCODING=QUOTED-PRINTABLE, or the
// bare QUOTED-PRINTABLE parameter.
bool QuotedPrintable(std::string_view line) {
    const std::string params = kv::ascii_lower(NameAndParameters(line));
    size_t at = 0;
    while ((at = params.find("quoted-printable", at)) != std::string::npos) {
        const char before = at > 0 ? params[at - 1] : '\0';
        // 16 is the length of "quoted-printable". The characters on both sides are checked so that
        // only a whole parameter or a whole value counts: "x-quoted-printable" has "-" before it
        // and is passed over.
        const size_t end = at + 16;
        if ((before == ';' || before == '=') && (end == params.size() || params[end] == ';'))
            return true;
        at = end;
    }
    return false;
}

// Which rules a card follows: 2.1 (also a card that names no version) or
// the later ones, where quoted-printable and charsets are not part of it.
bool LaterVersion(std::string_view line) {
    // "version:" takes 8 characters, so index 8 is the first of the value: "VERSION:3.0" gives "3"
    // and is later, "VERSION:2.1" is not. An empty value leaves the card under the 2.1 rules.
    return kv::ascii_lower(NameAndParameters(line)) == "version" && line.size() > 8 &&
           line.substr(8, 1) != "2";
}

// Physical lines joined where a line starts with a space or tab, and, in a
// 2.1 card, where a quoted-printable value ends in "=" (a soft line break).
std::vector<std::string> Unfold(std::string_view text) {
    std::vector<std::string> lines;
    bool later = false; // the card declared 3.0 or 4.0
    bool soft = false;  // the last line ended in a soft line break
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Tested before folding, because a line after a soft break is appended whole: a leading
        // space there is part of the text, whereas a folded line loses its first character.
        if (soft && !lines.empty())
            lines.back().append(line);
        else if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back().append(line.substr(1));
        else
            lines.emplace_back(line);
        // The joined line is examined, not the physical one, because a continuation has no
        // parameters of its own. This lets a value run over many soft breaks.
        const std::string& logical = lines.back();
        if (kv::ascii_lower(logical) == "begin:vcard")
            later = false;
        else if (LaterVersion(logical))
            later = true;
        soft = !later && !logical.empty() && logical.back() == '=' && QuotedPrintable(logical);
        // The "=" only marks the break and is no part of the value.
        if (soft)
            lines.back().pop_back();
        pos = end + 1;
    }
    return lines;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "=XX" to its byte; an "=" that starts no pair stays as it is.
std::string DecodeQuotedPrintable(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // Two characters must follow the "=". "a=3Db" has 3 and D, which make 3 * 16 + 13 = 61,
        // the code of "=", so the result is "a=b".
        if (value[i] == '=' && i + 2 < value.size()) {
            const int hi = HexDigit(value[i + 1]), lo = HexDigit(value[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// Text in a named charset as UTF-8, through iconv; nothing when the charset
// is unknown or the text is not in it.
std::optional<std::string> ToUtf8(const std::string& text, const std::string& charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == iconv_t(-1))
        return std::nullopt;
    std::string out;
    char buf[1024];
    // iconv takes a non-const pointer but does not write to its input.
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    bool ok = true;
    while (ok && in_left > 0) {
        char* to = buf;
        size_t to_left = sizeof buf;
        // E2BIG only means that buf is full: what was converted is appended and the loop goes on
        // with the rest. Any other error, such as an invalid or cut-off sequence, gives up the
        // whole text.
        if (iconv(cd, &in, &in_left, &to, &to_left) == size_t(-1) && errno != E2BIG)
            ok = false;
        out.append(buf, size_t(to - buf));
    }
    char* to = buf;
    size_t to_left = sizeof buf;
    // A call without input writes out what the converter still holds back.
    if (ok && iconv(cd, nullptr, nullptr, &to, &to_left) != size_t(-1))
        out.append(buf, size_t(to - buf));
    iconv_close(cd);
    return ok ? std::optional<std::string>(out) : std::nullopt;
}

struct ContentLine {
    std::string name;            // lower case, without group
    std::set<std::string> types; // lower case: TYPE values and bare 2.1 parameters
    std::string value;           // raw, or decoded where a 2.1 card asks for it
    bool quoted_printable = false;
    std::string charset; // CHARSET= of a 2.1 card, as given
};

// Returns false for a line without a colon and leaves out as it was. Quotes stay in the parts
// while splitting and are removed later from types and charset.
bool Parse(const std::string& line, ContentLine& out) {
    // The name and parameters end at the first colon outside quotes.
    bool quoted = false;
    size_t colon = std::string::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos)
        return false;
    out.value = line.substr(colon + 1);
    std::vector<std::string> parts;
    std::string cur;
    quoted = false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    std::string name = parts[0];
    // The group prefix ends at the last dot: "item1.EMAIL" becomes "EMAIL".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(dot + 1);
    out.name = kv::ascii_lower(name);
    // ParseVCards reuses one ContentLine for all lines, so types, encoding and charset of the line
    // before must be cleared.
    out.types.clear();
    out.quoted_printable = false;
    out.charset.clear();
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string p = kv::ascii_lower(parts[i]);
        std::string values = p;
        if (p == "quoted-printable") {
            out.quoted_printable = true;
            continue;
        }
        if (const size_t eq = p.find('='); eq != std::string::npos) {
            const std::string key = p.substr(0, eq);
            values = p.substr(eq + 1);
            if (key == "encoding") {
                // Assigned rather than only set, so of several ENCODING parameters the last
                // decides.
                out.quoted_printable = values == "quoted-printable";
                continue;
            }
            if (key == "charset") {
                // Cut from the part as written, not from the lower-case copy; the offset fits both
                // because ASCII folding keeps the length.
                out.charset = parts[i].substr(eq + 1);
                out.charset.erase(std::remove(out.charset.begin(), out.charset.end(), '"'),
                                  out.charset.end());
                continue;
            }
            // The number is ignored: PREF=100 marks an address as preferred just as PREF=1 does.
            if (key == "pref") {
                out.types.insert("pref");
                continue;
            }
            if (key != "type")
                continue;
        }
        size_t start = 0;
        // Splits at commas first and strips quotes afterwards: "home,fax" in quotes yields the
        // types home and fax. A bare 2.1 parameter such as FAX comes here too, as a list of one.
        while (start <= values.size()) {
            size_t end = values.find(',', start);
            if (end == std::string::npos)
                end = values.size();
            std::string v = values.substr(start, end - start);
            v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
            if (!v.empty())
                out.types.insert(v);
            start = end + 1;
        }
    }
    return true;
}

// Text value escapes; components split at unescaped separators.
std::vector<std::string> Components(const std::string& value, char separator) {
    // Starts with one empty component, so the result is never empty and Take may read element 0
    // unchecked.
    std::vector<std::string> out(1);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // An escaped character is taken literally and cannot separate: "Co\, Ltd;Sales" split at
        // ";" gives "Co, Ltd" and "Sales". A backslash at the very end has nothing to escape and
        // stays.
        if (c == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            out.back() += (n == 'n' || n == 'N') ? std::string("\r\n") : std::string(1, n);
        } else if (c == separator) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}
std::string Text(const std::string& value) {
    std::string out;
    // With NUL as separator, commas and semicolons stay in the text; only NUL bytes themselves are
    // lost when the parts are joined.
    for (const std::string& part : Components(value, '\0'))
        out += part;
    return out;
}

std::string StripUuid(std::string s) {
    // Applied to UID and MEMBER values alike, so that a list finds its members whichever of the
    // two has the prefix.
    if (kv::ascii_lower(s.substr(0, 9)) == "urn:uuid:")
        s = s.substr(9);
    return s;
}

struct Card {
    std::string uid, fn, n, org, note;
    bool group = false;
    std::vector<std::string> members;
    std::vector<std::string> emails;
    // Index into emails of the first address marked preferred, or -1 when there is none.
    int pref = -1;
    std::string primary_fax, business_fax, home_fax;
};

// Stores one line in the card by its name and ignores names it does not know. A repeated name,
// note, uid or kind replaces the earlier one, members and emails add up, and each fax slot keeps
// its first non-empty number.
void Take(Card& card, const ContentLine& l) {
    if (l.name == "fn")
        card.fn = Text(l.value);
    else if (l.name == "n") {
        const auto c = Components(l.value, ';');
        const std::string family = c.size() > 0 ? c[0] : "", given = c.size() > 1 ? c[1] : "";
        card.n = given.empty() ? family : (family.empty() ? given : given + " " + family);
    } else if (l.name == "org")
        card.org = Components(l.value, ';')[0];
    else if (l.name == "note")
        card.note = Text(l.value);
    else if (l.name == "uid")
        card.uid = StripUuid(Text(l.value));
    else if (l.name == "kind" || l.name == "x-addressbookserver-kind")
        card.group = kv::ascii_lower(Text(l.value)) == "group";
    else if (l.name == "member" || l.name == "x-addressbookserver-member")
        card.members.push_back(StripUuid(Text(l.value)));
    else if (l.name == "email") {
        if (l.types.count("pref") && card.pref < 0)
            card.pref = int(card.emails.size());
        card.emails.push_back(Text(l.value));
    } else if (l.name == "tel" && l.types.count("fax")) {
        std::string number = Text(l.value);
        if (kv::ascii_lower(number.substr(0, 4)) == "tel:")
            number = number.substr(4);
        // WORK is tested first, so a fax marked both work and home is a business number.
        std::string& slot = l.types.count("work")   ? card.business_fax
                            : l.types.count("home") ? card.home_fax
                                                    : card.primary_fax;
        if (slot.empty())
            slot = number;
    }
}

} // namespace

std::unique_ptr<MemoryAddrBook> ParseVCards(std::string_view text) {
    std::vector<Card> cards;
    // Counts open BEGIN:VCARD lines. Only lines at depth 1 reach Take, so the properties of a card
    // nested in another are not mixed into the outer one.
    int depth = 0;
    bool later = false; // the card follows 3.0 or 4.0
    ContentLine l;
    for (const std::string& line : Unfold(text)) {
        if (!Parse(line, l))
            continue;
        if (l.name == "begin" && kv::ascii_lower(l.value) == "vcard") {
            if (depth++ == 0)
                cards.emplace_back();
            later = false;
            continue;
        }
        if (l.name == "version")
            later = !l.value.empty() && l.value[0] != '2';
        if (!later) {
            // 2.1: the value's transfer encoding, then its charset.
            if (l.quoted_printable)
                l.value = DecodeQuotedPrintable(l.value);
            if (!l.charset.empty() && kv::ascii_lower(l.charset) != "utf-8") {
                if (auto utf8 = ToUtf8(l.value, l.charset))
                    l.value = *utf8;
            }
        }
        if (l.name == "end" && kv::ascii_lower(l.value) == "vcard") {
            // Stops at 0, so a stray END does not make the next BEGIN count as still outside a
            // card.
            depth = std::max(0, depth - 1);
            continue;
        }
        if (depth == 1)
            Take(cards.back(), l);
    }
    auto book = std::make_unique<MemoryAddrBook>();
    std::set<std::string> used;
    for (size_t i = 0; i < cards.size(); ++i) {
        Card& c = cards[i];
        std::string id = c.uid;
        // The first card with a given uid keeps it; a later one with the same uid, or one without
        // any, is named by its position, such as "#1" for the second card.
        if (id.empty() || used.count(id)) {
            // Formatted whole: GCC's -Wrestrict at -O3 takes the inlined
            // copies of "#" + std::to_string(i) for overlapping ones.
            char number[24];
            std::snprintf(number, sizeof number, "#%zu", i);
            id = number;
        }
        used.insert(id);
        const std::string name = c.fn.empty() ? c.n : c.fn;
        if (c.group) {
            // Of a group only the name and the members are kept. Members may name cards further
            // down, as the book looks them up only when asked.
            book->AddList(id, name, c.members);
            continue;
        }
        Row props;
        // Empty values are left out instead of stored as empty text, so that GetProps answers them
        // with the error type.
        if (!name.empty())
            props.push_back(Prop::Text(PR_DISPLAY_NAME, name));
        if (!c.org.empty())
            props.push_back(Prop::Text(PR_COMPANY_NAME, c.org));
        if (!c.note.empty())
            props.push_back(Prop::Text(PR_COMMENT, c.note));
        if (!c.emails.empty()) {
            // Without a preferred address the first is the default. The index is in range, since
            // pref was taken just before its address was added.
            const int def = c.pref >= 0 ? c.pref : 0;
            props.push_back(Prop::Text(PR_EMAIL_ADDRESS, c.emails[size_t(def)]));
            props.push_back(Prop::Text(PR_ADDRTYPE, "SMTP"));
            props.push_back(Prop::List(PR_CONTACT_EMAIL_ADDRESSES, c.emails));
            // Runs parallel to the address list, with one type for each address.
            props.push_back(Prop::List(PR_CONTACT_ADDRTYPES,
                                       std::vector<std::string>(c.emails.size(), "SMTP")));
            props.push_back(Prop::Long(PR_CONTACT_DEFAULT_ADDRESS_INDEX, def));
        }
        if (!c.primary_fax.empty())
            props.push_back(Prop::Text(PR_PRIMARY_FAX_NUMBER, c.primary_fax));
        if (!c.business_fax.empty())
            props.push_back(Prop::Text(PR_BUSINESS_FAX_NUMBER, c.business_fax));
        if (!c.home_fax.empty())
            props.push_back(Prop::Text(PR_HOME_FAX_NUMBER, c.home_fax));
        book->AddPerson(id, std::move(props));
    }
    return book;
}

int32_t OpenVCardFile(const std::string& path, std::unique_ptr<AddrBook>& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return MAPI_E_NOT_FOUND;
    // The size is checked before the buffer is allocated, and directories, pipes and devices are
    // refused. A file of exactly kMaxVCardFile bytes is still read.
    if (!S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxVCardFile)
        return MAPI_E_CALL_FAILED;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return MAPI_E_CALL_FAILED;
    std::string text(size_t(st.st_size), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // If the file shrank after stat, only the bytes really read are parsed and not the zero
    // padding.
    text.resize(size_t(in.gcount()));
    // out is set only on success. A file without any card also succeeds, with an empty book.
    out = ParseVCards(text);
    return S_OK;
}

std::string DefaultVCardFile() {
    return kv::paths::app_data_folder() + "/contacts.vcf";
}

} // namespace kv::addrbook
