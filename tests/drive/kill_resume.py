#!/usr/bin/env python3
"""Kills the real program half-way through an update and resumes it.

Each run makes a demo installation in a temporary folder (nv-demo-setup),
starts the panel simulator on a pseudo-terminal registered in it, and starts
the program offscreen through nv-drive: Load File, Connect, Update. Counting
the bus requests the simulator hears from the Update click on, the program is
killed with SIGKILL at a point drawn from the seeded generator. It is then
started again: Connect (which resumes an interrupted session, or takes the
fresh road when none was recorded yet) and Update where that is still to do.
When the simulator has stopped and saved its state, every device's flash must
hold its firmware file (srec_cat's reading of it), run its new version and be
out of bootload mode, the CP's parameter memory must be converted exactly
once, the session files must be gone and the second run must have shown
"Update complete.".

    kill_resume.py --bin BUILD/bin [--runs N] [--seed S] [--scale X] [--keep]
    kill_resume.py --bin BUILD/bin --named      (the six points below)
    kill_resume.py --bin BUILD/bin --newcomer   (the demo at access level 0)

The first run is a calibration without a kill that counts the requests of a
whole update; the kill points are drawn from 1 to that count. --named kills
during the enter-bootload broadcast, after the CP's erase, in the middle of
the PSTN's transfer, at the CP's last parameter write (before its marker),
between two devices and during the end of the session. Exit code 0 when
every run ended correct.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PORT = 7
# The demo panel's devices: bus address, firmware file, S-records?, word device?, new version.
DEVICES = [
    ("01", "cp.mhx", True, False, "010204"),
    ("F3", "pstn.hex", False, False, "020305"),
    ("41", "ha.hex", False, True, "020001"),
]
RUN_TIMEOUT = 240


class Sim:
    """The panel simulator, counting the requests it hears."""

    def __init__(self, bindir, inst, scale, verbose=True):
        args = [os.path.join(bindir, "panel-sim"), "--scenario", os.path.join(inst, "demo.scenario"),
                "--state", os.path.join(inst, "panel"), "--register", f"{inst}:{PORT}",
                "--time-scale", str(scale)]
        if verbose:
            args.append("--verbose")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.requests = 0
        self.lock = threading.Lock()
        self.listening = threading.Event()
        self.on_request = None
        self.tail = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.listening.wait(10):
            raise RuntimeError("panel-sim did not start: " + "".join(self.tail))

    def _read(self):
        for line in self.proc.stdout:
            self.tail = (self.tail + [line])[-20:]
            if line.startswith("panel-sim: listening on"):
                self.listening.set()
            elif line.startswith("panel-sim: <- "):
                with self.lock:
                    self.requests += 1
                    n = self.requests
                    cb = self.on_request
                if cb:
                    cb(n, line[len("panel-sim: <- "):].strip())

    def count(self):
        with self.lock:
            return self.requests

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        rc = self.proc.wait(30)
        self.reader.join(5)
        return rc


class KillPoint:
    """When to kill, judged on each request the simulator hears after the
    Update click (its journal text: "DD CC" destination and command, "wake",
    "list"): after `after` requests, or at a named point of the update."""

    def __init__(self, after=None, named=None, param_writes=0):
        self.after, self.named, self.param_writes = after, named, param_writes
        self.counts = {}
        self.marks = {}

    def hit(self, n, line):
        c = self.counts[line] = self.counts.get(line, 0) + 1
        if self.after is not None:
            return n >= self.after
        name = self.named
        if name == "broadcast":  # the second of the three enter-bootload broadcasts
            return line == "00 0B" and c == 2
        if name == "after-cp-erase":  # the request after the CP's erase
            if self.marks.get("erased"):
                return True
            self.marks["erased"] = line == "01 0C"
            return False
        if name == "mid-transfer":  # the PSTN's 20th program block
            return line == "F3 00" and c == 20
        if name == "cp-params-written":  # the CP's last parameter write, before its marker
            return line == "01 10" and c == self.param_writes
        if name == "between-devices":  # the first request to the HA module
            return line.startswith("41 ")
        if name == "end-of-session":  # the third request after exit-bootload
            if line == "FE 41":
                self.marks["exit"] = 0
                return False
            if "exit" in self.marks:
                self.marks["exit"] += 1
                return self.marks["exit"] == 3
            return False
        return False


# The fault matrix: simulator faults at the points that matter. Each run
# ends updated, or (with the fault gone, as after a repair) resumable.
FAULTS = [
    ("one lost answer", "fault no-reply target=F3 at=30 count=1"),
    ("PSTN silent from its 30th answer", "fault no-reply target=F3 at=30 count=0"),
    ("NACK at block 10", "fault nack target=F3 at=10"),
    ("garbled frames", "fault garble target=any at=40 count=3"),
    ("HA never enters bootload mode", "fault never-bootload target=41"),
    ("connection module gone", "fault module-gone at=12"),
    ("power cut after block 15", "fault power-cut target=F3 at=15"),
    ("CP parameter chunks refused", "fault nack target=01 at=110 count=0"),
]

NAMED_POINTS = ["broadcast", "after-cp-erase", "mid-transfer", "cp-params-written", "between-devices",
                "end-of-session"]


def drive(inst, steps, scale, sim, kill=None, extra=()):
    """Runs nv-drive; with a KillPoint, SIGKILLs it there (requests counted
    from its Update step). Returns (lines, killed, requests of the update, counts)."""
    env = dict(os.environ, NV_TIME_SCALE=str(scale), QT_QPA_PLATFORM="offscreen")
    args = [os.path.join(inst, "nv-drive"), "--steps", steps, "--data-file", os.path.join(inst, "Update.dat"),
            "--log", os.path.join(inst, f"log-{steps.replace(',', '-')}-{time.time_ns()}.txt"), *extra]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    state = {"start": None, "killed": False}
    counts = {}
    lock = threading.Lock()

    def on_request(n, line):
        with lock:
            if state["start"] is None or state["killed"]:
                return
            counts[line] = counts.get(line, 0) + 1
            if kill is not None and kill.hit(n - state["start"], line):
                state["killed"] = True
                proc.kill()

    sim.on_request = on_request
    lines = []
    timer = threading.Timer(RUN_TIMEOUT, proc.kill)
    timer.start()
    try:
        for line in proc.stdout:
            line = line.rstrip("\n")
            lines.append(line)
            if line == "drive: step update":
                with lock:
                    state["start"] = sim.count()
        proc.wait()
    finally:
        timer.cancel()
        sim.on_request = None
    update_requests = sim.count() - state["start"] if state["start"] is not None else 0
    return lines, state["killed"], update_requests, counts


def srec_bytes(path, motorola):
    """srec_cat's reading of a firmware file: {address: byte}."""
    out = subprocess.run(["srec_cat", path, "-motorola" if motorola else "-intel", "-o", "-", "-intel",
                          "-output_block_size=16", "-disable=exec_start_address"],
                         check=True, capture_output=True, text=True).stdout
    data, upper = {}, 0
    for rec in out.split():
        if not rec.startswith(":"):
            continue
        b = bytes.fromhex(rec[1:])
        n, addr, typ = b[0], (b[1] << 8) | b[2], b[3]
        if typ == 0:
            for i in range(n):
                data[upper + addr + i] = b[4 + i]
        elif typ == 4:
            upper = ((b[4] << 8) | b[5]) << 16
    return data


