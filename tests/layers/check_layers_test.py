#!/usr/bin/env python3
"""The layering check on small trees: a clean one passes, and each kind of
fault it must catch is reported with the file or target that has it.

check_layers_test.py PATH-OF-check-layers.py
"""

import importlib.util
import os
import sys
import tempfile
import unittest

CHECKER = None

# A small project: platform, program, images (with a bench program that
# uses a higher floor, as programs may), checks, plan, the shell, and the
# simulator, which uses nothing of the program.
BASE_FILES = {
    "platform/Clock.h": "#pragma once\n",
    "platform/Clock.cpp": '#include "Clock.h"\n',
    "program/Program.h": '#pragma once\n#include "Clock.h"\n#include <string>\n',
    "program/Program.cpp": '#include "Program.h"\n',
    "images/Processors.h": '#pragma once\n#include "Program.h"\n',
    "images/Processors.cpp": '#include "Processors.h"\n#include "Clock.h"\n',
    "images/bench/Bench.cpp": '#include "Processors.h"\n#include "SectionChecks.h"\n',
    "checks/SectionChecks.h": '#pragma once\n#include "Program.h"\n',
    "checks/SectionChecks.cpp": '#include "SectionChecks.h"\n#include "Processors.h"\n',
    "plan/VersionRules.h": '#pragma once\n',
    "plan/VersionRules.cpp": '#include "VersionRules.h"\n#include "Program.h"\n',
    "shell/Shell.h": '#pragma once\n#include "Program.h"\n#include "VersionRules.h"\n',
    "shell/Shell.cpp": '#include "Shell.h"\n#include <sodium.h>\n',
    "simulator/PanelSim.h": "#pragma once\n",
    "simulator/PanelSim.cpp": '#include "PanelSim.h"\n',
    "tools/panel-sim/main.cpp": '#include "PanelSim.h"\n#include "Clock.h"\n',
    "tests/support/TestProgram.h": '#include "Program.h"\n',
    "components/logic/Sock.h": '#pragma once\n#include "Clock.h"\n#include <QTcpSocket>\n',
    "components/logic/Sock.cpp": '#include "Sock.h"\n',
    "components/widgets/Hint.cpp": '#include "Sock.h"\n',
    "components/demo/Demo.cpp": '#include "Hint.h"\n',
    "ground/qtprompts/QtPrompts.cpp": "\n",
}

# name: (type, folder, sources, links)
BASE_TARGETS = {
    "nv_platform": ("STATIC_LIBRARY", "platform", ["Clock.cpp"], []),
    "nv_program": ("STATIC_LIBRARY", "program", ["Program.cpp"], ["nv_platform"]),
    "nv_images": ("STATIC_LIBRARY", "images", ["Processors.cpp"], ["nv_program", "nv_platform"]),
    "image_bench": ("EXECUTABLE", "images", ["bench/Bench.cpp"], ["nv_images", "nv_checks"]),
    "nv_checks": ("STATIC_LIBRARY", "checks", ["SectionChecks.cpp"], ["nv_images", "nv_program"]),
    "nv_plan": ("STATIC_LIBRARY", "plan", ["VersionRules.cpp"], ["nv_program"]),
    "nv_core": ("STATIC_LIBRARY", "shell", ["Shell.cpp"],
                ["nv_plan", "nv_program", "$<LINK_ONLY:PkgConfig::SODIUM>", "::@(0x55d)"]),
    "nv_panelsim": ("STATIC_LIBRARY", "simulator", ["PanelSim.cpp"], ["Threads::Threads"]),
    "panel-sim": ("EXECUTABLE", "tools/panel-sim", ["main.cpp"], ["nv_panelsim", "nv_platform"]),
    "test_checks": ("EXECUTABLE", "tests/checks", [], ["nv_core", "nv_checks"]),
    # The component package: the platform's seams and Qt, its two libraries,
    # and a demo that shows messages through the Qt prompt seam.
    "nv_components": ("STATIC_LIBRARY", "components", ["logic/Sock.cpp"],
                      ["nv_platform", "Qt6::Core", "Qt6::Network"]),
    "nv_components_widgets": ("STATIC_LIBRARY", "components", ["widgets/Hint.cpp"],
                              ["nv_components", "Qt6::Widgets"]),
    "nv_qtprompts": ("STATIC_LIBRARY", "ground/qtprompts", ["QtPrompts.cpp"], ["nv_platform", "Qt6::Widgets"]),
    "nv_components_demo": ("EXECUTABLE", "components/demo", ["Demo.cpp"],
                           ["nv_components_widgets", "nv_qtprompts"]),
}

