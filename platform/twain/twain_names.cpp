/*
 * Translates TWAIN codes to names and back through one constant table that both directions scan
 * from the top. The kind is part of each lookup, because numbers and names repeat between
 * families. Codes outside the table still make the round trip: CodeName writes them in hexadecimal
 * and CodeByName accepts that text as a number. The table never changes at run time, so lookups
 * share no mutable state.
 */
#include "platform/twain/twain_names.h"

#include <cstdio>
#include <cstdlib>

#include "base/ascii.h"

namespace kv::twain {

namespace {

struct Entry {
    NameKind kind;
    uint32_t code;
    const char* name;
};

// The pair of kind and code has to stay unique, since the first match wins. Code 1 alone stands
// for CONTROL, CAPABILITY, GET, CAP_XFERCOUNT, FAILURE, BUMMER and INT16, depending on the kind. A
// constant without a row still works but shows as a number: TWTY_STR32 comes out as "0x0009".
constexpr Entry kNames[] = {
    {NameKind::Group, DG_CONTROL, "CONTROL"},
    {NameKind::Group, DG_IMAGE, "IMAGE"},
    {NameKind::Group, DG_AUDIO, "AUDIO"},
    {NameKind::Dat, DAT_NULL, "NULL"},
    {NameKind::Dat, DAT_CAPABILITY, "CAPABILITY"},
    {NameKind::Dat, DAT_EVENT, "EVENT"},
    {NameKind::Dat, DAT_IDENTITY, "IDENTITY"},
    {NameKind::Dat, DAT_PARENT, "PARENT"},
    {NameKind::Dat, DAT_PENDINGXFERS, "PENDINGXFERS"},
    {NameKind::Dat, DAT_SETUPMEMXFER, "SETUPMEMXFER"},
    {NameKind::Dat, DAT_SETUPFILEXFER, "SETUPFILEXFER"},
    {NameKind::Dat, DAT_STATUS, "STATUS"},
    {NameKind::Dat, DAT_USERINTERFACE, "USERINTERFACE"},
    {NameKind::Dat, DAT_XFERGROUP, "XFERGROUP"},
    {NameKind::Dat, DAT_IMAGEINFO, "IMAGEINFO"},
    {NameKind::Dat, DAT_IMAGELAYOUT, "IMAGELAYOUT"},
    {NameKind::Dat, DAT_IMAGEMEMXFER, "IMAGEMEMXFER"},
    {NameKind::Dat, DAT_IMAGENATIVEXFER, "IMAGENATIVEXFER"},
    {NameKind::Dat, DAT_IMAGEFILEXFER, "IMAGEFILEXFER"},
    {NameKind::Msg, MSG_NULL, "NULL"},
    {NameKind::Msg, MSG_GET, "GET"},
    {NameKind::Msg, MSG_GETCURRENT, "GETCURRENT"},
    {NameKind::Msg, MSG_GETDEFAULT, "GETDEFAULT"},
    {NameKind::Msg, MSG_GETFIRST, "GETFIRST"},
    {NameKind::Msg, MSG_GETNEXT, "GETNEXT"},
    {NameKind::Msg, MSG_SET, "SET"},
    {NameKind::Msg, MSG_RESET, "RESET"},
    {NameKind::Msg, MSG_QUERYSUPPORT, "QUERYSUPPORT"},
    {NameKind::Msg, MSG_XFERREADY, "XFERREADY"},
    {NameKind::Msg, MSG_CLOSEDSREQ, "CLOSEDSREQ"},
    {NameKind::Msg, MSG_CLOSEDSOK, "CLOSEDSOK"},
    {NameKind::Msg, MSG_DEVICEEVENT, "DEVICEEVENT"},
    {NameKind::Msg, MSG_OPENDSM, "OPENDSM"},
    {NameKind::Msg, MSG_CLOSEDSM, "CLOSEDSM"},
    {NameKind::Msg, MSG_OPENDS, "OPENDS"},
    {NameKind::Msg, MSG_CLOSEDS, "CLOSEDS"},
    {NameKind::Msg, MSG_USERSELECT, "USERSELECT"},
    {NameKind::Msg, MSG_DISABLEDS, "DISABLEDS"},
    {NameKind::Msg, MSG_ENABLEDS, "ENABLEDS"},
    {NameKind::Msg, MSG_ENABLEDSUIONLY, "ENABLEDSUIONLY"},
    {NameKind::Msg, MSG_PROCESSEVENT, "PROCESSEVENT"},
    {NameKind::Msg, MSG_ENDXFER, "ENDXFER"},
    {NameKind::Msg, MSG_STOPFEEDER, "STOPFEEDER"},
    {NameKind::Cap, CAP_XFERCOUNT, "CAP_XFERCOUNT"},
    {NameKind::Cap, ICAP_COMPRESSION, "ICAP_COMPRESSION"},
    {NameKind::Cap, ICAP_PIXELTYPE, "ICAP_PIXELTYPE"},
    {NameKind::Cap, ICAP_UNITS, "ICAP_UNITS"},
    {NameKind::Cap, ICAP_XFERMECH, "ICAP_XFERMECH"},
    {NameKind::Cap, CAP_FEEDERENABLED, "CAP_FEEDERENABLED"},
    {NameKind::Cap, CAP_FEEDERLOADED, "CAP_FEEDERLOADED"},
    {NameKind::Cap, CAP_SUPPORTEDCAPS, "CAP_SUPPORTEDCAPS"},
    {NameKind::Cap, CAP_INDICATORS, "CAP_INDICATORS"},
    {NameKind::Cap, ICAP_PHYSICALWIDTH, "ICAP_PHYSICALWIDTH"},
    {NameKind::Cap, ICAP_PHYSICALHEIGHT, "ICAP_PHYSICALHEIGHT"},
    {NameKind::Cap, ICAP_XRESOLUTION, "ICAP_XRESOLUTION"},
    {NameKind::Cap, ICAP_YRESOLUTION, "ICAP_YRESOLUTION"},
    {NameKind::Cap, ICAP_SUPPORTEDSIZES, "ICAP_SUPPORTEDSIZES"},
    {NameKind::Cap, ICAP_BITDEPTH, "ICAP_BITDEPTH"},
    {NameKind::Cap, ICAP_BITDEPTHREDUCTION, "ICAP_BITDEPTHREDUCTION"},
    {NameKind::ReturnCode, TWRC_SUCCESS, "SUCCESS"},
    {NameKind::ReturnCode, TWRC_FAILURE, "FAILURE"},
    {NameKind::ReturnCode, TWRC_CHECKSTATUS, "CHECKSTATUS"},
    {NameKind::ReturnCode, TWRC_CANCEL, "CANCEL"},
    {NameKind::ReturnCode, TWRC_DSEVENT, "DSEVENT"},
    {NameKind::ReturnCode, TWRC_NOTDSEVENT, "NOTDSEVENT"},
    {NameKind::ReturnCode, TWRC_XFERDONE, "XFERDONE"},
    {NameKind::ReturnCode, TWRC_ENDOFLIST, "ENDOFLIST"},
    {NameKind::Condition, TWCC_SUCCESS, "SUCCESS"},
    {NameKind::Condition, TWCC_BUMMER, "BUMMER"},
    {NameKind::Condition, TWCC_LOWMEMORY, "LOWMEMORY"},
    {NameKind::Condition, TWCC_NODS, "NODS"},
    {NameKind::Condition, TWCC_OPERATIONERROR, "OPERATIONERROR"},
    {NameKind::Condition, TWCC_BADCAP, "BADCAP"},
    {NameKind::Condition, TWCC_BADPROTOCOL, "BADPROTOCOL"},
    {NameKind::Condition, TWCC_BADVALUE, "BADVALUE"},
    {NameKind::Condition, TWCC_SEQERROR, "SEQERROR"},
    {NameKind::Condition, TWCC_BADDEST, "BADDEST"},
    {NameKind::Condition, TWCC_CAPUNSUPPORTED, "CAPUNSUPPORTED"},
    {NameKind::Condition, TWCC_CAPBADOPERATION, "CAPBADOPERATION"},
    {NameKind::Condition, TWCC_CAPSEQERROR, "CAPSEQERROR"},
    {NameKind::ItemType, TWTY_INT8, "INT8"},
    {NameKind::ItemType, TWTY_INT16, "INT16"},
    {NameKind::ItemType, TWTY_INT32, "INT32"},
    {NameKind::ItemType, TWTY_UINT8, "UINT8"},
    {NameKind::ItemType, TWTY_UINT16, "UINT16"},
    {NameKind::ItemType, TWTY_UINT32, "UINT32"},
    {NameKind::ItemType, TWTY_BOOL, "BOOL"},
    {NameKind::ItemType, TWTY_FIX32, "FIX32"},
};

} // namespace

std::string CodeName(NameKind kind, uint32_t code) {
    for (const Entry& e : kNames)
        if (e.kind == kind && e.code == code)
            return e.name;
    // The longest result is "0x" with eight digits and the terminator, 11 bytes, so 16 are enough.
    // The width of four is a minimum: 8 gives "0x0008", 0x12345 gives "0x12345".
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04x", code);
    return buf;
}

// Names are tried before numbers. A number is not looked up in the table, so the result can be a
// code that no row of this kind has, or one wider than 16 bits; a caller that narrows it must
// allow for that.
std::optional<uint32_t> CodeByName(NameKind kind, const std::string& name) {
    for (const Entry& e : kNames)
        if (e.kind == kind && kv::ascii_equal_nocase(e.name, name))
            return e.code;
    // Needed because strtoul converts nothing in an empty string yet leaves end on the terminator,
    // so the check below would accept it as code 0.
    if (name.empty())
        return std::nullopt;
    char* end = nullptr;
    // Base 0 picks the radix from the prefix: "257" and "0x0101" both give 257, while a leading
    // zero means octal, so "010" gives 8.
    unsigned long v = std::strtoul(name.c_str(), &end, 0);
    // The whole text must be used up: "12abc" stops at 'a', and an unknown name such as
    // "XFERCOUNT" stops at its first letter. Where unsigned long has 64 bits, the range test also
    // refuses "0x100000000", and "-1", which strtoul wraps to the largest value.
    if (end == nullptr || *end != '\0' || v > 0xffffffffUL)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

} // namespace kv::twain
