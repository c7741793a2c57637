#!/usr/bin/env python3
"""Checks that every library keeps to its floor.

The libraries are built floor by floor (docs/architecture.md has the
picture), one floor per top-level folder. A library may use the libraries of
the floors below its own, never one of its own floor or above, and nothing of
the shell or the windows unless it is part of them. Three things are read:

- the floor table below: a top-level folder is on one floor;

- the include lines of every file of a library (its sources and the headers
  of its folder): a project header it names must be in its own folder or on
  a lower floor;
- the build's link graph (written by tests/layers/CMakeLists.txt at
  configure time): a library links only libraries of lower floors, and only
  the shell and the windows reach libsodium, libjpeg and Qt (and the
  component package Qt, being a package of Qt controls).

Programs (the application, tools, benches, fuzz targets) are not libraries:
they may link any library outside the shell and the windows, and they must
not reach those outside libraries either unless they are part of them.
tools/ holds programs only. tests/ is not checked.

check-layers.py --source DIR --targets FILE
"""

import argparse
import os
import re
import sys
from collections import defaultdict

# The floors, bottom first. Each floor is a list of top-level folders, and a
# top-level folder is on one floor only: everything below it (its libraries,
# their sub-folders) shares that floor. A folder not named here is an error,
# so a new folder is placed on a floor when it is added.
FLOORS = [
    ("platform", ["platform"]),
    ("ground parts", ["ground"]),
    ("program", ["program"]),
    ("images and bus", ["images", "bus"]),
    ("transfer", ["transfer"]),
    ("checks and plan", ["checks", "plan"]),
    ("session", ["session"]),
    ("compile", ["compile"]),
    ("shell", ["shell"]),
    ("windows", ["gui"]),
    ("programs", ["tools"]),
]

# Parts that use nothing of the program: their libraries link no project
# library and their files include only their own headers. Anyone may use them.
STANDALONE = ["extension", "components", "simulator"]

# Folders of programs only: a library there is an error.
PROGRAMS_ONLY = ["tools"]

# The shell and the windows: above every library; only they reach the
# outside libraries of SHELL_ONLY.
TOP = ["shell", "gui"]

# What a standalone part may use all the same: the component package takes
# the platform's clock and prompt seam (nothing of the program above it),
# and it is a package of Qt controls.
STANDALONE_MAY_USE = {"components": {"platform"}}
# Parts that are packages of Qt controls or show Qt windows without being the
# shell: the component package and the prompt seam on Qt windows.
QT_PARTS = ["components", "ground/qtprompts"]

# Two libraries of one folder where one links the other: the program's
# binding to the conversion library and the stand-in for that library.
SAME_FOLDER_LINKS = {("nv_tamrel", "Tamrel")}

# Outside libraries that only targets of TOP may reach.
SHELL_ONLY = ["PkgConfig::SODIUM", "JPEG::JPEG", "sodium", "jpeg", "Qt6::", "Qt5::"]

LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp")
HEADER_SUFFIXES = (".h", ".hh", ".hpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def top_of(folder):
    return folder.split("/", 1)[0]


def check_table(floors=None, standalone=None):
    """The table itself: floors are given to top-level folders, each on one
    floor only."""
    floors = FLOORS if floors is None else floors
    standalone = STANDALONE if standalone is None else standalone
    problems = []
    where = defaultdict(list)
    for name, folders in floors:
        for f in folders:
            where[top_of(f)].append((name, f))
    for f in standalone:
        where[top_of(f)].append(("standalone", f))
    for top, places in sorted(where.items()):
        for name, f in places:
            if "/" in f:
                problems.append(f"floor table: {f} ({name}) is not a top-level folder; a floor is given to a "
                                "whole top-level folder")
        if len(places) > 1:
            listed = "; ".join(f"{name}: {f}" for name, f in places)
            problems.append(f"floor table: {top} is on {len(places)} floors ({listed}); a top-level folder "
                            "holds one floor")
    return problems


def floor_of(folder):
    """(index, floor name, top-level folder) of a folder; index -1 for a
    standalone part; None when the folder is on no floor."""
    top = top_of(folder)
    for index, (name, folders) in enumerate(FLOORS):
        if top in folders:
            return (index, name, top)
    if top in STANDALONE:
        return (-1, "standalone", top)
    return None


def in_tests(folder):
    return folder == "tests" or folder.startswith("tests/")


def in_top(folder):
    return top_of(folder) in TOP


def qt_part(folder):
    return any(folder == f or folder.startswith(f + "/") for f in QT_PARTS)


def read_targets(path, source):
    """The dump: one target per line, tab-separated name, type, folder,
    sources (| between them) and linked libraries (| between them)."""
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, kind, folder, sources, links = (line.split("\t") + [""] * 5)[:5]
            folder = os.path.relpath(folder, source) if os.path.isabs(folder) else folder
            srcs = []
            for s in filter(None, sources.split("|")):
                full = s if os.path.isabs(s) else os.path.join(source, folder, s)
                rel = os.path.relpath(os.path.normpath(full), source)
                if not rel.startswith(".."):
                    srcs.append(rel)
            targets[name] = {"type": kind, "folder": folder.replace(os.sep, "/"), "sources": srcs,
                             "links": [c for c in map(clean_link, links.split("|")) if c]}
    return targets


def clean_link(item):
    # $<LINK_ONLY:x> and the like: the name inside; CMake's "::@(id)" markers
    # of links made from another folder are no libraries.
    if item.startswith("::@"):
        return ""
    m = re.fullmatch(r"\$<[A-Z_]+:([^>]*)>", item)
    return m.group(1) if m else item


def walk_sources(source):
    for root, dirs, files in os.walk(source):
        rel_root = os.path.relpath(root, source).replace(os.sep, "/")
        if rel_root == ".":
            rel_root = ""
            # Build folders (and hidden ones) hold no sources of the project.
            dirs[:] = [d for d in dirs if not d.startswith(".") and
                       not os.path.exists(os.path.join(root, d, "CMakeCache.txt")) and not d.startswith("build")]
        else:
            dirs[:] = [d for d in dirs if not d.startswith(".")]
        for f in files:
            if f.endswith(SOURCE_SUFFIXES):
                yield (rel_root + "/" + f) if rel_root else f


def check_includes(source, targets):
    problems = []
    headers = defaultdict(list)
    all_files = list(walk_sources(source))
    known = set(all_files)
    for f in all_files:
        if f.endswith(HEADER_SUFFIXES):
            headers[os.path.basename(f)].append(f)

    # The files of the libraries: their sources and the headers beside them.
    library_files = set()
    for t in targets.values():
        if t["type"] not in LIBRARY_TYPES or in_tests(t["folder"]):
            continue
        folders = {t["folder"]} | {os.path.dirname(s) for s in t["sources"]}
        # Generated sources (in a build folder) are not the project's own.
        library_files.update(s for s in t["sources"] if s in known)
        library_files.update(f for f in all_files if f.endswith(HEADER_SUFFIXES) and os.path.dirname(f) in folders)

    for path in sorted(library_files):
        own_folder = os.path.dirname(path)
        own = floor_of(own_folder)
        if own is None:
            problems.append(f"{path}: folder {own_folder} is on no floor (add it to FLOORS in scripts/check-layers.py)")
            continue
        try:
            with open(os.path.join(source, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError as e:
            problems.append(f"{path}: cannot be read ({e})")
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            name = os.path.basename(m.group(1))
            found = headers.get(name)
            if not found:
                continue  # a system or generated header
            where = f"{path}:{number}"
            if len(found) > 1:
                problems.append(f"{where}: includes {name}, which is in several folders ({', '.join(sorted(found))}); "
                                "header names must be unique")
                continue
            folder = os.path.dirname(found[0])
            if folder == own_folder:
                continue
            if in_tests(folder):
                problems.append(f"{where}: includes {name} from {folder}; a library uses nothing of the tests")
                continue
            other = floor_of(folder)
            if other is None:
                problems.append(f"{where}: includes {name} from {folder}, which is on no floor")
                continue
            if other[0] == -1:
                continue  # standalone parts may be used by anyone
            if own[0] == -1 and other[1] in STANDALONE_MAY_USE.get(own[2], ()):
                continue
            if own[0] == -1:
                problems.append(f"{where}: includes {name} from {folder}; {own[2]} uses nothing of the program")
                continue
            if other[0] >= own[0]:
                why = "the shell and the windows are above every library" if in_top(folder) and not in_top(own_folder) \
                    else f"it is not below {own[2]} ({own[1]})"
                problems.append(f"{where}: includes {name} from {folder} ({other[1]}); {why}")
    return problems


def closure(name, targets, seen=None):
    """Everything a target links, directly or through project targets."""
    if seen is None:
        seen = set()
    for item in targets[name]["links"]:
        if item in seen:
            continue
        seen.add(item)
        if item in targets:
            closure(item, targets, seen)
    return seen


def shell_only(item):
    base = os.path.basename(item)
    for s in SHELL_ONLY:
        if s.endswith("::"):
            if item.startswith(s):
                return True
        elif item == s or base in (f"lib{s}.so", f"lib{s}.a") or item == f"-l{s}":
            return True
    return False


def check_links(targets):
    problems = []
    for name, t in sorted(targets.items()):
        folder = t["folder"]
        if in_tests(folder):
            continue
        own = floor_of(folder)
        if own is None:
            problems.append(f"target {name}: folder {folder} is on no floor (add it to FLOORS in scripts/check-layers.py)")
            continue
        library = t["type"] in LIBRARY_TYPES
        if library and top_of(folder) in PROGRAMS_ONLY:
            problems.append(f"target {name}: a library in {folder}; {top_of(folder)} holds programs only")
        for item in t["links"]:
            other = targets.get(item)
            if other is None:
                continue  # an outside library: judged below
            ofolder = other["folder"]
            if in_tests(ofolder):
                problems.append(f"target {name} links {item} of the tests")
                continue
            if in_top(ofolder) and not in_top(folder):
                problems.append(f"target {name} links {item} of {ofolder}; the shell and the windows are above "
                                "every library")
                continue
            if not library:
                continue  # programs may link any library below the shell
            ofloor = floor_of(ofolder)
            if ofloor is None:
                problems.append(f"target {name} links {item}, whose folder {ofolder} is on no floor")
            elif own[0] == -1 and ofloor[0] == -1 and ofloor[2] == own[2]:
                continue  # within one standalone part
            elif own[0] == -1 and ofloor[1] in STANDALONE_MAY_USE.get(own[2], ()):
                continue
            elif own[0] == -1:
                problems.append(f"target {name} links {item}; {own[2]} links nothing of the program")
            elif ofloor[0] == -1:
                continue
            elif ofolder == folder:
                if (name, item) not in SAME_FOLDER_LINKS:
                    problems.append(f"target {name} links {item} of its own folder {folder}; one folder, one library")
            elif ofloor[0] >= own[0]:
                problems.append(f"target {name} ({own[1]}) links {item} of {ofolder} ({ofloor[1]}), "
                                f"which is not below it")
        if not in_top(folder):
            for item in sorted(closure(name, targets)):
                if item not in targets and shell_only(item) and not (item.startswith(("Qt6::", "Qt5::")) and
                                                                      qt_part(folder)):
                    problems.append(f"target {name} reaches {item}, which only the shell and the windows may use")
    return problems


def check(source, targets_file):
    targets = read_targets(targets_file, source)
    return check_table() + check_links(targets) + check_includes(source, targets), targets


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--targets", required=True)
    args = parser.parse_args()
    problems, targets = check(os.path.abspath(args.source), args.targets)
    for p in problems:
        print(p)
    libraries = sum(1 for t in targets.values() if t["type"] in LIBRARY_TYPES and not in_tests(t["folder"]))
    if problems:
        print(f"{len(problems)} layering problem(s)")
        return 1
    print(f"{libraries} libraries keep to their floors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
