"""libyarnstok.so through ctypes, with the record layouts written out from
the layout tables as struct formats (little-endian, no padding)."""
import ctypes
import struct

# name: (struct format, field names)
LAYOUTS = {
    "MyFax": ("<H66s102s130s510sBq130s",
              "number name phone company note comm_mode update_time reserved"),
    "MyFaxGroup": ("<H66sqH60s", "number name update_time member_count members"),
    "Fax": ("<H66s102s", "number name fax"),
    "FaxGroup": ("<H66sH400s", "number name member_count members"),
    "EMail": ("<H66s130s", "number name address"),
    "EMailGroup": ("<HH66s20s", "number member_count name members"),
    "ServerAddress": ("<HB66s130sH196s66s194s66s",
                      "number type name server port login password path share"),
    "EMailSubject": ("<102s", "text"),
    "EMailBody": ("<402s", "text"),
}

SIZES = {"MyFax": 949, "MyFaxGroup": 138, "Fax": 170, "FaxGroup": 470, "EMail": 198,
         "EMailGroup": 90, "ServerAddress": 723, "EMailSubject": 102, "EMailBody": 402}


def text(s, units):
    """A UTF-16 text field of the given units, zero-terminated."""
    b = s.encode("utf-16-le")
    assert len(b) < 2 * units
    return b + b"\0" * (2 * units - len(b))


def members(numbers, capacity):
    return struct.pack("<%dH" % capacity, *(list(numbers) + [0] * (capacity - len(numbers))))


def load(path):
    lib = ctypes.CDLL(path)
    vp, i32, u32 = ctypes.c_void_p, ctypes.c_int32, ctypes.c_uint32
    lib.ABIFData_Create.restype = vp
    lib.ABIFData_Create.argtypes = []
    lib.ABIFData_Delete.restype = None
    lib.ABIFData_Delete.argtypes = [vp]
    for kind in LAYOUTS:
        for op, res, args in (("Add", u32, [vp, i32, vp]), ("GetAt", u32, [vp, i32, vp]),
                              ("GetCount", i32, [vp]), ("SetLimit", u32, [vp, i32])):
            f = getattr(lib, "ABIFData_%s_%s" % (op, kind))
            f.restype = res
            f.argtypes = args
    lib.Abif_Encode.restype = i32
    lib.Abif_Encode.argtypes = [vp, i32, vp, vp, i32]
    lib.Abif_Decode.restype = None
    lib.Abif_Decode.argtypes = [vp, i32, vp, vp, i32]
    lib.Abif_Initialize.restype = u32
    lib.Abif_Initialize.argtypes = [i32]
    return lib
