"""The library's log, one process per case: the settings are read once per
process, at the first line (the application object's start)."""
import fcntl
import os
import re
import subprocess
import sys
import tempfile

STAMPED = re.compile(r"^\d{4}/\d\d/\d\d-\d\d:\d\d:\d\d\([-\d]\d{9}\) \[[A-Z]{3}\] \[(ERR|INF)\] ")


def child(library):
    import ctypes
    ctypes.CDLL(library)  # loading writes the start line
    print("loaded", flush=True)
    sys.stdin.readline()  # the end line is written at exit


def run_case(library, settings, hold_lock=False):
    root = tempfile.mkdtemp(prefix="kv-yarnstok-log-")
    env = dict(os.environ)
    env.update(HOME=root, XDG_CONFIG_HOME=root + "/cfg", XDG_STATE_HOME=root + "/state",
               KV_PROMPT_SCRIPT=root + "/prompts", KV_PROMPT_LOG=root + "/prompts.log")
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    os.makedirs(root + "/cfg/kelovekar")
    open(root + "/prompts", "w").write("* OK\n")
    if settings is not None:
        open(root + "/cfg/kelovekar/libyarnstok.INI", "w").write(settings)
    log = root + "/state/kelovekar/libyarnstok.Log"
    holder = None
    if hold_lock:
        os.makedirs(os.path.dirname(log), mode=0o700)
        holder = open(log, "a")
        fcntl.flock(holder, fcntl.LOCK_EX)
    p = subprocess.Popen([sys.executable, __file__, "child", library], env=env,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    assert p.stdout.readline().strip() == "loaded"
    if holder:
        holder.close()  # released: the library must stay silent all the same
    p.stdin.write("go\n")
    p.stdin.close()
    assert p.wait(timeout=60) == 0
    lines = open(log).read().splitlines() if os.path.exists(log) else None
    prompts = open(root + "/prompts.log").read().splitlines() \
        if os.path.exists(root + "/prompts.log") else []
    return lines, prompts, root


def main(library):
    lines, prompts, _ = run_case(library, None)
    assert lines is None and prompts == [], (lines, prompts)
    print("ok no settings, no file")

    lines, _, root = run_case(library, "[DumpLog]\nLevel=1\nCategory=8\n")
    assert lines is None, lines
    assert not os.path.exists(root + "/state/kelovekar")
    print("ok level 1 category 8: no general lines")

    lines, _, _ = run_case(library, "[DumpLog]\nLevel=4\nTimeStamp=0\n")
    assert len(lines) == 2, lines
    assert lines[0].startswith("[GEN] [INF] InitInstance(hInst=0x"), lines
    assert lines[1].startswith("[GEN] [INF] ExitInstance(hInst=0x"), lines
    start = re.match(r".*\(hInst=(0x[0-9a-f]+), nThreadID=(0x[0-9a-f]+)\)$", lines[0])
    assert start and lines[1].endswith(start.group(0)[start.group(0).index("(hInst"):]), lines
    print("ok level 4 without time stamps")

    lines, _, root = run_case(library, "[DumpLog]\nLevel=4\n")
    assert len(lines) == 2 and all(STAMPED.match(l) for l in lines), lines
    log = root + "/state/kelovekar/libyarnstok.Log"
    assert os.stat(log).st_mode & 0o777 == 0o600
    assert os.stat(os.path.dirname(log)).st_mode & 0o777 == 0o700
    print("ok stamped lines, private file")

    lines, prompts, _ = run_case(library, "[DumpLog]\nLevel=4\n", hold_lock=True)
    assert lines == [], lines
    errors = [p for p in prompts if p.endswith("\tERROR")]
    assert len(errors) == 1 and len(prompts) == 1, prompts
    print("ok a held file: one ERROR, then silence")


if __name__ == "__main__":
    if sys.argv[1] == "child":
        child(sys.argv[2])
    else:
        main(sys.argv[1])
