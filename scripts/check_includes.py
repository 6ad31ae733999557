#!/usr/bin/env python3
"""Checks every #include of the tree against the table in scripts/include_rules.txt.

Fails, naming file:line and the rule, when a source includes a header of a unit its own unit may
not use, or a Qt header of a module its unit may not link. Runs as the ctest Rules.Includes.

Usage: scripts/check_includes.py [--root DIR] [--rules FILE] [--qt-include-dir DIR]
"""

import argparse
import os
import re
import sys
from pathlib import Path

SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"}
# Folders that hold no sources of ours: build trees, test pictures, fuzzer seeds.
SKIPPED_FOLDERS = {"build", "data", "seeds"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
WILDCARD = "*"


class RulesError(Exception):
    pass


class Unit:
    def __init__(self, name, private, uses, qt, line):
        self.name = name
        self.private = private
        self.uses = uses
        self.qt = qt
        self.line = line


def read_rules(path):
    """Reads the table: one row per unit, `unit [(private)] | may use ... | Qt modules`."""
    units = {}
    for number, text in enumerate(path.read_text().splitlines(), start=1):
        text = text.strip()
        if not text or text.startswith("#"):
            continue
        columns = [column.strip() for column in text.split("|")]
        if len(columns) != 3:
            raise RulesError(f"{path}:{number}: a row needs three columns separated by '|'")
        name_words = columns[0].split()
        private = name_words[1:] == ["(private)"]
        if len(name_words) != 1 and not private:
            raise RulesError(f"{path}:{number}: unit '{columns[0]}' is not a path [(private)]")
        name = name_words[0].rstrip("/")
        if name in units:
            raise RulesError(f"{path}:{number}: unit {name} has two rows")
        uses = [] if columns[1] == "-" else columns[1].split()
        qt = set() if columns[2] == "-" else set(columns[2].split())
        units[name] = Unit(name, private, uses, qt, number)
    for unit in units.values():
        for used in unit.uses:
            if used != WILDCARD and used not in units:
                raise RulesError(f"{path}:{unit.line}: {unit.name} uses {used}, which has no row")
    check_one_way(units, path)
    return units


def check_one_way(units, path):
    """Use points one way: a unit that reaches itself through the table is an error."""
    state = {}

    def visit(name, trail):
        if state.get(name) == "done":
            return
        if state.get(name) == "open":
            cycle = " -> ".join(trail[trail.index(name):] + [name])
            raise RulesError(f"{path}: the table has a cycle: {cycle}")
        state[name] = "open"
        for used in units[name].uses:
            if used != WILDCARD:
                visit(used, trail + [name])
        state[name] = "done"

    for name in units:
        visit(name, [])


def allowed_units(units):
    """Every unit with the units it may include, the transitive closure of the table."""
    public = {name for name, unit in units.items() if not unit.private}
    closure = {}

    def reach(name):
        if name in closure:
            return closure[name]
        result = {name}
        for used in units[name].uses:
            if used == WILDCARD:
                result |= public
            else:
                result |= reach(used)
        closure[name] = result
        return result

    for name in units:
        reach(name)
    return closure


def owning_unit(relative, units):
    """The unit with the longest row that is the file itself or one of its folders."""
    candidate = relative
    while candidate:
        if candidate in units:
            return candidate
        candidate = os.path.dirname(candidate)
    return None


def qt_header_modules(qt_include_dir):
    """Maps each Qt header name (QLabel, QtWidgets) to the Qt modules that ship it."""
    modules = {}
    if qt_include_dir is None:
        return modules
    for module_dir in Path(qt_include_dir).glob("Qt*"):
        if not module_dir.is_dir():
            continue
        module = module_dir.name[2:]
        modules.setdefault(module_dir.name, set()).add(module)
        for header in module_dir.iterdir():
            if header.name.startswith("Q") and "." not in header.name:
                modules.setdefault(header.name, set()).add(module)
    return modules


def find_qt_include_dir(given):
    if given:
        return given
    for candidate in sorted(Path("/usr/include").glob("*/qt6")) + [Path("/usr/include/qt6")]:
        if (candidate / "QtCore").is_dir():
            return str(candidate)
    return None


def qt_modules_of(header, qt_modules):
    """The Qt modules an include names, or None when it is no Qt header."""
    first = header.split("/")[0]
    if "/" in header and first.startswith("Qt"):
        return {first[2:]}
    return qt_modules.get(header)


def describe_qt(modules):
    return "Qt " + " ".join(sorted(modules)) + " only" if modules else "no Qt"


def display_name(path, root):
    try:
        return path.resolve().relative_to(root).as_posix()
    except ValueError:
        return str(path)


def source_files(root, units):
    areas = sorted({name.split("/")[0] for name in units})
    for area in areas:
        area_dir = root / area
        if area_dir.is_file():
            yield area_dir
            continue
        for folder, subfolders, files in os.walk(area_dir):
            subfolders[:] = sorted(
                d for d in subfolders
                if d not in SKIPPED_FOLDERS and not d.startswith(".") and not d.startswith("build")
            )
            for name in sorted(files):
                if Path(name).suffix in SOURCE_SUFFIXES:
                    yield Path(folder) / name


def resolve(root, source, quote, header):
    """The project file an include names, relative to the root, or None for a system header."""
    candidates = [root / header]
    if quote == '"':
        candidates.insert(0, source.parent / header)
    for candidate in candidates:
        if candidate.is_file():
            resolved = candidate.resolve()
            try:
                return resolved.relative_to(root).as_posix()
            except ValueError:
                return None
    return None


def check(root, rules_path, units, qt_modules):
    reach = allowed_units(units)
    rules_name = display_name(rules_path, root)
    faults = []
    checked = 0
    for source in source_files(root, units):
        relative = source.relative_to(root).as_posix()
        unit = owning_unit(relative, units)
        if unit is None:
            faults.append(f"{relative}: no row of {rules_name} covers this file; "
                          "add its folder to the table")
            continue
        checked += 1
        rule = f"{rules_name}:{units[unit].line}"
        lines = source.read_text(errors="replace").splitlines()
        for number, text in enumerate(lines, start=1):
            match = INCLUDE.match(text)
            if not match:
                continue
            quote, header = match.groups()
            target = resolve(root, source, quote, header)
            if target is not None:
                target_unit = owning_unit(target, units)
                if target_unit is None:
                    faults.append(f"{relative}:{number}: includes {target}, which no row covers")
                elif target_unit not in reach[unit]:
                    owner = "" if target_unit == target else f" ({target_unit})"
                    faults.append(
                        f"{relative}:{number}: includes {target}{owner}, but {unit} "
                        f"may not use {target_unit} ({rule}: {unit} may use "
                        f"{' '.join(units[unit].uses) or 'nothing'})")
                continue
            modules = qt_modules_of(header, qt_modules)
            allowed_qt = units[unit].qt
            if modules and WILDCARD not in allowed_qt and not modules & allowed_qt:
                faults.append(
                    f"{relative}:{number}: includes <{header}> (Qt {'/'.join(sorted(modules))}), "
                    f"but {unit} may use {describe_qt(allowed_qt)} ({rule})")
    return checked, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    script_root = Path(__file__).resolve().parent.parent
    parser.add_argument("--root", default=str(script_root))
    parser.add_argument("--rules", default=None)
    parser.add_argument("--qt-include-dir", default=None,
                        help="folder holding QtCore/, QtWidgets/ ... (found under /usr/include if not given)")
    args = parser.parse_args()
    root = Path(args.root).resolve()
    rules_path = Path(args.rules) if args.rules else root / "scripts" / "include_rules.txt"
    try:
        units = read_rules(rules_path)
    except RulesError as error:
        print(f"includes: {error}")
        return 2
    qt_include_dir = find_qt_include_dir(args.qt_include_dir)
    if qt_include_dir is None:
        print("includes: Qt headers not found; only <QtModule/...> includes are checked against the Qt column")
    checked, faults = check(root, rules_path, units, qt_header_modules(qt_include_dir))
    for fault in faults:
        print(fault)
    if faults:
        print(f"includes: {len(faults)} include(s) break the rules of {display_name(rules_path, root)}")
        return 1
    print(f"includes: {checked} files follow the rules of {display_name(rules_path, root)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
