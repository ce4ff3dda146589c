#!/usr/bin/env python3
"""The layering check on small trees of its own: loops between folders are
found whatever their length, and a tree without one passes."""

import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_layering  # noqa: E402


def tree(files):
    root = Path(tempfile.mkdtemp())
    for name, includes in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f'#include "{h}"\n' for h in includes))
    return root


class FolderCycles(unittest.TestCase):
    def test_loops(self):
        cases = [
            ("none", {"a": {"b": "a/x.cpp"}, "b": {"c": "b/y.cpp"}}, []),
            ("two-way tie", {"a": {"b": "a/x.cpp"}, "b": {"a": "b/y.cpp"}}, [["a", "b"]]),
            ("three folders around", {"a": {"b": "1"}, "b": {"c": "2"}, "c": {"a": "3"}}, [["a", "b", "c"]]),
            ("shortest loop through the first folder",
             {"a": {"b": "1", "d": "2"}, "b": {"c": "3"}, "c": {"a": "4"}, "d": {"a": "5"}}, [["a", "d"]]),
            ("two separate ties", {"a": {"b": "1"}, "b": {"a": "2"}, "c": {"d": "3"}, "d": {"c": "4"}},
             [["a", "b"], ["c", "d"]]),
        ]
        for what, edges, loops in cases:
            with self.subTest(what):
                self.assertEqual(sorted(check_layering.folder_cycles(edges)), loops)


class WholeCheck(unittest.TestCase):
    def run_on(self, files):
        argv = sys.argv
        sys.argv = ["check_layering.py", str(tree(files))]
        try:
            return check_layering.main()
        finally:
            sys.argv = argv

    def test_tree_without_ties_passes(self):
        self.assertEqual(self.run_on({"apk/A.cpp": ["stage/Names.h", "sys/Files.h"],
                                      "emulator/E.cpp": ["stage/Names.h"]}), 0)

    def test_tie_between_modules_fails_even_when_the_table_allows_it(self):
        allowed = check_layering.ALLOWED["emulator"]
        check_layering.ALLOWED["emulator"] = allowed | {"apk"}
        try:
            self.assertEqual(self.run_on({"apk/A.cpp": ["emulator/E.h"], "emulator/E.cpp": ["apk/A.h"]}), 1)
        finally:
            check_layering.ALLOWED["emulator"] = allowed


if __name__ == "__main__":
    unittest.main()
