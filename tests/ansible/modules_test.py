#!/usr/bin/python3
# The role's modules' own decisions, where a playbook run would show a fault
# only by chance: JSON-strict comparison (True is not 1), the community's
# mask in a diff, and sovprodreg's listing around its 20-character cut.
import os
import sys
import types
import unittest

sys.dont_write_bytecode = True

LIBRARY = os.path.join(sys.argv.pop(1), "ansible/roles/sorvane_hw/library")


def load(name):
    """The module's file run as a module of its own, as Ansible runs it."""
    path = os.path.join(LIBRARY, name + ".py")
    module = types.ModuleType(name)
    module.__file__ = path
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


monitoring = load("sorvane_monitoring")
product = load("sorvane_product")


class Difference(unittest.TestCase):
    CURRENT = {"cpu": {"total.monitor": True, "sampling": 60, "period": 1, "total.fatal_report": None},
               "general": {"snmp.community": "public"}}

    def test_only_values_that_differ_as_json(self):
        cases = [
            ({"cpu": {"total.monitor": True, "sampling": 60}}, {}),
            ({"cpu": {"total.monitor": 1}}, {"cpu": {"total.monitor": 1}}),   # on/off is not a number
            ({"cpu": {"period": True}}, {"cpu": {"period": True}}),
            ({"cpu": {"sampling": "60"}}, {"cpu": {"sampling": "60"}}),       # a text is not a number
            ({"cpu": {"total.fatal_report": 0}}, {"cpu": {"total.fatal_report": 0}}),  # null is not 0
            ({"cpu": {"total.fatal_report": None}}, {}),
            ({"cpu": {"nosuchkey": 1}}, {"cpu": {"nosuchkey": 1}}),           # left to sovmonctl to refuse
            ({"lan": {"x": 1}}, {"lan": {"x": 1}}),
        ]
        for wanted, expected in cases:
            with self.subTest(wanted=wanted):
                self.assertEqual(monitoring.difference(self.CURRENT, wanted), expected)

    # The secrets as sovmonctl's schema marks them (writeOnly), by name and
    # by instance pattern.
    SCHEMA = {"properties": {
        "general": {"properties": {"snmp.community": {"type": "string", "writeOnly": True},
                                   "rack_id": {"type": "string"}}},
        "cpu": {"properties": {"sampling": {"type": "integer"}},
                "patternProperties": {"^(total|cpu[1-9][0-9]*)\\.monitor$": {"type": "boolean"}}},
        "vault": {"patternProperties": {"^.+\\.key$": {"type": "string", "writeOnly": True}}}}}

    def test_community_masked_and_its_change_shown(self):
        is_secret = monitoring.Secrets(self.SCHEMA)
        wanted = {"general": {"snmp.community": "s3cret"}, "cpu": {"sampling": 30}}
        after = monitoring.merged(self.CURRENT, monitoring.difference(self.CURRENT, wanted))
        self.assertEqual(monitoring.view(is_secret, self.CURRENT, wanted),
                         {"general": {"snmp.community": "********"}, "cpu": {"sampling": 60}})
        self.assertEqual(monitoring.view(is_secret, after, wanted, self.CURRENT),
                         {"general": {"snmp.community": "******** (changed)"}, "cpu": {"sampling": 30}})
        self.assertEqual(monitoring.view(is_secret, self.CURRENT, wanted, self.CURRENT)["general"]["snmp.community"],
                         "********")
        self.assertEqual(monitoring.secrets(is_secret, {"general": {"snmp.community": "s3cret", "rack_id": "R1"}}),
                         {"s3cret"})

    def test_secrets_come_from_the_schema(self):
        is_secret = monitoring.Secrets(self.SCHEMA)
        cases = [("general", "snmp.community", True), ("general", "rack_id", False), ("cpu", "sampling", False),
                 ("cpu", "cpu3.monitor", False), ("vault", "disk1.key", True), ("vault", "key", False),
                 ("general", "community", False)]
        for area, key, secret in cases:
            with self.subTest(key="%s.%s" % (area, key)):
                self.assertEqual(bool(is_secret(area, key, "x")), secret)
        # Without a schema every text is masked, never one shown.
        unknown = monitoring.Secrets(None)
        self.assertTrue(unknown("general", "rack_id", "R1"))
        self.assertFalse(unknown("cpu", "sampling", 30))
        self.assertEqual(monitoring.secrets(unknown, {"general": {"rack_id": "R1"}, "cpu": {"sampling": 30}}), {"R1"})

    def test_import_verdicts(self):
        out = "general: unchanged\ncpu: changed\n  cpu.sampling: 60 -> 30\nstorage: would change\n"
        self.assertEqual(monitoring.verdicts(out), {"general": "unchanged", "cpu": "changed", "storage": "would change"})


class Listing(unittest.TestCase):
    def row(self, number, name, linked, manual):
        field = "%3d   %s" % (number, product.shown(name))
        return " " + field.ljust(35) + ("*" if linked else "-") + " " * 20 + ("*" if manual else "-")

    def test_names_around_the_cut(self):
        names = ["A" * 20, "B" * 21, "Disk Sentinel", "x"]
        text = "  No.  PRODUCT                LinkedWithAgent         Manually\n" + "\n".join(
            self.row(i + 1, n, i % 2 == 0, True) for i, n in enumerate(names)) + "\n"
        got = product.listing(text)
        self.assertEqual(got, {"A" * 20: True, "B" * 17 + "...": False, "Disk Sentinel": True, "x": False})
        self.assertEqual(product.shown("A" * 20), "A" * 20)
        self.assertEqual(product.shown("B" * 21), "B" * 17 + "...")

    def test_no_products(self):
        self.assertEqual(product.listing(" There is no product installed\n"), {})


if __name__ == "__main__":
    unittest.main()
