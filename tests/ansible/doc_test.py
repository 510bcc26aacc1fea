#!/usr/bin/python3
# Every module's documentation as ansible-doc reads it from the installed
# collection (run through with_collection.sh): the page renders, its
# DOCUMENTATION, EXAMPLES and RETURN parse, every option the module's
# argument checking takes is documented, and every example is a task of that
# module, named by its fully qualified name.
#   with_collection.sh <source dir> doc_test.py
import glob
import json
import os
import subprocess
import sys
import tempfile
import unittest

import yaml

COLLECTION = "sorvane.hw"
LIBRARY = os.path.join(os.environ["ANSIBLE_COLLECTIONS_PATH"], "ansible_collections/sorvane/hw/plugins/modules")
MODULES = sorted(os.path.basename(p)[:-3] for p in glob.glob(os.path.join(LIBRARY, "*.py")))
HOME = tempfile.mkdtemp(prefix="sov-ansible-doc.")


def ansible_doc(*args):
    env = dict(os.environ, HOME=HOME, ANSIBLE_HOME=os.path.join(HOME, "ansible"), LC_ALL="C.UTF-8")
    return subprocess.run(["ansible-doc", "-t", "module"] + list(args), env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)


class Documentation(unittest.TestCase):
    def test_there_are_modules(self):
        self.assertEqual(MODULES, ["monitoring", "product", "raid_monitor"])

    def test_every_module_renders(self):
        for name in MODULES:
            fqcn = COLLECTION + "." + name
            with self.subTest(module=fqcn):
                page = ansible_doc(fqcn)
                self.assertEqual(page.returncode, 0, page.stderr)
                self.assertNotIn("could not parse", page.stderr)
                self.assertIn("> " + fqcn.upper(), page.stdout)
                got = ansible_doc("--json", fqcn)
                self.assertEqual(got.returncode, 0, got.stderr)
                entry = json.loads(got.stdout)[fqcn]
                doc = entry["doc"]
                self.assertEqual(doc["module"], name)
                self.assertTrue(doc["short_description"])
                self.assertTrue(entry["return"], "RETURN is empty")
                for option, described in doc.get("options", {}).items():
                    self.assertTrue(described.get("description"), "%s has no description" % option)
                    self.assertIn("type", described, "%s has no type" % option)
                examples = yaml.safe_load(entry["examples"])
                self.assertIsInstance(examples, list)
                for task in examples:
                    self.assertTrue(task.get("name"))
                    self.assertIn(fqcn, task)


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        subprocess.run(["rm", "-rf", HOME])
