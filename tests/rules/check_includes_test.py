#!/usr/bin/env python3
"""The include checker against a small tree that keeps or breaks the project's own rules table.

Usage: check_includes_test.py PATH/TO/check_includes.py
"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None

# Headers the cases include; each exists in the small tree.
HEADERS = [
    "common/link/LinkStatus.h",
    "common/simlink/SimDir.h",
    "brisa/Dispatcher.h",
    "brisa/CameraProgram.h",
    "brisa/board/ICameraBoard.h",
    "brisa/board/sim/SimBoard.h",
    "vidhost/IKyDrv.h",
    "vidhost/CKyDrv.h",
    "quarzel/Quarzel.h",
    "quarzel/Numeric.h",
    "virklink/settings/TVIRKRegistry.h",
    "virklink/display/DisplayTypes.h",
    "virklink/camera/TBaseCamera.h",
    "virklink/camera/virk/TCKyDrv.h",
    "virklink/widgets/TImageView.h",
    "virklink/mainwindow/TVIRKMain.h",
    "tests/support/TempDir.h",
]

# (including file, include line, a fragment of the expected fault or None when allowed)
CASES = [
    ("common/link/A.cpp", '#include "common/link/LinkStatus.h"', None),
    ("common/link/B.cpp", '#include "brisa/Dispatcher.h"', "common/link may not use brisa"),
    ("common/kyf/A.cpp", '#include "virklink/camera/TBaseCamera.h"', "common/kyf may not use virklink/camera"),
    ("brisa/A.cpp", '#include "brisa/board/ICameraBoard.h"', None),
    ("brisa/handlers/A.cpp", '#include "brisa/board/sim/SimBoard.h"', "brisa may not use brisa/board/sim"),
    ("brisa/board/sim/A.cpp", '#include "brisa/Dispatcher.h"', "brisa/board/sim may not use brisa"),
    ("brisa/board/sim/B.cpp", '#include "common/simlink/SimDir.h"', None),
    ("brisa/board/A.cpp", '#include "brisa/board/sim/SimBoard.h"', "brisa/board may not use brisa/board/sim"),
    ("brisa/vmmgr/A.cpp", '#include "brisa/CameraProgram.h"', "brisa may not use brisa/CameraProgram.h"),
    ("brisa/main.cpp", '#include "brisa/CameraProgram.h"', None),
    ("brisa/main.cpp", '#include "brisa/board/sim/SimBoard.h"', None),
    ("brisa/main.cpp", '#include "common/simlink/SimDir.h"', None),
    ("tools/virkctl/A.cpp", '#include "vidhost/IKyDrv.h"', None),
    ("tools/virkctl/B.cpp", '#include "vidhost/CKyDrv.h"', "tools/virkctl may not use vidhost"),
    ("virklink/camera/virk/A.cpp", '#include "vidhost/CKyDrv.h"', "virklink/camera/virk may not use vidhost"),
    ("virklink/camera/virk/B.cpp", '#include "virklink/settings/TVIRKRegistry.h"', None),
    ("tests/virkctl/A.cpp", '#include "vidhost/CKyDrv.h"', "tests may not use vidhost"),
    ("tests/vidhost/A.cpp", '#include "vidhost/CKyDrv.h"', None),
    ("tests/quarzel/A.cpp", '#include "quarzel/Numeric.h"', None),
    ("virklink/display/A.cpp", '#include "quarzel/Numeric.h"', "virklink/display may not use quarzel"),
    ("virklink/display/B.cpp", '#include "quarzel/Quarzel.h"', None),
    ("virklink/settings/A.cpp", '#include "virklink/camera/TBaseCamera.h"', "virklink/settings may not use virklink/camera"),
    ("virklink/display/C.cpp", '#include "../camera/TBaseCamera.h"', "virklink/display may not use virklink/camera"),
    ("virklink/camera/A.cpp", '#include "virklink/camera/virk/TCKyDrv.h"', "virklink/camera may not use virklink/camera/virk"),
    ("virklink/camera/B.cpp", '#include "virklink/widgets/TImageView.h"', "virklink/camera may not use virklink/widgets"),
    ("virklink/camera/C.cpp", "#include <QLabel>", "includes <QLabel> (Qt Widgets)"),
    ("virklink/camera/D.cpp", "#include <QImage>", None),
    ("virklink/settings/B.cpp", "#include <QtGui/QImage>", "virklink/settings may use Qt Core only"),
    ("virklink/widgets/A.cpp", "#include <QLabel>", None),
    ("vidhost/A.cpp", "#include <QString>", "vidhost may use no Qt"),
    ("virklink/mainwindow/A.cpp", '#include "virklink/camera/virk/TCKyDrv.h"', None),
    ("virklink/mainwindow/B.cpp", '#include "vidhost/IKyDrv.h"', None),
    ("virklink/app/A.cpp", '#include "virklink/mainwindow/TVIRKMain.h"', None),
    ("virklink/widgets/B.cpp", '#include "virklink/mainwindow/TVIRKMain.h"', "virklink/widgets may not use virklink/mainwindow"),
    ("vidhost/B.cpp", '#include "tests/support/TempDir.h"', "vidhost may not use tests"),
    ("bench/liveview/A.cpp", '#include "tests/support/TempDir.h"', None),
    ("virklink/unplanned/A.cpp", "#include <vector>", "no row of scripts/include_rules.txt covers this file"),
]

QT_HEADERS = {"QtCore": ["QString"], "QtGui": ["QImage"], "QtWidgets": ["QLabel", "QWidget"]}


class IncludeCheckerTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="check_includes_"))
        self.addCleanup(shutil.rmtree, self.root)
        (self.root / "scripts").mkdir()
        shutil.copy(CHECKER.parent / "include_rules.txt", self.root / "scripts")
        for header in HEADERS:
            self.write(header, "#pragma once\n")
        self.qt = self.root / "qt"
        for module, names in QT_HEADERS.items():
            for name in names:
                path = self.qt / module / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text("")

    def write(self, relative, text):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        with path.open("a") as file:
            file.write(text)

    def run_checker(self):
        return subprocess.run(
            [sys.executable, str(CHECKER), "--root", str(self.root), "--qt-include-dir", str(self.qt)],
            capture_output=True, text=True, check=False)

    def test_the_headers_alone_follow_the_rules(self):
        result = self.run_checker()
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_each_include_is_judged_by_the_table(self):
        for source, include, _ in CASES:
            self.write(source, include + "\n")
        result = self.run_checker()
        self.assertEqual(result.returncode, 1, result.stdout)
        report = result.stdout.splitlines()
        line_of = {}
        for source, include, expected in CASES:
            line_of[source] = line_of.get(source, 0) + 1
            where = f"{source}:{line_of[source]}:" if expected and "no row" not in expected else f"{source}:"
            with self.subTest(source=source, include=include):
                faults = [line for line in report if line.startswith(where)]
                if expected is None:
                    self.assertEqual(faults, [], result.stdout)
                else:
                    self.assertEqual(len(faults), 1, result.stdout)
                    self.assertIn(expected, faults[0])
        expected_count = sum(1 for _, _, expected in CASES if expected)
        self.assertIn(f"includes: {expected_count} include(s) break the rules", result.stdout)

    def test_a_cycle_in_the_table_is_refused(self):
        rules = self.root / "scripts" / "include_rules.txt"
        text = rules.read_text()
        self.assertIn("\ncommon/link                     | -", text)
        rules.write_text(text.replace("\ncommon/link                     | -",
                                      "\ncommon/link                     | virklink/app"))
        result = self.run_checker()
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertIn("the table has a cycle", result.stdout)


if __name__ == "__main__":
    if CHECKER is None:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