def check(inst, original_params, second_lines, first_completed=False):
    """The simulator's saved state after the runs; returns a list of faults."""
    faults = []
    state_dir = os.path.join(inst, "panel")
    devices = {}
    with open(os.path.join(state_dir, "state.txt")) as f:
        for line in f:
            w = line.split()
            if w and w[0] == "device":
                # device AA bootload B program P erased E blocks N id <15 bytes> flash FILE
                at = w.index("id")
                d = dict(zip(w[2:at:2], w[3:at:2]))
                d["id"] = "".join(w[at + 1:at + 16])
                d["flash"] = w[w.index("flash", at + 16) + 1]
                devices[w[1]] = d
    for addr, fw, motorola, word, version in DEVICES:
        d = devices.get(addr)
        if d is None:
            faults.append(f"device {addr} missing from the simulator's state")
            continue
        if d["bootload"] != "0":
            faults.append(f"device {addr} left in bootload mode")
        if d["erased"] != "0":
            faults.append(f"device {addr} left erased")
        if d["id"][4:10].upper() != version:
            faults.append(f"device {addr} runs {d['id'][4:10]}, not {version}")
        with open(os.path.join(state_dir, d["flash"]), "rb") as f:
            flash = f.read()
        # What the file holds above the device's flash (the PSTN's
        # configuration bytes at 300000, above its processor's image limit)
        # is not sent.
        want = {a: v for a, v in srec_bytes(os.path.join(inst, fw), motorola).items() if a < len(flash)}
        wrong = [a for a, v in want.items() if a >= len(flash) or flash[a] != v]
        if wrong:
            faults.append(f"device {addr}: {len(wrong)} firmware bytes differ, first at {wrong[0]:#x}")
        # Everything else in the flash is blank: 0xFF, and 0xFF or 0x3F in
        # the high byte of a word device's word.
        blank = bytearray(b"\xff") * len(flash)
        for a, v in want.items():
            if a < len(blank):
                blank[a] = v
        if word:
            for a in range(1, len(flash), 2):
                if a not in want and flash[a] == 0x3F:
                    blank[a] = 0x3F
        if bytes(blank) != flash:
            first = next(a for a in range(len(flash)) if flash[a] != blank[a])
            faults.append(f"device {addr}: bytes outside the firmware written, first at {first:#x}")
    with open(os.path.join(state_dir, "cp-params.bin"), "rb") as f:
        params = f.read()
    # The demo conversion moves bytes 0..31 to 16..47: once, never twice.
    expected = bytearray(original_params)
    expected[16:48] = original_params[0:32]
    if params != bytes(expected):
        twice = bytearray(expected)
        twice[16:48] = expected[0:32]
        what = "converted twice" if params == bytes(twice) else \
            "not converted" if params == original_params else "damaged"
        faults.append(f"CP parameters {what}")
    for name in [k + ".UPD" for k in ("CP", "PSTN", "HA")]:
        if os.path.exists(os.path.join(inst, name)):
            faults.append(f"{name} left behind")
    # The checks after the update write DevStatus.INI afresh: in normal mode.
    status = os.path.join(inst, "DevStatus.INI")
    if os.path.exists(status):
        with open(status, encoding="latin-1") as f:
            text = f.read()
        if "Mode=Bootload" in text or "Mode=Init" in text or "[Updated devices]" in text:
            faults.append("DevStatus.INI still records the session")
    # Killed in the end of a session whose run had completed: the next
    # Connect finds every device at its target version and nothing to do.
    finished_before = "drive: nothing to update" in second_lines and first_completed
    if "drive: result Update complete." not in second_lines and not finished_before:
        results = [l for l in second_lines if l.startswith("drive: result")]
        faults.append("no \"Update complete.\" (" + (results[-1] if results else "no result") + ")")
    return faults