# (case, files to add or replace, targets to add or replace, expected lines
# (each a part of one reported problem); no lines: the tree is clean)
CASES = [
    ("clean tree", {}, {}, []),
    ("include from a higher floor",
     {"images/Processors.cpp": '#include "Processors.h"\n#include "SectionChecks.h"\n'}, {},
     ["images/Processors.cpp:2: includes SectionChecks.h from checks (checks and plan); it is not below images"]),
    ("include from the shell in a header of a library",
     {"program/Program.h": '#pragma once\n#include "Shell.h"\n'}, {},
     ["program/Program.h:2: includes Shell.h from shell (shell); the shell and the windows are above every library"]),
    ("include from the same floor",
     {"checks/SectionChecks.cpp": '#include "SectionChecks.h"\n#include <VersionRules.h>\n'}, {},
     ["checks/SectionChecks.cpp:2: includes VersionRules.h from plan (checks and plan); it is not below checks"]),
    ("include from the tests",
     {"plan/VersionRules.cpp": '#include "TestProgram.h"\n'}, {},
     ["plan/VersionRules.cpp:1: includes TestProgram.h from tests/support"]),
    ("a standalone part includes the program",
     {"simulator/PanelSim.cpp": '#include "Program.h"\n'}, {},
     ["simulator/PanelSim.cpp:1: includes Program.h from program; simulator uses nothing of the program"]),
    ("one header name in two folders",
     {"plan/Processors.h": "#pragma once\n"}, {},
     ["includes Processors.h, which is in several folders (images/Processors.h, plan/Processors.h)"]),
    ("a library links one of its own floor",
     {}, {"nv_checks": ("STATIC_LIBRARY", "checks", ["SectionChecks.cpp"], ["nv_images", "nv_plan"])},
     ["target nv_checks (checks and plan) links nv_plan of plan (checks and plan), which is not below it"]),
    ("a library links the shell and so reaches libsodium",
     {}, {"nv_images": ("STATIC_LIBRARY", "images", ["Processors.cpp"], ["nv_core"])},
     ["target nv_images links nv_core of shell; the shell and the windows are above every library",
      "target nv_images reaches PkgConfig::SODIUM, which only the shell and the windows may use",
      "target image_bench reaches PkgConfig::SODIUM"]),
    ("a library links an outside library of the shell directly",
     {}, {"nv_program": ("STATIC_LIBRARY", "program", ["Program.cpp"], ["nv_platform", "Qt6::Widgets"])},
     ["target nv_program reaches Qt6::Widgets", "target nv_images reaches Qt6::Widgets"]),
    ("a program links the shell",
     {}, {"image_bench": ("EXECUTABLE", "images", ["bench/Bench.cpp"], ["nv_core"])},
     ["target image_bench links nv_core of shell"]),
    ("two libraries in one folder link each other",
     {"program/Extra.cpp": "\n"},
     {"nv_extra": ("STATIC_LIBRARY", "program", ["Extra.cpp"], []),
      "nv_program": ("STATIC_LIBRARY", "program", ["Program.cpp"], ["nv_extra", "nv_platform"])},
     ["target nv_program links nv_extra of its own folder program; one folder, one library"]),
    ("a standalone library links the program",
     {}, {"nv_panelsim": ("STATIC_LIBRARY", "simulator", ["PanelSim.cpp"], ["nv_program"])},
     ["target nv_panelsim links nv_program; simulator links nothing of the program"]),
    ("the component package includes the program",
     {"components/widgets/Hint.cpp": '#include "Sock.h"\n#include "Program.h"\n'}, {},
     ["components/widgets/Hint.cpp:2: includes Program.h from program; components uses nothing of the program"]),
    ("the component package links the program",
     {}, {"nv_components": ("STATIC_LIBRARY", "components", ["logic/Sock.cpp"], ["nv_platform", "nv_program"])},
     ["target nv_components links nv_program; components links nothing of the program"]),
    ("another program links the Qt prompt seam and so reaches Qt",
     {}, {"image_bench": ("EXECUTABLE", "images", ["bench/Bench.cpp"], ["nv_images", "nv_qtprompts"])},
     ["target image_bench reaches Qt6::Widgets, which only the shell and the windows may use"]),
    ("a library among the programs of tools/",
     {"tools/Helper.cpp": "\n"}, {"nv_helper": ("STATIC_LIBRARY", "tools", ["Helper.cpp"], ["nv_platform"])},
     ["target nv_helper: a library in tools; tools holds programs only"]),
    ("two ground parts use each other (one floor)",
     {"ground/frame/Frame.h": "#pragma once\n", "ground/serial/Port.cpp": '#include "Frame.h"\n'},
     {"nv_frame": ("STATIC_LIBRARY", "ground/frame", [], ["nv_platform"]),
      "nv_serial": ("STATIC_LIBRARY", "ground/serial", ["Port.cpp"], ["nv_frame"])},
     ["target nv_serial (ground parts) links nv_frame of ground/frame (ground parts), which is not below it",
      "ground/serial/Port.cpp:1: includes Frame.h from ground/frame (ground parts); it is not below ground"]),
    ("a folder on no floor",
     {"gadgets/Gadget.cpp": '#include "Program.h"\n'},
     {"nv_gadgets": ("STATIC_LIBRARY", "gadgets", ["Gadget.cpp"], ["nv_program"])},
     ["target nv_gadgets: folder gadgets is on no floor", "gadgets/Gadget.cpp: folder gadgets is on no floor"]),
]


