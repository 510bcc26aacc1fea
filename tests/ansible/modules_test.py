#!/usr/bin/python3
# The collection's modules' own decisions, where a playbook run would show a
# fault only by chance: values converted by their key's kind in sovmonctl's
# schema, the secrets it marks and what stays masked, the result read from
# sovmonctl import's JSON report, and sovprodreg's listing of whole names.
# Imported from the installed collection (run through with_collection.sh).
import importlib
import json
import os
import sys
import unittest

from ansible.module_utils import basic
from ansible.module_utils.common.parameters import remove_values

sys.dont_write_bytecode = True
sys.path.insert(0, os.environ["ANSIBLE_COLLECTIONS_PATH"])

agent = importlib.import_module("ansible_collections.sorvane.hw.plugins.module_utils.agent")
monitoring = importlib.import_module("ansible_collections.sorvane.hw.plugins.modules.monitoring")
product = importlib.import_module("ansible_collections.sorvane.hw.plugins.modules.product")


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
        "vault": {"patternProperties": {"^.+\\.key$": {"type": "string", "writeOnly": True}},
                  "properties": {"token": {"type": "string", "x-sov-secret": True}}}}}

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
        is_secret = agent.Secrets(self.SCHEMA)
        cases = [("general", "snmp.community", True), ("general", "rack_id", False), ("cpu", "sampling", False),
                 ("cpu", "cpu3.monitor", False), ("vault", "disk1.key", True), ("vault", "key", False),
                 ("vault", "disk*.key", True), ("general", "community", False), ("vault", "token", True)]
        for area, key, secret in cases:
            with self.subTest(key="%s.%s" % (area, key)):
                self.assertEqual(bool(is_secret(area, key, "x")), secret)
        self.assertEqual(agent.secrets(is_secret, {"general": {"snmp.community": "s3cret", "rack_id": "R1"}}),
                         {"s3cret"})
        self.assertEqual(agent.secrets(is_secret, {"general": {"snmp.community": "********"}}), set())
        # Without a schema every text is masked, never one shown.
        unknown = agent.Secrets(None)
        self.assertTrue(unknown("general", "rack_id", "R1"))
        self.assertFalse(unknown("cpu", "sampling", 30))
        self.assertEqual(agent.secrets(unknown, {"general": {"rack_id": "R1"}, "cpu": {"sampling": 30}}), {"R1"})

    def test_result_read_from_the_import_report(self):
        report = {"areas": {"general": "unchanged", "cpu": "would change", "storage": "changed"},
                  "changes": {"cpu.sampling": {"old": 60, "new": 30},
                              "storage.sda.monitor": {"old": False, "new": True}},
                  "skipped": [{"key": "raid", "reason": "not set up"}], "errors": [], "check": True, "status": 0}
        result, diff = monitoring.outcome(report, agent.Secrets(self.SCHEMA))
        self.assertEqual(result, dict(changed=True, areas=report["areas"],
                                      changed_keys=["cpu.sampling", "storage.sda.monitor"],
                                      skipped_keys=[{"key": "raid", "reason": "not set up"}]))
        self.assertEqual(diff, dict(before={"cpu": {"sampling": 60}, "storage": {"sda.monitor": False}},
                                    after={"cpu": {"sampling": 30}, "storage": {"sda.monitor": True}}))
        unchanged, _ = monitoring.outcome({"areas": {"cpu": "unchanged"}, "changes": {}, "skipped": [], "errors": []},
                                          agent.Secrets(self.SCHEMA))
        self.assertFalse(unchanged["changed"])
        self.assertEqual(monitoring.refusals({"errors": [{"key": "cpu.total.fatal_report", "message": "too large."},
                                                         {"key": "", "message": "locked"}]}),
                         "cpu.total.fatal_report: too large.; locked")


class Masking(unittest.TestCase):
    """The settings option is no_log, so Ansible would mask every text and
    number of the document in the result; only the secret ones stay masked,
    and a secret's old value, which no option carries, is masked by its key."""

    @staticmethod
    def module(settings):
        # As Ansible hands a module its arguments; no_log for the task keeps
        # the invocation out of this machine's system log.
        basic._ANSIBLE_ARGS = json.dumps({"ANSIBLE_MODULE_ARGS": {"settings": settings, "_ansible_no_log": True}}).encode()
        return basic.AnsibleModule(argument_spec=dict(settings=dict(type="dict", required=True, no_log=True)))

    def test_only_secrets_stay_masked(self):
        cases = [
            # schema, settings, the values still masked, a message and how a result shows it
            (Monitoring.SCHEMA, {"general": {"snmp.community": "s3cret", "rack_id": "rack-30", "snmp.enable": True},
                                 "cpu": {"sampling": 30, "load": 2.5, "total.fatal_report": None}}, {"s3cret"},
             "s3cret: sampling 30, rack-30, 2.5", "********: sampling 30, rack-30, 2.5"),
            (Monitoring.SCHEMA, {"general": {"snmp.community": "30"}, "cpu": {"sampling": 30}}, {"30"},
             "sampling 30", "sampling ********"),
            (Monitoring.SCHEMA, {"vault": {"disk*.key": "k-1", "token": "t-2"}, "cpu": {"sampling": 10}},
             {"k-1", "t-2"}, "k-1 t-2 10", "******** ******** 10"),
            (None, {"general": {"rack_id": "R1"}, "cpu": {"sampling": 30}}, {"R1"}, "R1 30", "******** 30"),
        ]
        for schema, settings, masked, message, shown in cases:
            with self.subTest(settings=settings):
                module = self.module(settings)
                # What Ansible masks for the no_log option: every value.
                self.assertEqual(module.no_log_values, agent.leaves(settings))
                agent.hide_only_secrets(module, agent.Secrets(schema), settings)
                self.assertEqual(module.no_log_values, masked)
                result = remove_values({"msg": message, "settings": settings}, module.no_log_values)
                self.assertEqual(result["msg"], shown)
                for value in masked:
                    self.assertNotIn(value, json.dumps(result))

    def test_secret_values_masked_in_the_diff(self):
        report = {"areas": {"general": "changed"}, "changes": {
            "general.snmp.community": {"old": "old-Secret", "new": "new-Secret"},
            "general.rack_id": {"old": "R1", "new": "R2"}}, "skipped": [], "errors": []}
        result, diff = monitoring.outcome(report, agent.Secrets(Monitoring.SCHEMA))
        self.assertEqual(diff, dict(before={"general": {"snmp.community": agent.MASK, "rack_id": "R1"}},
                                    after={"general": {"snmp.community": agent.MASK, "rack_id": "R2"}}))
        self.assertEqual(result["changed_keys"], ["general.rack_id", "general.snmp.community"])
        _, unknown = monitoring.outcome(report, agent.Secrets(None))
        self.assertNotIn("Secret", json.dumps(unknown))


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
        result, diff = monitoring.outcome(report, agent.Secrets(Monitoring.SCHEMA))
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
        self.assertEqual(product.listing(json.loads(text)), {"Fleet Inventory Collector": True,
                                                 "Fleet Inventory Collector Two": False,
                                                 "Fleet Inventory C...": True})
        self.assertEqual(product.listing({"products": []}), {})

    def test_not_the_listing(self):
        for document in (None, {}, [], {"products": [{"linked": True}]}, {"products": None}):
            with self.subTest(document=document):
                self.assertIsNone(product.listing(document))


if __name__ == "__main__":
    unittest.main()