def fault_run(bindir, root, scale, fault, keep):
    """One update with `fault` in the panel; when it did not end with
    "Update complete.", the fault is taken away (the panel keeps its state)
    and the program connects again."""
    inst, _ = make_installation(bindir, root)
    params = original_params(bindir, inst, scale)
    scenario = os.path.join(inst, "demo.scenario")
    with open(scenario) as f:
        plain = f.read()
    with open(scenario, "w") as f:
        f.write(plain + fault + "\n")
    sim = Sim(bindir, inst, scale)
    try:
        first, _, _, _ = drive(inst, "load,connect,update", scale, sim)
    finally:
        if sim.proc.poll() is None:
            sim.stop()
        else:
            sim.proc.wait()  # a power cut: the simulator saved its state and ended
    second = None
    if "drive: result Update complete." in first:
        faults = check(inst, params, first)
        if faults:
            faults.insert(0, "\"Update complete.\" shown, but")
    else:
        with open(scenario, "w") as f:
            f.write(plain)
        # After a power cut the power comes back; the panel keeps its state.
        state = os.path.join(inst, "panel", "state.txt")
        with open(state) as f:
            text = f.read()
        with open(state, "w") as f:
            f.write(text.replace("power off", "power on"))
        sim = Sim(bindir, inst, scale)
        try:
            second, _, _, _ = drive(inst, "connect,update", scale, sim)
        finally:
            sim.stop()
        faults = check(inst, params, second)
    if not faults and not keep:
        shutil.rmtree(inst, ignore_errors=True)
    return first, second, faults, inst


def make_installation(bindir, root, access=2):
    """A demo installation with nv-drive in it; (folder, entry password or None)."""
    inst = tempfile.mkdtemp(prefix="nv-kill-", dir=root)
    for name in os.listdir(bindir):
        if name == "nv-drive" or name.startswith("libTamrel.so") or name.startswith("libKelvadex.so"):
            src = os.path.join(bindir, name)
            if os.path.islink(src):
                os.symlink(os.readlink(src), os.path.join(inst, name))
            else:
                shutil.copy2(src, inst)
    out = subprocess.run([os.path.join(bindir, "nv-demo-setup"), "--dir", inst, "--port", str(PORT),
                          "--access", str(access)], check=True, capture_output=True, text=True).stdout
    password = None
    for line in out.splitlines():
        if "entry password is:" in line:
            password = line.split(":")[-1].strip()
    return inst, password


