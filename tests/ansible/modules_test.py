#!/usr/bin/python3
# The role's modules' own decisions, where a playbook run would show a fault
# only by chance: values converted by their key's kind in sovmonctl's schema,
# the secrets it marks, the result read from sovmonctl import's JSON report,
# and sovprodreg's listing of whole names.
import json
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


class Monitoring(unittest.TestCase):
    # A schema in the shape sovmonctl schema prints: keys by name and per
    # instance by pattern, the secrets marked writeOnly.
    SCHEMA = {"properties": {
        "general": {"properties": {"snmp.community": {"type": "string", "writeOnly": True},
                                   "rack_id": {"type": "string"}, "snmp.enable": {"type": "boolean"}}},
        "cpu": {"properties": {"sampling": {"type": "integer", "enum": [10, 30, 60]},
                               "load": {"type": "number"}},
                "patternProperties": {"^(total|cpu[1-9][0-9]*)\\.monitor$": {"type": "boolean"},
                                      "^(total|cpu[1-9][0-9]*)\\.fatal_report$": {"type": ["integer", "null"]}}},
        "filesystems": {"patternProperties": {"^/.*\\.mode$": {"type": "string", "enum": ["off", "on"]}}},
        "vault": {"patternProperties": {"^.+\\.key$": {"type": "string", "writeOnly": True}}}}}

    def test_values_converted_by_their_keys_kind(self):
        cases = [
            ("cpu", "sampling", "30", 30),                 # a templated number
            ("cpu", "sampling", " 60 ", 60),
            ("cpu", "sampling", 30, 30),
            ("cpu", "sampling", "thirty", "thirty"),       # left for sovmonctl to refuse
            ("cpu", "sampling", "3.5", "3.5"),             # an integer key takes no fraction
            ("cpu", "load", "2.5", 2.5),
            ("cpu", "total.monitor", "yes", True),
            ("cpu", "cpu3.monitor", "False", False),
            ("cpu", "cpu*.monitor", "true", True),         # a pattern of instance keys
            ("cpu", "total.monitor", 1, True),
            ("cpu", "total.fatal_report", "90", 90),
            ("cpu", "total.fatal_report", "", None),
            ("cpu", "total.fatal_report", None, None),
            ("cpu", "total.fatal_report", True, True),     # a boolean is never a number
            ("general", "rack_id", 7, "7"),                # a text key takes the number's text
            ("general", "rack_id", "007", "007"),
            ("general", "snmp.enable", "on", True),
            ("filesystems", "/var.mode", "on", "on"),
            ("cpu", "nosuchkey", "5", "5"),                # unknown: left to sovmonctl
            ("nosuch", "x", "5", "5"),
        ]
        for area, key, value, expected in cases:
            with self.subTest(key="%s.%s" % (area, key), value=value):
                document, problems = monitoring.convert(self.SCHEMA, {area: {key: value}})
                self.assertEqual(problems, [])
                got = document[area][key]
                self.assertEqual((type(got), got), (type(expected), expected))

    def test_shapes_refused_before_sovmonctl(self):
        cases = [({"cpu": 5}, "settings.cpu must be a dict"),
                 ({"cpu": {"sampling": [30]}}, "settings.cpu.sampling must be a number"),
                 ({"cpu": {"sampling": {"v": 1}}}, "settings.cpu.sampling must be a number")]
        for settings, message in cases:
            with self.subTest(settings=settings):
                _, problems = monitoring.convert(self.SCHEMA, settings)
                self.assertEqual(len(problems), 1)
                self.assertIn(message, problems[0])

    def test_without_a_schema_values_stay(self):
        document, _ = monitoring.convert(None, {"cpu": {"sampling": "30", "total.monitor": "yes"}})
        self.assertEqual(document, {"cpu": {"sampling": "30", "total.monitor": "yes"}})

    def test_secrets_come_from_the_schema(self):
        is_secret = monitoring.Secrets(self.SCHEMA)
        cases = [("general", "snmp.community", True), ("general", "rack_id", False), ("cpu", "sampling", False),
                 ("cpu", "cpu3.monitor", False), ("vault", "disk1.key", True), ("vault", "key", False),
                 ("vault", "disk*.key", True), ("general", "community", False)]
        for area, key, secret in cases:
            with self.subTest(key="%s.%s" % (area, key)):
                self.assertEqual(bool(is_secret(area, key, "x")), secret)
        self.assertEqual(monitoring.secrets(is_secret, {"general": {"snmp.community": "s3cret", "rack_id": "R1"}}),
                         {"s3cret"})
        self.assertEqual(monitoring.secrets(is_secret, {"general": {"snmp.community": "********"}}), set())
        # Without a schema every text is masked, never one shown.
        unknown = monitoring.Secrets(None)
        self.assertTrue(unknown("general", "rack_id", "R1"))
        self.assertFalse(unknown("cpu", "sampling", 30))
        self.assertEqual(monitoring.secrets(unknown, {"general": {"rack_id": "R1"}, "cpu": {"sampling": 30}}), {"R1"})

    def test_result_read_from_the_import_report(self):
        report = {"areas": {"general": "unchanged", "cpu": "would change", "storage": "changed"},
                  "changes": {"cpu.sampling": {"old": 60, "new": 30},
                              "storage.sda.monitor": {"old": False, "new": True}},
                  "skipped": [{"key": "raid", "reason": "not set up"}], "errors": [], "check": True, "status": 0}
        result, diff = monitoring.outcome(report)
        self.assertEqual(result, dict(changed=True, areas=report["areas"],
                                      changed_keys=["cpu.sampling", "storage.sda.monitor"],
                                      skipped_keys=[{"key": "raid", "reason": "not set up"}]))
        self.assertEqual(diff, dict(before={"cpu": {"sampling": 60}, "storage": {"sda.monitor": False}},
                                    after={"cpu": {"sampling": 30}, "storage": {"sda.monitor": True}}))
        unchanged, _ = monitoring.outcome({"areas": {"cpu": "unchanged"}, "changes": {}, "skipped": [], "errors": []})
        self.assertFalse(unchanged["changed"])
        self.assertEqual(monitoring.refusals({"errors": [{"key": "cpu.total.fatal_report", "message": "too large."},
                                                         {"key": "", "message": "locked"}]}),
                         "cpu.total.fatal_report: too large.; locked")


