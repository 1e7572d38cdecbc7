"""A driverless network scanner on 127.0.0.1, as SANE's escl backend meets
one: its capabilities, its status, a scan job made by POST /eSCL/ScanJobs
(its address in the Location header) and each sheet of its feeder as a PNG
page from the job's NextDocument, 404 once the feeder is empty. Every page is
the same picture at the size the job asked for.

Once a number of pages are sent, the request for the next can fail: "dies"
ends the scanner there, the request unanswered and every later connection
refused, as a scanner killed or switched off; "silent" leaves it unanswered
for ever, and every later request too, as a scanner that hangs. "empty"
says the feeder is empty from then on, and then goes silent at the next
request for a page, which comes from the backend's cancel: a scanner that
stops answering once the batch has ended. The requests go to a log, one a
line, and then "dies" or "silent" where the scanner fails.

escl_scanner.py PORT SHEETS LOG [dies|silent|empty AFTER]
"""

import http.server
import os
import re
import struct
import sys
import time
import uuid
import zlib

PORT = int(sys.argv[1])
SHEETS = int(sys.argv[2])
LOG = sys.argv[3]
FAULT = sys.argv[4] if len(sys.argv) > 4 else ""
AFTER = int(sys.argv[5]) if len(sys.argv) > 5 else -1

NS = ('xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03" '
      'xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm"')

RESOLUTIONS = "".join(
    "<scan:DiscreteResolution><scan:XResolution>%d</scan:XResolution>"
    "<scan:YResolution>%d</scan:YResolution></scan:DiscreteResolution>" % (r, r)
    for r in (75, 100, 150, 200, 300))

# Letter at most, in three-hundredths of an inch.
INPUT_CAPS = (
    "<scan:MinWidth>16</scan:MinWidth><scan:MaxWidth>2550</scan:MaxWidth>"
    "<scan:MinHeight>16</scan:MinHeight><scan:MaxHeight>3300</scan:MaxHeight>"
    "<scan:MaxScanRegions>1</scan:MaxScanRegions>"
    "<scan:SettingProfiles><scan:SettingProfile>"
    "<scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode></scan:ColorModes>"
    "<scan:DocumentFormats><pwg:DocumentFormat>image/png</pwg:DocumentFormat>"
    "<scan:DocumentFormatExt>image/png</scan:DocumentFormatExt></scan:DocumentFormats>"
    "<scan:SupportedResolutions><scan:DiscreteResolutions>" + RESOLUTIONS +
    "</scan:DiscreteResolutions></scan:SupportedResolutions>"
    "</scan:SettingProfile></scan:SettingProfiles>"
    "<scan:SupportedIntents><scan:Intent>Document</scan:Intent></scan:SupportedIntents>")

CAPABILITIES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    "<scan:ScannerCapabilities " + NS + ">"
    "<pwg:Version>2.63</pwg:Version><pwg:MakeAndModel>Test eSCL Scanner</pwg:MakeAndModel>"
    "<pwg:SerialNumber>1</pwg:SerialNumber>"
    "<scan:UUID>4509a320-00a0-008f-00b6-002507510eca</scan:UUID>"
    "<scan:Platen><scan:PlatenInputCaps>" + INPUT_CAPS + "</scan:PlatenInputCaps></scan:Platen>"
    "<scan:Adf><scan:AdfSimplexInputCaps>" + INPUT_CAPS + "</scan:AdfSimplexInputCaps>"
    "<scan:FeederCapacity>50</scan:FeederCapacity>"
    "<scan:AdfOptions><scan:AdfOption>DetectPaperLoaded</scan:AdfOption></scan:AdfOptions>"
    "</scan:Adf></scan:ScannerCapabilities>").encode()

state = {"job": None, "served": 0, "pages": {}}


def sheets_left():
    return state["served"] < (min(SHEETS, AFTER) if FAULT == "empty" else SHEETS)


def log(line):
    with open(LOG, "a") as f:
        f.write(line + "\n")


def page(width, height):
    """The picture at width x height, as PNG."""
    key = (width, height)
    if key not in state["pages"]:
        rows = []
        for y in range(height):
            g = y * 255 // max(height - 1, 1)
            rows.append(bytes(v for x in range(width)
                              for v in (x * 255 // max(width - 1, 1), g,
                                        (x // 16 + y // 16) % 2 * 200)))
        raw = b"".join(b"\0" + r for r in rows)

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        png = (b"\x89PNG\r\n\x1a\n" +
               chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        state["pages"][key] = png
    return state["pages"][key]


def setting(body, name, default):
    m = re.search(r"<[a-z]+:%s>\s*(\d+)\s*<" % name, body)
    return int(m.group(1)) if m else default


class Scanner(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", kind="text/xml", headers=()):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        log("GET " + self.path)
        if self.path.endswith("/ScannerCapabilities"):
            return self.answer(200, CAPABILITIES)
        if self.path.endswith("/ScannerStatus"):
            left = sheets_left()
            jobs = ""
            if state["job"]:
                jobs = ("<scan:Jobs><scan:JobInfo><pwg:JobUri>/eSCL/ScanJobs/%s</pwg:JobUri>"
                        "<pwg:JobUuid>%s</pwg:JobUuid><scan:Age>1</scan:Age>"
                        "<pwg:ImagesCompleted>%d</pwg:ImagesCompleted>"
                        "<pwg:ImagesToTransfer>%d</pwg:ImagesToTransfer>"
                        "<pwg:JobState>%s</pwg:JobState></scan:JobInfo></scan:Jobs>" %
                        (state["job"]["id"], state["job"]["id"], state["served"],
                         1 if left else 0, "Processing" if left else "Completed"))
            status = ('<?xml version="1.0" encoding="UTF-8"?><scan:ScannerStatus ' + NS + ">"
                      "<pwg:Version>2.63</pwg:Version><pwg:State>Idle</pwg:State>"
                      "<scan:AdfState>%s</scan:AdfState>%s</scan:ScannerStatus>" %
                      ("ScannerAdfLoaded" if left else "ScannerAdfEmpty", jobs))
            return self.answer(200, status.encode())
        job = state["job"]
        if job and self.path.endswith("/ScanJobs/%s/NextDocument" % job["id"]):
            if FAULT and state["served"] >= AFTER:
                log("dies" if FAULT == "dies" else "silent")
                if FAULT == "dies":
                    os._exit(0)
                while True:
                    time.sleep(3600)
            if state["served"] >= SHEETS:
                return self.answer(404)
            self.answer(200, page(job["width"], job["height"]), "image/png")
            state["served"] += 1
            log("served %d" % state["served"])
            return None
        return self.answer(404)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        log("POST " + self.path)
        if not self.path.endswith("/ScanJobs"):
            return self.answer(404)
        resolution = setting(body, "XResolution", 300)
        width = setting(body, "Width", 2550) * resolution // 300
        height = setting(body, "Height", 3300) * resolution // 300
        state["job"] = {"id": str(uuid.uuid4()), "width": width, "height": height}
        log("job %dx%d at %d dpi" % (width, height, resolution))
        return self.answer(201, headers=[
            ("Location", "http://127.0.0.1:%d/eSCL/ScanJobs/%s" % (PORT, state["job"]["id"]))])

    def do_DELETE(self):
        log("DELETE " + self.path)
        return self.answer(200)


# One request at a time: once one goes unanswered, so does every other.
http.server.HTTPServer(("127.0.0.1", PORT), Scanner).serve_forever()
