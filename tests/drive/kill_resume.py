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

The first run is a calibration without a kill that counts the requests of a
whole update; the kill points are drawn from 1 to that count. Exit code 0
when every run ended correct.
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
                    cb(n)

    def count(self):
        with self.lock:
            return self.requests

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        rc = self.proc.wait(30)
        self.reader.join(5)
        return rc


def drive(inst, steps, scale, sim, kill_after=None, extra=()):
    """Runs nv-drive; with kill_after, SIGKILLs it after that many bus
    requests counted from its Update step. Returns (lines, killed, requests of the update)."""
    env = dict(os.environ, NV_TIME_SCALE=str(scale), QT_QPA_PLATFORM="offscreen")
    args = [os.path.join(inst, "nv-drive"), "--steps", steps, "--data-file", os.path.join(inst, "Update.dat"),
            "--log", os.path.join(inst, f"log-{steps.replace(',', '-')}-{time.time_ns()}.txt"), *extra]
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    state = {"start": None, "killed": False}
    lock = threading.Lock()

    def on_request(n):
        with lock:
            if kill_after is None or state["start"] is None or state["killed"]:
                return
            if n - state["start"] >= kill_after:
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
    return lines, state["killed"], update_requests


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


def check(inst, original_params, second_lines):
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
        want = srec_bytes(os.path.join(inst, fw), motorola)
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
    if "drive: result Update complete." not in second_lines:
        results = [l for l in second_lines if l.startswith("drive: result")]
        faults.append("no \"Update complete.\" (" + (results[-1] if results else "no result") + ")")
    return faults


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


def one_run(bindir, root, scale, kill_after, keep, access=2):
    inst, password = make_installation(bindir, root, access)
    extra = ["--password", password] if password else []
    params = original_params(bindir, inst, scale)
    sim = Sim(bindir, inst, scale)
    try:
        first, killed, requests = drive(inst, "load,connect,update", scale, sim, kill_after, extra)
        if killed:
            second, _, _ = drive(inst, "connect,update", scale, sim, None, extra)
        else:
            second = first
    finally:
        sim.stop()
    faults = check(inst, params, second)
    if not faults and not keep:
        shutil.rmtree(inst, ignore_errors=True)
    return killed, requests, faults, inst, first, second


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--seed", type=int, default=18)
    ap.add_argument("--scale", type=float, default=10)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--tmp", default=None)
    ap.add_argument("--newcomer", action="store_true",
                    help="one run as a newcomer has it: access level 0 with the demo's entry password, no kill")
    a = ap.parse_args()
    bindir = os.path.abspath(a.bin)
    root = a.tmp or tempfile.gettempdir()

    if a.newcomer:
        _, _, faults, inst, first, _ = one_run(bindir, root, a.scale, None, a.keep, access=0)
        print("\n".join(first))
        print("newcomer: " + ("correct" if not faults else "FAULTS: " + "; ".join(faults)))
        if faults:
            print(f"kept in {inst}")
        return 0 if not faults else 1

    killed, total, faults, inst, first, _ = one_run(bindir, root, a.scale, None, a.keep)
    print(f"calibration: {total} bus requests in a whole update; {'correct' if not faults else faults}", flush=True)
    if faults:
        print("\n".join(first[-15:]))
        print(f"kept in {inst}")
        return 1
    rng = random.Random(a.seed)
    points = sorted(rng.randint(1, max(1, total - 1)) for _ in range(a.runs))
    ok = 0
    for i, k in enumerate(points, 1):
        killed, _, faults, inst, first, second = one_run(bindir, root, a.scale, k, a.keep)
        verdict = "correct" if not faults else "FAULTS: " + "; ".join(faults)
        print(f"run {i:2}: kill after request {k:5} of {total}{'' if killed else ' (not reached)'}: {verdict}",
              flush=True)
        if faults:
            print("  first run:  " + " | ".join(first[-6:]))
            print("  second run: " + " | ".join(second[-6:]))
            print(f"  kept in {inst}")
        else:
            ok += 1
    print(f"kill points: {len(points)}, correct: {ok}, seed {a.seed}, scale {a.scale}")
    return 0 if ok == len(points) else 1


if __name__ == "__main__":
    sys.exit(main())