class Bytes(unittest.TestCase):
    """sovmonctl writes each byte of a text that is not UTF-8 as \\udcXX (a
    rack ID typed under EUC-JP, say) and reads it back so: the module's
    document carries such a text in those escapes, and the report's values
    come back to it as Python's surrogateescape reads them."""

    def test_bytes_in_the_document_and_the_report(self):
        wanted = b"x\xff".decode("utf-8", "surrogateescape")
        document, problems = monitoring.convert(None, {"general": {"rack_id": wanted}})
        self.assertEqual(problems, [])
        self.assertEqual(json.dumps(document), '{"general": {"rack_id": "x\\udcff"}}')
        report = json.loads('{"areas": {"general": "changed"}, "changes": {"general.rack_id": '
                            '{"old": "a\\udcc0\\udcafb \\u65e5", "new": "x\\udcff"}}, "skipped": [], "errors": []}')
        result, diff = monitoring.outcome(report)
        self.assertEqual(result["changed_keys"], ["general.rack_id"])
        self.assertEqual(diff["before"]["general"]["rack_id"].encode("utf-8", "surrogateescape"),
                         b"a\xc0\xafb \xe6\x97\xa5")
        self.assertEqual(diff["after"]["general"]["rack_id"], wanted)


class Listing(unittest.TestCase):
    def test_whole_names_matched_exactly(self):
        text = json.dumps({"products": [
            {"number": 1, "name": "Fleet Inventory Collector", "linked": True, "manual": True},
            {"number": 2, "name": "Fleet Inventory Collector Two", "linked": False, "manual": True},
            {"number": 3, "name": "Fleet Inventory C...", "linked": True, "manual": False}]})
        self.assertEqual(product.listing(text), {"Fleet Inventory Collector": True,
                                                 "Fleet Inventory Collector Two": False,
                                                 "Fleet Inventory C...": True})
        self.assertEqual(product.listing(json.dumps({"products": []})), {})

    def test_not_the_listing(self):
        for text in (" There is no product installed\n", "{}", "[]", '{"products": [{"linked": true}]}', ""):
            with self.subTest(text=text):
                self.assertIsNone(product.listing(text))


if __name__ == "__main__":
    unittest.main()
