#include "platform/addrbook/vcard_addrbook.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "platform/paths/paths.h"

namespace kv::addrbook {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Physical lines joined where a line starts with a space or tab.
std::vector<std::string> Unfold(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back().append(line.substr(1));
        else
            lines.emplace_back(line);
        pos = end + 1;
    }
    return lines;
}

struct ContentLine {
    std::string name;            // lower case, without group
    std::set<std::string> types; // lower case: TYPE values and bare 2.1 parameters
    std::string value;           // raw
};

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
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(dot + 1);
    out.name = Lower(name);
    out.types.clear();
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string p = Lower(parts[i]);
        std::string values = p;
        if (const size_t eq = p.find('='); eq != std::string::npos) {
            const std::string key = p.substr(0, eq);
            values = p.substr(eq + 1);
            if (key == "pref") {
                out.types.insert("pref");
                continue;
            }
            if (key != "type")
                continue;
        }
        size_t start = 0;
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
    std::vector<std::string> out(1);
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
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
    for (const std::string& part : Components(value, '\0'))
        out += part;
    return out;
}

std::string StripUuid(std::string s) {
    if (Lower(s.substr(0, 9)) == "urn:uuid:")
        s = s.substr(9);
    return s;
}

struct Card {
    std::string uid, fn, n, org, note;
    bool group = false;
    std::vector<std::string> members;
    std::vector<std::string> emails;
    int pref = -1;
    std::string primary_fax, business_fax, home_fax;
};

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
        card.group = Lower(Text(l.value)) == "group";
    else if (l.name == "member" || l.name == "x-addressbookserver-member")
        card.members.push_back(StripUuid(Text(l.value)));
    else if (l.name == "email") {
        if (l.types.count("pref") && card.pref < 0)
            card.pref = int(card.emails.size());
        card.emails.push_back(Text(l.value));
    } else if (l.name == "tel" && l.types.count("fax")) {
        std::string number = Text(l.value);
        if (Lower(number.substr(0, 4)) == "tel:")
            number = number.substr(4);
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
    int depth = 0;
    ContentLine l;
    for (const std::string& line : Unfold(text)) {
        if (!Parse(line, l))
            continue;
        if (l.name == "begin" && Lower(l.value) == "vcard") {
            if (depth++ == 0)
                cards.emplace_back();
            continue;
        }
        if (l.name == "end" && Lower(l.value) == "vcard") {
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
        if (id.empty() || used.count(id))
            id = "#" + std::to_string(i);
        used.insert(id);
        const std::string name = c.fn.empty() ? c.n : c.fn;
        if (c.group) {
            book->AddList(id, name, c.members);
            continue;
        }
        Row props;
        if (!name.empty())
            props.push_back(Prop::Text(PR_DISPLAY_NAME, name));
        if (!c.org.empty())
            props.push_back(Prop::Text(PR_COMPANY_NAME, c.org));
        if (!c.note.empty())
            props.push_back(Prop::Text(PR_COMMENT, c.note));
        if (!c.emails.empty()) {
            const int def = c.pref >= 0 ? c.pref : 0;
            props.push_back(Prop::Text(PR_EMAIL_ADDRESS, c.emails[size_t(def)]));
            props.push_back(Prop::Text(PR_ADDRTYPE, "SMTP"));
            props.push_back(Prop::List(PR_CONTACT_EMAIL_ADDRESSES, c.emails));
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
    if (!S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxVCardFile)
        return MAPI_E_CALL_FAILED;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return MAPI_E_CALL_FAILED;
    std::string text(size_t(st.st_size), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    out = ParseVCards(text);
    return S_OK;
}

std::string DefaultVCardFile() {
    return kv::paths::app_data_folder() + "/contacts.vcf";
}

} // namespace kv::addrbook