def original_params(bindir, inst, scale):
    sim = Sim(bindir, inst, scale, verbose=False)
    sim.stop()
    with open(os.path.join(inst, "panel", "cp-params.bin"), "rb") as f:
        return f.read()


def one_run(bindir, root, scale, kill, keep, access=2):
    inst, password = make_installation(bindir, root, access)
    extra = ["--password", password] if password else []
    params = original_params(bindir, inst, scale)
    sim = Sim(bindir, inst, scale)
    try:
        first, killed, requests, counts = drive(inst, "load,connect,update", scale, sim, kill, extra)
        if killed:
            second, _, _, _ = drive(inst, "connect,update", scale, sim, None, extra)
        else:
            second = first
    finally:
        sim.stop()
    # Exit-bootload in the first run's update: its run had completed and
    # logged "Update complete." before the end of the session began.
    faults = check(inst, params, second, killed and counts.get("FE 41", 0) > 0)
    if not faults and not keep:
        shutil.rmtree(inst, ignore_errors=True)
    return killed, requests, faults, inst, first, second, counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--seed", type=int, default=18)
    ap.add_argument("--scale", type=float, default=10)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--tmp", default=None)
    ap.add_argument("--named", action="store_true",
                    help="kill at the six named points of the update instead of random ones")
    ap.add_argument("--faults", action="store_true", help="the fault matrix")
    ap.add_argument("--newcomer", action="store_true",
                    help="one run as a newcomer has it: access level 0 with the demo's entry password, no kill")
    a = ap.parse_args()
    bindir = os.path.abspath(a.bin)
    root = a.tmp or tempfile.gettempdir()

    if a.faults:
        ok = 0
        for name, fault in FAULTS:
            first, second, faults, inst = fault_run(bindir, root, a.scale, fault, a.keep)
            results = [l[len("drive: result "):] for l in first if l.startswith("drive: result")]
            how = "updated at once" if second is None else \
                f"first run: {results[-1] if results else 'no result'}; resumed"
            print(f"{name:34}: {how}: " + ("correct" if not faults else "FAULTS: " + "; ".join(faults)),
                  flush=True)
            if faults:
                print(f"  kept in {inst}")
            else:
                ok += 1
        print(f"fault cases: {len(FAULTS)}, correct: {ok}")
        return 0 if ok == len(FAULTS) else 1

    if a.newcomer:
        _, _, faults, inst, first, _, _ = one_run(bindir, root, a.scale, None, a.keep, access=0)
        print("\n".join(first))
        print("newcomer: " + ("correct" if not faults else "FAULTS: " + "; ".join(faults)))
        if faults:
            print(f"kept in {inst}")
        return 0 if not faults else 1

    killed, total, faults, inst, first, _, counts = one_run(bindir, root, a.scale, None, a.keep)
    print(f"calibration: {total} bus requests in a whole update; {'correct' if not faults else faults}", flush=True)
    if faults:
        print("\n".join(first[-15:]))
        print(f"kept in {inst}")
        return 1
    rng = random.Random(a.seed)
    if a.named:
        points = [KillPoint(named=n, param_writes=counts.get("01 10", 0)) for n in NAMED_POINTS]
    else:
        points = [KillPoint(after=k) for k in sorted(rng.randint(1, max(1, total - 1)) for _ in range(a.runs))]
    ok = 0
    for i, kp in enumerate(points, 1):
        killed, _, faults, inst, first, second, _ = one_run(bindir, root, a.scale, kp, a.keep)
        if kp.named and not killed:
            faults.append("the point was never reached")
        verdict = "correct" if not faults else "FAULTS: " + "; ".join(faults)
        where = f"at {kp.named}" if kp.named else f"after request {kp.after:5} of {total}"
        print(f"run {i:2}: kill {where}{'' if killed else ' (not reached)'}: {verdict}", flush=True)
        if faults:
            print("  first run:  " + " | ".join(first[-6:]))
            print("  second run: " + " | ".join(second[-6:]))
            print(f"  kept in {inst}")
        else:
            ok += 1
    print(f"kill points: {len(points)}, correct: {ok}, " + ("named" if a.named else f"seed {a.seed}") +
          f", scale {a.scale}")
    return 0 if ok == len(points) else 1


if __name__ == "__main__":
    sys.exit(main())