def load_checker(path):
    spec = importlib.util.spec_from_file_location("check_layers", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def write_tree(root, files, targets):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    dump = os.path.join(root, "targets.txt")
    with open(dump, "w", encoding="utf-8") as f:
        for name, (kind, folder, sources, links) in targets.items():
            f.write("\t".join([name, kind, folder, "|".join(sources), "|".join(links)]) + "\n")
    return dump


class LayeringCheck(unittest.TestCase):
    def test_cases(self):
        for case, files, targets, expected in CASES:
            with self.subTest(case=case), tempfile.TemporaryDirectory() as root:
                dump = write_tree(root, {**BASE_FILES, **files}, {**BASE_TARGETS, **targets})
                problems, _ = CHECKER.check(root, dump)
                if not expected:
                    self.assertEqual(problems, [])
                for line in expected:
                    self.assertTrue(any(line in p for p in problems), f"missing: {line}\nreported: {problems}")
                # Nothing is reported twice, and a fault is all that is reported.
                self.assertEqual(len(problems), len(set(problems)))
                if expected:
                    for p in problems:
                        self.assertTrue(any(e in p for e in expected) or "reaches" in p, f"unexpected: {p}")

    def test_a_folder_on_two_floors(self):
        # One folder holding a part below the program and a part above it:
        # the table is refused, and with it every tree it would judge.
        floors = [("platform", ["platform"]), ("wire", ["link/serial"]), ("program", ["program"]),
                  ("bus", ["link/bus"])]
        problems = CHECKER.check_table(floors, ["simulator"])
        self.assertTrue(any("link is on 2 floors (wire: link/serial; bus: link/bus)" in p for p in problems),
                        problems)
        self.assertTrue(any("link/serial (wire) is not a top-level folder" in p for p in problems), problems)
        saved = CHECKER.FLOORS
        try:
            CHECKER.FLOORS = floors
            with tempfile.TemporaryDirectory() as root:
                dump = write_tree(root, BASE_FILES, BASE_TARGETS)
                tree_problems, _ = CHECKER.check(root, dump)
            self.assertTrue(any("link is on 2 floors" in p for p in tree_problems), tree_problems)
        finally:
            CHECKER.FLOORS = saved
        # The project's own table puts each top-level folder on one floor.
        self.assertEqual(CHECKER.check_table(), [])

    def test_build_folders_are_not_read(self):
        with tempfile.TemporaryDirectory() as root:
            files = {**BASE_FILES, "build-x/CMakeCache.txt": "", "build-x/gen/Bad.h": '#include "Shell.h"\n',
                     "build-x/gen/Processors.h": "\n"}
            dump = write_tree(root, files, BASE_TARGETS)
            problems, _ = CHECKER.check(root, dump)
            self.assertEqual(problems, [])


if __name__ == "__main__":
    CHECKER = load_checker(sys.argv.pop(1))
    unittest.main(verbosity=2)
