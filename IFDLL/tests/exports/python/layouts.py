"""Records packed from the layout tables go into the library's containers
and come back byte for byte; the fields sit where the tables put them."""
import ctypes
import struct
import sys

from yarnstok_ctypes import LAYOUTS, SIZES, load, members, text


def samples():
    return {
        "MyFax": (3, text("Ann", 33), text("+1 555 0100", 51), text("Acme", 65),
                  text("note", 255), 2, 1275393605, text("", 65)),
        "MyFaxGroup": (4, text("Team", 33), -7, 3, members([3, 1, 2], 30)),
        "Fax": (200, text("B" * 32, 33), text("0123", 51)),
        "FaxGroup": (6, text("All", 33), 200, members(range(1, 201), 200)),
        "EMail": (100, text("Cy", 33), text("cy@example.org", 65)),
        "EMailGroup": (10, 2, text("Pair", 33), members([5, 9], 10)),
        "ServerAddress": (32, 1, text("Scans", 33), text("192.0.2.7", 65), 445,
                          text("user", 98), text("secret", 33), text("\\scans\\in", 97),
                          text("share", 33)),
        "EMailSubject": (text("Scan", 51),),
        "EMailBody": (text("Body " * 39, 201),),
    }


def main(library):
    lib = load(library)
    handle = lib.ABIFData_Create()
    assert handle
    for kind, values in samples().items():
        fmt, names = LAYOUTS[kind]
        assert struct.calcsize(fmt) == SIZES[kind], kind
        record = struct.pack(fmt, *values)
        add = getattr(lib, "ABIFData_Add_" + kind)
        get = getattr(lib, "ABIFData_GetAt_" + kind)
        assert add(handle, 1, record) == 0, kind
        out = ctypes.create_string_buffer(SIZES[kind])
        assert get(handle, 0, out) == 0, kind
        assert out.raw == record, kind
        assert struct.unpack(fmt, out.raw) == values, kind
        print("ok", kind, len(record))

    # Three servers end to end: 2169 bytes, the second's name at byte 726.
    fmt = LAYOUTS["ServerAddress"][0]
    servers = b"".join(
        struct.pack(fmt, n, n % 2, text("Server%d" % n, 33), text("host", 65), 21,
                    text("", 98), text("", 33), text("", 97), text("", 33))
        for n in (1, 2, 3))
    assert len(servers) == 2169
    assert servers[726:726 + 14] == "Server2".encode("utf-16-le")
    h = lib.ABIFData_Create()
    assert lib.ABIFData_Add_ServerAddress(h, 3, servers) == 0
    assert lib.ABIFData_GetCount_ServerAddress(h) == 3
    out = ctypes.create_string_buffer(723)
    assert lib.ABIFData_GetAt_ServerAddress(h, 1, out) == 0
    assert out.raw == servers[723:1446]
    assert out.raw[3:3 + 14] == "Server2".encode("utf-16-le")
    lib.ABIFData_Delete(h)
    lib.ABIFData_Delete(handle)
    assert lib.ABIFData_GetCount_Fax(None) == 536870922
    print("ok three servers")


if __name__ == "__main__":
    main(sys.argv[1])
